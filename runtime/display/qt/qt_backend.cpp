// The Qt display backend: commands to the GUI thread, input to the engine.
#include "runtime/display/qt/qt_backend.h"

#include <QApplication>
#include <QMessageBox>

#include "runtime/display/qt/gui_dispatcher.h"
#include "runtime/display/qt/message_dialog.h"
#include "runtime/display/qt/window_view.h"

namespace mivo::qt {

// The dispatcher is created on the constructing thread and held through a QPointer, so the null
// checks below also cover a dispatcher that has been deleted.
QtBackend::QtBackend() : dispatcher_(new GuiDispatcher()) {}

QtBackend::~QtBackend() {
  // Shutdown comes first so waiting boxes are answered and views deleted while the dispatcher
  // still exists; it returns at once if it has already run.
  Shutdown();
  delete dispatcher_.data();
}

void QtBackend::Post(std::function<void()> work) {
  // Commands posted when there is no dispatcher are dropped without notice.
  if (dispatcher_ != nullptr) dispatcher_->Post(std::move(work));
}

void QtBackend::Attach(InputSink* sink) {
  std::lock_guard<std::mutex> guard(mutex_);
  sink_ = sink;
}

bool QtBackend::CreateWindow(WindowHandle window, const WindowSpec& spec, WindowHandle frame,
                             const std::vector<ControlView>& controls) {
  if (dispatcher_ == nullptr) return false;
  InputSink* sink = nullptr;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // The sink is read under the mutex here, so the GUI-thread lambda uses its own copy instead of
    // reading `sink_`.
    sink = sink_;
  }
  // The GUI thread answers without the runtime lock, so waiting here while holding it is
  // safe; a dropped call (shut down) answers false.
  return dispatcher_->Call<bool>(
      [this, window, spec, frame, controls, sink]() -> bool {
        if (shutDown_) return false;
        WindowView* frameView = nullptr;
        // Frame handle 0 means no frame. An unknown frame handle also gives a view without a
        // frame.
        if (frame != 0) {
          auto it = views_.find(frame);
          if (it != views_.end()) frameView = it->second;
        }
        auto* view = new WindowView(window, spec, sink, frameView);
        // When Open fails, the view is deleted and the handle is not recorded, so later commands
        // for it find nothing.
        if (!view->Open(controls)) {
          delete view;
          return false;
        }
        views_[window] = view;
        if (windowsChanged_) windowsChanged_();
        return true;
      },
      false);
}

void QtBackend::DestroyWindow(WindowHandle window) {
  Post([this, window] {
    auto it = views_.find(window);
    if (it == views_.end()) return;
    // The QPointer is taken before the map entry goes. If the widget was already deleted, only the
    // entry is removed.
    QPointer<WindowView> view = it->second;
    views_.erase(it);
    if (view != nullptr) {
      view->Destroy();
      // deleteLater leaves the actual deletion to the event loop.
      view->deleteLater();
    }
    if (windowsChanged_) windowsChanged_();
  });
}

void QtBackend::SetTitle(WindowHandle window, std::string title) {
  Post([this, window, title = std::move(title)] {
    if (WindowView* view = View(window)) view->SetTitle(title);
  });
}

void QtBackend::UpdateControl(WindowHandle window, ControlView control) {
  Post([this, window, control = std::move(control)] {
    if (WindowView* view = View(window)) view->UpdateControl(control);
  });
}

void QtBackend::AddControl(WindowHandle window, ControlSpec spec, ControlView control) {
  Post([this, window, spec = std::move(spec), control = std::move(control)] {
    if (WindowView* view = View(window)) view->AddControl(spec, control);
  });
}

void QtBackend::RemoveControl(WindowHandle window, int32_t control) {
  Post([this, window, control] {
    if (WindowView* view = View(window)) view->RemoveControl(control);
  });
}

void QtBackend::SetStatusText(WindowHandle window, int32_t zone, std::string text) {
  Post([this, window, zone, text = std::move(text)] {
    if (WindowView* view = View(window)) view->SetStatusText(zone, QString::fromStdString(text));
  });
}

void QtBackend::SetFocus(WindowHandle window, int32_t control) {
  Post([this, window, control] {
    if (WindowView* view = View(window)) view->SetFocus(control);
  });
}

void QtBackend::BringToTop(WindowHandle window) {
  Post([this, window] {
    if (WindowView* view = View(window)) view->BringToTop();
  });
}

void QtBackend::SetMenuItem(WindowHandle window, int32_t item, bool enabled, bool checked) {
  Post([this, window, item, enabled, checked] {
    if (WindowView* view = View(window)) view->SetMenuItem(item, enabled, checked);
  });
}

void QtBackend::ShowMessage(MessageBoxRequest request) {
  // The id is kept before `request` is moved into the lambda.
  const uint64_t id = request.id;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // The id is registered before posting because Answer drops ids not in `unanswered_`; an answer
    // given on the GUI thread before this call returns still reaches the sink.
    unanswered_.insert(id);
  }
  const bool posted = dispatcher_ != nullptr && dispatcher_->Post([this, request = std::move(request)] {
    if (shutDown_) return;
    QWidget* owner = nullptr;
    if (WindowView* view = View(request.owner)) owner = view->TopWidget();
    const uint64_t box = request.id;
    // Both the answer callback and the destroyed handler call Answer for the same box; only the
    // first one gets through, because Answer erases the id.
    QMessageBox* dialog = OpenMessageDialog(request, owner, [this, box](int32_t value) { Answer(box, value); });
    boxes_[box] = dialog;
    // A box that goes with its owner window counts as closed without a button.
    QObject::connect(dialog, &QObject::destroyed, dispatcher_, [this, box] {
      boxes_.erase(box);
      Answer(box, 0);
    });
  });
  // A box the GUI will never show must not leave its caller waiting.
  if (!posted) Answer(id, 0);
}

