// The Qt display backend: the engine's windows as Qt widgets on the desktop.
//
// Qt lives on the thread that created the backend (the process's main thread). The engine
// calls the DisplayBackend methods on program threads while it holds the runtime lock; each
// only queues a command for the GUI thread (CreateWindow waits for its answer, which the GUI
// thread gives without ever taking the runtime lock). Input goes back through the engine's
// InputSink. Shutdown (GUI thread) stops the commands, answers every open message box with
// "closed", asks every window to close and drops the widgets; program threads are joined by
// the caller afterwards.
#pragma once

#include <QPointer>
#include <QString>

#include <cstdint>
#include <map>
#include <mutex>
#include <set>

#include "runtime/window/display_backend.h"

class QMessageBox;
class QWidget;

namespace mivo::qt {

class GuiDispatcher;
class WindowView;

class QtBackend : public DisplayBackend {
 public:
  QtBackend();  // on the GUI thread, after the QApplication exists
  ~QtBackend() override;
  QtBackend(const QtBackend&) = delete;
  QtBackend& operator=(const QtBackend&) = delete;

  // DisplayBackend: any thread.
  void Attach(InputSink* sink) override;
  bool CreateWindow(WindowHandle window, const WindowSpec& spec, WindowHandle frame,
                    const std::vector<ControlView>& controls) override;
  void DestroyWindow(WindowHandle window) override;
  void SetTitle(WindowHandle window, std::string title) override;
  void UpdateControl(WindowHandle window, ControlView control) override;
  void SetFocus(WindowHandle window, int32_t control) override;
  void BringToTop(WindowHandle window) override;
  void SetMenuItem(WindowHandle window, int32_t item, bool enabled, bool checked) override;
  void ShowMessage(MessageBoxRequest request) override;
  void Beep() override;
  void SetBusyCursor(bool busy) override;
  void PlaceWindow(WindowHandle window, WindowPlacementView placement) override;
  void SetSizeLimits(WindowHandle window, int32_t minWidth, int32_t minHeight, int32_t maxWidth,
                     int32_t maxHeight) override;
  void PlaceControls(WindowHandle window, std::vector<ControlPlace> places) override;
  bool ShowPopup(PopupRequest request) override;
  void ShowToolbox(ToolboxView toolbox) override;
  void AddControl(WindowHandle window, ControlSpec spec, ControlView control) override;
  void RemoveControl(WindowHandle window, int32_t control) override;
  void SetStatusText(WindowHandle window, int32_t zone, std::string text) override;

  // GUI thread: the windows shown now, for tools and tests.
  WindowView* View(WindowHandle window) const;
  std::vector<WindowHandle> Windows() const;
  QMessageBox* OpenMessageBox() const;  // the newest unanswered box, null when none
  // Called on the GUI thread whenever a window is created or destroyed.
  void SetWindowsChanged(std::function<void()> changed);

  GuiDispatcher& Dispatcher() { return *dispatcher_; }

  // GUI thread, once, before the program threads are joined.
  void Shutdown();

 private:
  void Answer(uint64_t box, int32_t value);
  void Post(std::function<void()> work);

  QPointer<GuiDispatcher> dispatcher_;
  std::mutex mutex_;
  InputSink* sink_ = nullptr;
  std::set<uint64_t> unanswered_;          // boxes sent to the GUI and not yet answered
  // GUI thread only.
  std::map<WindowHandle, QPointer<WindowView>> views_;
  std::map<uint64_t, QPointer<QMessageBox>> boxes_;
  std::function<void()> windowsChanged_;
  bool shutDown_ = false;
  bool busy_ = false;  // the wait cursor is shown
};

}  // namespace mivo::qt