void QtBackend::SetBusyCursor(bool busy) {
  Post([this, busy] {
    // `busy_` keeps Qt's override-cursor stack balanced: a repeated true pushes only once, and
    // false without an earlier true restores nothing.
    if (busy == busy_) return;
    busy_ = busy;
    if (busy) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
      QApplication::restoreOverrideCursor();
    }
  });
}

void QtBackend::PlaceWindow(WindowHandle window, WindowPlacementView placement) {
  Post([this, window, placement] {
    if (WindowView* view = View(window)) view->Place(placement);
  });
}

void QtBackend::SetSizeLimits(WindowHandle window, int32_t minWidth, int32_t minHeight,
                              int32_t maxWidth, int32_t maxHeight) {
  Post([this, window, minWidth, minHeight, maxWidth, maxHeight] {
    if (WindowView* view = View(window)) view->SetSizeLimits(minWidth, minHeight, maxWidth, maxHeight);
  });
}

void QtBackend::PlaceControls(WindowHandle window, std::vector<ControlPlace> places) {
  Post([this, window, places = std::move(places)] {
    if (WindowView* view = View(window)) view->PlaceControls(places);
  });
}

bool QtBackend::ShowPopup(PopupRequest request) {
  const uint64_t id = request.id;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    unanswered_.insert(id);
  }
  const bool posted = dispatcher_ != nullptr && dispatcher_->Post([this, request = std::move(request)] {
    if (shutDown_) return;
    WindowView* view = View(request.window);
    // Popups follow the same answer rules as message boxes; a window that is not shown answers 0
    // at once.
    if (view == nullptr) {
      Answer(request.id, 0);
      return;
    }
    view->ShowPopup(request, [this](uint64_t box, int32_t chosen) { Answer(box, chosen); });
  });
  if (!posted) Answer(id, 0);
  // The result is always true; the choice arrives later as a MessageAnswered input carrying the
  // request's id.
  return true;
}

void QtBackend::ShowToolbox(ToolboxView toolbox) {
  Post([this, toolbox = std::move(toolbox)] {
    if (WindowView* view = View(toolbox.owner)) view->ShowToolbox(toolbox);
  });
}

void QtBackend::Answer(uint64_t box, int32_t value) {
  InputSink* sink = nullptr;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // Only the first answer for a box reaches the engine; later ones and unknown ids are dropped.
    if (unanswered_.erase(box) == 0) return;  // answered already
    sink = sink_;
  }
  // With no sink attached the answer is lost, but the id has already left `unanswered_`.
  if (sink == nullptr) return;
  InputMessage m;
  m.kind = InputKind::MessageAnswered;
  m.box = box;
  m.value = value;
  sink->Push(std::move(m));
}

void QtBackend::Beep() {
  Post([] { QApplication::beep(); });
}

WindowView* QtBackend::View(WindowHandle window) const {
  auto it = views_.find(window);
  // Returns null both for an unknown handle and for a view that has already been deleted.
  return it == views_.end() ? nullptr : it->second.data();
}

std::vector<WindowHandle> QtBackend::Windows() const {
  std::vector<WindowHandle> handles;
  for (const auto& [handle, view] : views_) {
    if (view != nullptr) handles.push_back(handle);
  }
  return handles;
}

QMessageBox* QtBackend::OpenMessageBox() const {
  // Boxes are searched from the highest id down, and only visible ones count.
  for (auto it = boxes_.rbegin(); it != boxes_.rend(); ++it) {
    if (it->second != nullptr && it->second->isVisible()) return it->second;
  }
  return nullptr;
}

void QtBackend::SetWindowsChanged(std::function<void()> changed) { windowsChanged_ = std::move(changed); }

void QtBackend::Shutdown() {
  if (shutDown_) return;
  // Setting the flag first makes any queued GUI work that still runs return early.
  shutDown_ = true;
  if (dispatcher_ != nullptr) dispatcher_->Stop();
  // Nobody will answer these boxes any more: their callers get "closed without a button".
  std::set<uint64_t> waiting;
  InputSink* sink = nullptr;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    // The set is copied and the lock released because Answer takes `mutex_` itself, and std::mutex
    // cannot be locked twice by one thread.
    waiting = unanswered_;
    sink = sink_;
  }
  for (uint64_t box : waiting) Answer(box, 0);
  for (auto& [box, dialog] : boxes_) {
    if (dialog != nullptr) {
      // Disconnecting first keeps the destroyed handler from erasing from `boxes_` during this
      // loop and from answering again.
      dialog->disconnect();
      delete dialog.data();
    }
  }
  boxes_.clear();
  // Ask every window to close, children first, so the program's loops can end.
  std::vector<WindowHandle> handles = Windows();
  // Close requests are pushed from the highest handle down.
  for (auto it = handles.rbegin(); it != handles.rend(); ++it) {
    if (sink != nullptr) {
      InputMessage m;
      m.kind = InputKind::CloseRequested;
      m.window = *it;
      sink->Push(std::move(m));
    }
  }
  // Children before their frame: an MDI child's widget lives inside the frame's.
  for (auto it = views_.rbegin(); it != views_.rend(); ++it) delete it->second.data();
  views_.clear();
}

}  // namespace mivo::qt
