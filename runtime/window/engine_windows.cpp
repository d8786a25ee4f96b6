// The window engine: windows and controls: their state, opening and closing, posting events
// and the control operations of the calling thread's top window.
#include "runtime/window/engine_internal.h"

#include "runtime/core/runtime_errors.h"

namespace mivo {

// `notify_all` is used because every thread waits on this one condition variable, each with its
// own condition.
void WindowEngine::Impl::Enqueue(int slot, QueuedMessage message) {
  std::lock_guard<std::mutex> guard(queueMutex);
  slots[slot].inbox.push_back(std::move(message));
  queueChanged.notify_all();
}

ControlView WindowEngine::Impl::View(const ControlState& c) const {
  ControlView view;
  view.number = c.spec.number;
  view.kind = c.spec.kind;
  view.text = c.text;
  view.enabled = c.enabled;
  view.visible = c.visible;
  view.rows = c.rows;
  view.selectedRow = c.selectedRow;
  view.thumb = c.thumb;
  view.tip = c.spec.tip;
  view.scrollBar = c.scrollBar;
  view.columnWidths = c.columnWidths;
  view.concealed = c.concealed;
  view.concealedColumns = c.concealedColumns;
  view.secret = c.secret;
  view.contentWidth = c.contentWidth;
  view.contentHeight = c.contentHeight;
  view.fillColour = c.fillColour;
  view.borderColour = c.borderColour;
  return view;
}

// Only a shown window is updated on the display; otherwise the state changes only in memory.
void WindowEngine::Impl::Show(WindowState* w, const ControlState& c) {
  if (w->alive) backend.UpdateControl(w->handle, View(c));
}

// While an event is current, a new record takes that event's key, key state and mouse fields.
// Otherwise it takes the thread's last key and the window's last mouse position. The addressing
// fields are then set for this event, with the message equal to `EventMessageBase` plus the code.
EventRecord WindowEngine::Impl::MakeRecord(WindowState* w, int code, int control) const {
  EventRecord record;
  if (w->hasCurrent) {
    record = w->current;
  } else {
    const Slot& slot = slots[w->slot];
    record.keyCode = slot.keyCode;
    record.keyState = slot.keyState;
    record.mouseX = w->mouseX;
    record.mouseY = w->mouseY;
  }
  record.window = w->handle;
  record.thread = w->slot + 1;
  record.message = engine_message::EventMessageBase + static_cast<uint32_t>(code);
  record.control = control;
  record.owner = w->owner;
  return record;
}

// Events for an unknown control, or for one that takes no events, are dropped; control 0 always
// passes. A shown window's event goes through the inbox, behind queued input. With `front`, or for
// a window not shown, the event goes straight into `pending`. EventStep reads `pending` before any
// queued message, so the event is taken first.
void WindowEngine::Impl::PostTo(WindowState* w, int code, int control, bool front) {
  if (w == nullptr) return;
  if (control != 0) {
    ControlState* c = FindControl(w, control);
    if (c == nullptr || !c->takesEvents) return;
  }
  EventRecord record = MakeRecord(w, code, control);
  if (w->alive && !front) {
    QueuedMessage message;
    message.kind = QueuedMessage::Kind::EventRecord;
    message.record = record;
    Enqueue(w->slot, std::move(message));
  } else {
    w->pending.push_back(record);
    Wake(w->slot);
  }
}

// A control that takes no events gets the focus at once, with no event. Any other control gets
// Selected, and the move takes effect only when Complete sees that event accepted with resume 0.
void WindowEngine::Impl::SelectControl(WindowState* w, int control) {
  ControlState* c = FindControl(w, control);
  if (c == nullptr) return;
  if (!c->takesEvents) {
    w->focus = control;
    w->inputFocus = control;
    w->selecting = 0;
    if (w->alive) backend.SetFocus(w->handle, control);
    return;
  }
  w->selecting = control;
  PostTo(w, event::Selected, control, false);
}

WindowHandle WindowEngine::Impl::Open(const WindowSpec& spec) {
  const int slot = CurrentSlot();
  // Opening needs a thread slot. Only one application frame may exist, and an MDI child needs that
  // frame to belong to a different thread.
  if (slot < 0) RaiseRuntimeError(runtime_error::CannotOpenWindow, spec.name);
  WindowHandle frame = 0;
  if (spec.attributes & window_attr::Application) {
    if (appFrame != 0) RaiseRuntimeError(runtime_error::ApplicationActive);
  } else if (spec.attributes & window_attr::Mdi) {
    WindowState* f = Find(appFrame);
    if (f == nullptr) RaiseRuntimeError(runtime_error::NoApplicationForMdi);
    if (f->slot == slot) RaiseRuntimeError(runtime_error::MdiOnApplicationThread);
    frame = appFrame;
  }
  auto state = std::make_unique<WindowState>();
  WindowState* w = state.get();
  w->handle = nextHandle++;
  w->slot = slot;
  w->spec = spec;
  w->frame = frame;
  w->placement.rect = spec.rect;
  w->placement.maximized = (spec.attributes & window_attr::Maximized) != 0;
  w->placement.iconized = (spec.attributes & window_attr::Iconized) != 0;
  // Report bands take no events, and input controls are marked for accept-all from the start.
  for (const ControlSpec& cs : spec.controls) {
    ControlState c;
    c.spec = cs;
    c.text = cs.text;
    c.enabled = (cs.attributes & control_attr::Disabled) == 0;
    c.visible = (cs.attributes & control_attr::Hidden) == 0;
    c.takesEvents = !IsReportBand(cs.kind);
    c.completionMarked = IsInputKind(cs.kind);
    w->controls[cs.number] = std::move(c);
  }
  // Menu items share the control map under their own numbers, and separators take no events.
  for (const MenuItemSpec& item : spec.menu) {
    ControlState c;
    c.spec.number = item.number;
    c.spec.text = item.text;
    c.text = item.text;
    c.enabled = !item.disabled;
    c.checked = item.checked;
    c.takesEvents = !item.separator;
    w->controls[item.number] = std::move(c);
  }
  // The first focus is the lowest positive-numbered control that is enabled, visible and
  // focusable; with none, the focus stays 0.
  for (const auto& [number, c] : w->controls) {
    if (number > 0 && c.enabled && c.visible && IsFocusable(c.spec.kind)) {
      w->focus = number;
      break;
    }
  }
  w->inputFocus = w->focus;
  windows[w->handle] = std::move(state);
  slots[slot].windows.push_back(w->handle);
  {
    std::lock_guard<std::mutex> guard(queueMutex);
    routing[w->handle] = slot;
  }
  if (frame != 0) Find(frame)->children.push_back(w->handle);
  if (spec.attributes & window_attr::Application) appFrame = w->handle;

  std::vector<ControlView> views;
  for (const auto& [number, c] : w->controls) {
    if (number > 0) views.push_back(View(c));
  }
  // When the display cannot create the window, OpenFailed is queued in `pending` and
  // `closeAfterLoop` is set. No focus, active thread or timer is set up.
  w->alive = backend.CreateWindow(w->handle, spec, frame, views);
  if (!w->alive) {
    w->pending.push_back(MakeRecord(w, event::OpenFailed, 0));
    w->closeAfterLoop = true;
    return w->handle;
  }
  if (w->focus != 0) backend.SetFocus(w->handle, w->focus);
  activeSlot = slot;
  // OpenWindow, and Sized for immediate windows that are not iconised, go into `pending`, so they
  // come before anything already queued.
  w->pending.push_back(MakeRecord(w, event::OpenWindow, 0));
  if ((spec.attributes & window_attr::Immediate) && !(spec.attributes & window_attr::Iconized)) {
    w->pending.push_back(MakeRecord(w, event::Sized, 0));
  }
  if (spec.timer > 0) StartTimer(w, spec.timer);
  return w->handle;
}

// A negative period is stored as 0, which RunTimers skips, so it stops the timer. For example, a
// period of 100 set when Now() is 500 first fires at 600.
void WindowEngine::Impl::StartTimer(WindowState* w, int32_t hundredths) {
  w->timer = std::max<int32_t>(hundredths, 0);
  w->nextTimer = Now() + w->timer;
}

// Removes a window: its pending events go with it; an application frame's children lose
// their shown windows, so their loops end.
void WindowEngine::Impl::Destroy(WindowState* w) {
  // `w` is freed on the last line, so callers must not touch it afterwards.
  const WindowHandle handle = w->handle;
  const int slot = w->slot;
  if (w->alive) backend.DestroyWindow(handle);
  auto& list = slots[slot].windows;
  list.erase(std::remove(list.begin(), list.end(), handle), list.end());
  {
    std::lock_guard<std::mutex> guard(queueMutex);
    routing.erase(handle);
  }
  // A child's removal moves its frame's close forward: if the frame was waiting on this child, or
  // is in closing state 1 waiting on none, it goes back to state 2. The frame is woken either way.
  if (WindowState* frame = Find(w->frame)) {
    auto& kids = frame->children;
    kids.erase(std::remove(kids.begin(), kids.end(), handle), kids.end());
    if (frame->waitingChild == handle) {
      frame->waitingChild = 0;
      frame->closing = 2;
    } else if (frame->closing == 1 && frame->waitingChild == 0) {
      frame->closing = 2;
    }
    Wake(frame->slot);
  }
  // When the application frame goes, each child loses its shown window and is detached and woken,
  // so the child's AcceptNext destroys it.
  if (appFrame == handle) {
    appFrame = 0;
    for (WindowHandle child : w->children) {
      if (WindowState* c = Find(child)) {
        if (c->alive) backend.DestroyWindow(child);
        c->alive = false;
        c->frame = 0;
        Wake(c->slot);
      }
    }
  }
  // The active thread is cleared only when this thread has no windows left.
  if (activeSlot == slot && list.empty()) activeSlot = -1;
  windows.erase(handle);
}

// ---------------------------------------------------------------------------------------
WindowHandle WindowEngine::Open(const WindowSpec& spec) { return impl_->Open(spec); }
// Removes the window immediately; no CloseWindow or CloseDown event is posted.
bool WindowEngine::Close(WindowHandle window) {
  WindowState* w = impl_->Find(window);
  if (w == nullptr) return false;
  impl_->Destroy(w);
  return true;
}
bool WindowEngine::IsOpen(WindowHandle window) const { return impl_->Find(window) != nullptr; }
WindowHandle WindowEngine::TopWindow(int thread) const {
  const int slot = thread == 0 ? t_slot : thread - 1;
  WindowState* w = impl_->Top(slot);
  return w == nullptr ? 0 : w->handle;
}
WindowHandle WindowEngine::ApplicationFrame() const { return impl_->appFrame; }
std::vector<WindowHandle> WindowEngine::MdiChildren() const {
  WindowState* frame = impl_->Find(impl_->appFrame);
  return frame == nullptr ? std::vector<WindowHandle>{} : frame->children;
}
int WindowEngine::ClosingState(WindowHandle window) const {
  WindowState* w = impl_->Find(window);
  return w == nullptr ? 0 : w->closing;
}
void WindowEngine::SetWindowOwner(const void* owner) {
  if (WindowState* w = impl_->CallerTop()) w->owner = owner;
}
void WindowEngine::SetTitle(const std::string& title) {
  if (WindowState* w = impl_->CallerTop()) {
    w->spec.title = title;
    if (w->alive) impl_->backend.SetTitle(w->handle, title);
  }
}
void WindowEngine::SetIdleWork(std::function<void()> work) {
  if (WindowState* w = impl_->CallerTop()) w->idle = std::move(work);
}

bool WindowEngine::HasControl(int control) const { return impl_->CallerControl(control) != nullptr; }
ControlKind WindowEngine::Kind(int control) const {
  ControlState* c = impl_->CallerControl(control);
  return c == nullptr ? ControlKind::String : c->spec.kind;
}
void WindowEngine::SetText(int control, const std::string& text) {
  if (ControlState* c = impl_->CallerControl(control)) {
    c->text = text;
    c->modified = false;
    impl_->Show(impl_->CallerTop(), *c);
  }
}
std::string WindowEngine::Text(int control) const {
  ControlState* c = impl_->CallerControl(control);
  return c == nullptr ? std::string() : c->text;
}
// Negative numbers are menu items; they go to the display with their checked state. Other controls
// are redrawn through Show.
void WindowEngine::Enable(int control, bool enabled) {
  WindowState* w = impl_->CallerTop();
  if (ControlState* c = impl_->FindControl(w, control)) {
    c->enabled = enabled;
    if (control < 0) {
      if (w->alive) impl_->backend.SetMenuItem(w->handle, control, enabled, c->checked);
    } else {
      impl_->Show(w, *c);
    }
  }
}
bool WindowEngine::IsEnabled(int control) const {
  ControlState* c = impl_->CallerControl(control);
  return c != nullptr && c->enabled;
}
void WindowEngine::Show(int control, bool visible) {
  if (ControlState* c = impl_->CallerControl(control)) {
    c->visible = visible;
    impl_->Show(impl_->CallerTop(), *c);
  }
}
bool WindowEngine::IsVisible(int control) const {
  ControlState* c = impl_->CallerControl(control);
  return c != nullptr && c->visible;
}
void WindowEngine::Bind(int control, ControlBinding binding) {
  if (ControlState* c = impl_->CallerControl(control)) c->binding = std::move(binding);
}
namespace {
// The row (1-based) of a drop list whose first column is `text`; 0 when none is.
int32_t DropListRowOf(const std::vector<std::string>& rows, const std::string& text) {
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].substr(0, rows[i].find('\t')) == text) return static_cast<int32_t>(i + 1);
  }
  return 0;
}
}  // namespace

// Control 0 refreshes every bound control and any other number refreshes that one. Drop lists and
// combos also reselect the row that matches the new text.
void WindowEngine::Display(int control) {
  WindowState* w = impl_->CallerTop();
  if (w == nullptr) return;
  for (auto& [number, c] : w->controls) {
    if ((control == 0 || number == control) && c.binding.read) {
      c.text = c.binding.read();
      c.modified = false;
      if (c.spec.kind == ControlKind::DropList || c.spec.kind == ControlKind::Combo) {
        c.selectedRow = DropListRowOf(c.rows, c.text);
      }
      impl_->Show(w, c);
    }
  }
}
// Writes each control's text, as it now stands, through its binding; `modified` is left as it is.
void WindowEngine::Update(int control) {
  WindowState* w = impl_->CallerTop();
  if (w == nullptr) return;
  for (auto& [number, c] : w->controls) {
    if ((control == 0 || number == control) && c.binding.write) c.binding.write(c.text);
  }
}
void WindowEngine::SetRows(int control, std::vector<std::string> rows) {
  if (ControlState* c = impl_->CallerControl(control)) {
    c->rows = std::move(rows);
    // Drop lists and combos reselect by text. Other kinds only pull the selection down into the
    // new count; for example, row 5 with 3 rows becomes 3.
    if (c->spec.kind == ControlKind::DropList || c->spec.kind == ControlKind::Combo) {
      c->selectedRow = DropListRowOf(c->rows, c->text);
    } else if (c->selectedRow > static_cast<int32_t>(c->rows.size())) {
      c->selectedRow = static_cast<int32_t>(c->rows.size());
    }
    impl_->Show(impl_->CallerTop(), *c);
  }
}
// The row is clamped to the range 0 through the row count.
void WindowEngine::SetSelectedRow(int control, int32_t row) {
  if (ControlState* c = impl_->CallerControl(control)) {
    c->selectedRow = std::clamp<int32_t>(row, 0, static_cast<int32_t>(c->rows.size()));
    impl_->Show(impl_->CallerTop(), *c);
  }
}
int32_t WindowEngine::SelectedRow(int control) const {
  ControlState* c = impl_->CallerControl(control);
  return c == nullptr ? 0 : c->selectedRow;
}
void WindowEngine::SetThumb(int control, int32_t position) {
  if (ControlState* c = impl_->CallerControl(control)) {
    c->thumb = std::clamp(position, 0, 100);
    impl_->Show(impl_->CallerTop(), *c);
  }
}
int32_t WindowEngine::Thumb(int control) const {
  ControlState* c = impl_->CallerControl(control);
  return c == nullptr ? 0 : c->thumb;
}
void WindowEngine::SetTakesEvents(int control, bool takes) {
  if (ControlState* c = impl_->CallerControl(control)) c->takesEvents = takes;
}
void WindowEngine::SetMouseEvents(int control, bool wanted) {
  if (ControlState* c = impl_->CallerControl(control)) c->mouseEvents = wanted;
}
void WindowEngine::SetCompletionCheck(int control, bool marked, std::function<bool()> check) {
  if (ControlState* c = impl_->CallerControl(control)) {
    c->completionMarked = marked;
    c->completionCheck = std::move(check);
  }
}
void WindowEngine::SetAlert(int control, int slot, int32_t key) {
  // Alert slots run from 1 to 255. Control 0 means the window's own alerts, and a key of 0 removes
  // the slot. An unknown control changes nothing.
  if (slot < 1 || slot > 255) return;
  WindowState* w = impl_->CallerTop();
  if (w == nullptr) return;
  std::map<int, int32_t>* alerts = &w->alerts;
  if (control != 0) {
    ControlState* c = impl_->FindControl(w, control);
    if (c == nullptr) return;
    alerts = &c->alerts;
  }
  if (key == 0) {
    alerts->erase(slot);
  } else {
    (*alerts)[slot] = key;
  }
}
void WindowEngine::ClearAlerts(int control) {
  WindowState* w = impl_->CallerTop();
  if (w == nullptr) return;
  if (control == 0) {
    w->alerts.clear();
  } else if (ControlState* c = impl_->FindControl(w, control)) {
    c->alerts.clear();
  }
}
void WindowEngine::SetTimer(int32_t hundredths) {
  if (WindowState* w = impl_->CallerTop()) impl_->StartTimer(w, hundredths);
}
int32_t WindowEngine::Timer() const {
  WindowState* w = impl_->CallerTop();
  return w == nullptr ? 0 : w->timer;
}
void WindowEngine::SetMenuItem(int item, bool enabled, bool checked) {
  WindowState* w = impl_->CallerTop();
  if (ControlState* c = impl_->FindControl(w, item)) {
    c->enabled = enabled;
    c->checked = checked;
    if (w->alive) impl_->backend.SetMenuItem(w->handle, item, enabled, checked);
  }
}
void WindowEngine::SetListNavigation(ListNavigation navigation) {
  // Passing null restores DefaultListNavigation.
  impl_->listNavigation = navigation != nullptr ? navigation : &DefaultListNavigation;
}

// Menu items and any other control numbered 0 or below are left out.
std::vector<ControlSpec> WindowEngine::Controls() const {
  std::vector<ControlSpec> result;
  if (WindowState* w = impl_->CallerTop()) {
    for (const auto& [number, c] : w->controls) {
      if (number > 0) result.push_back(c.spec);
    }
  }
  return result;
}
Rect WindowEngine::ControlRect(int control) const {
  ControlState* c = impl_->CallerControl(control);
  return c == nullptr ? Rect{} : c->spec.rect;
}
// Unknown controls, menu items and rectangles that have not changed are skipped. Only the controls
// that moved go to the display, in one call.
void WindowEngine::PlaceControls(std::vector<ControlPlace> places) {
  WindowState* w = impl_->CallerTop();
  if (w == nullptr) return;
  std::vector<ControlPlace> moved;
  for (const ControlPlace& place : places) {
    ControlState* c = impl_->FindControl(w, place.number);
    if (c == nullptr || place.number <= 0) continue;
    const Rect& r = c->spec.rect;
    if (r.x == place.rect.x && r.y == place.rect.y && r.width == place.rect.width &&
        r.height == place.rect.height) {
      continue;
    }
    c->spec.rect = place.rect;
    moved.push_back(place);
  }
  if (w->alive && !moved.empty()) impl_->backend.PlaceControls(w->handle, std::move(moved));
}
void WindowEngine::SetTip(int control, const std::string& tip) {
  if (ControlState* c = impl_->CallerControl(control)) {
    c->spec.tip = tip;
    impl_->Show(impl_->CallerTop(), *c);
  }
}
std::string WindowEngine::Tip(int control) const {
  ControlState* c = impl_->CallerControl(control);
  return c == nullptr ? std::string() : c->spec.tip;
}
int32_t WindowEngine::SelectedTab(int sheet) const {
  WindowState* w = impl_->CallerTop();
  if (w == nullptr) return 0;
  auto it = w->selectedTabs.find(sheet);
  // A sheet whose tab was never set reports tab 1; with no top window, the result is 0.
  return it == w->selectedTabs.end() ? 1 : it->second;
}
void WindowEngine::SetSelectedTab(int sheet, int32_t tab) {
  if (WindowState* w = impl_->CallerTop()) w->selectedTabs[sheet] = tab;
}

WindowPlacementView WindowEngine::Placement() const {
  WindowState* w = impl_->CallerTop();
  return w == nullptr ? WindowPlacementView{} : w->placement;
}
Rect WindowEngine::ClientSize() const {
  WindowState* w = impl_->CallerTop();
  if (w == nullptr) return Rect{0, 0, 0, 0};
  // The displayed size is used only when both sides have been reported; otherwise the placement
  // size is.
  if (w->shownWidth > 0 && w->shownHeight > 0) return Rect{0, 0, w->shownWidth, w->shownHeight};
  return Rect{0, 0, w->placement.rect.width, w->placement.rect.height};
}
void WindowEngine::SetPlacement(const WindowPlacementView& placement) {
  WindowState* w = impl_->CallerTop();
  if (w == nullptr) return;
  WindowPlacementView& p = w->placement;
  // A DefaultCoordinate field keeps the stored value, while the maximised and iconised flags are
  // always replaced. The display receives the placement exactly as given.
  if (placement.rect.x != DefaultCoordinate) p.rect.x = placement.rect.x;
  if (placement.rect.y != DefaultCoordinate) p.rect.y = placement.rect.y;
  if (placement.rect.width != DefaultCoordinate) p.rect.width = placement.rect.width;
  if (placement.rect.height != DefaultCoordinate) p.rect.height = placement.rect.height;
  p.maximized = placement.maximized;
  p.iconized = placement.iconized;
  if (w->alive) impl_->backend.PlaceWindow(w->handle, placement);
}
bool WindowEngine::IsResizable() const {
  WindowState* w = impl_->CallerTop();
  return w != nullptr && (w->spec.attributes & window_attr::Resizable) != 0;
}
const WindowSpec* WindowEngine::Spec() const {
  WindowState* w = impl_->CallerTop();
  return w == nullptr ? nullptr : &w->spec;
}
void WindowEngine::SetSizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth,
                                 int32_t maxHeight) {
  WindowState* w = impl_->CallerTop();
  if (w != nullptr && w->alive) {
    impl_->backend.SetSizeLimits(w->handle, minWidth, minHeight, maxWidth, maxHeight);
  }
}
// Requests nest. For example, true, true, false leaves the cursor busy until a second false comes.
// A false at depth 0 is ignored.
void WindowEngine::SetBusyCursor(bool busy) {
  if (busy) {
    if (impl_->busyDepth++ == 0) impl_->backend.SetBusyCursor(true);
  } else if (impl_->busyDepth > 0 && --impl_->busyDepth == 0) {
    impl_->backend.SetBusyCursor(false);
  }
}

// Holds the wait cursor on the current engine for this object's lifetime; with no engine it does
// nothing.
BusyCursor::BusyCursor() : engine_(WindowEngine::Current()) {
  if (engine_ != nullptr) engine_->SetBusyCursor(true);
}
BusyCursor::~BusyCursor() {
  if (engine_ != nullptr) engine_->SetBusyCursor(false);
}
// The key is queued as input to the top window's thread, so it is handled in order with the
// person's own input.
void WindowEngine::PressKey(int32_t key) {
  WindowState* w = impl_->CallerTop();
  if (w == nullptr) return;
  QueuedMessage message;
  message.kind = QueuedMessage::Kind::Input;
  message.input.kind = InputKind::Key;
  message.input.window = w->handle;
  message.input.key = key;
  impl_->Enqueue(w->slot, std::move(message));
}
int32_t WindowEngine::MouseX() const {
  WindowState* w = impl_->CallerTop();
  if (w == nullptr) return 0;
  return w->hasCurrent ? w->current.mouseX : w->mouseX;
}
int32_t WindowEngine::MouseY() const {
  WindowState* w = impl_->CallerTop();
  if (w == nullptr) return 0;
  return w->hasCurrent ? w->current.mouseY : w->mouseY;
}
// The id comes from the same counter as message box answers. The wait cursor is lifted while the
// menu is up, and the wait gives up the runtime lock until `answers` holds this id. The result is
// 0 when there is no shown window or the display does not show the menu.
int32_t WindowEngine::PopupAndWait(const std::string& menu, int32_t x, int32_t y) {
  WindowState* w = impl_->CallerTop();
  if (w == nullptr || !w->alive) return 0;
  PopupRequest request;
  request.id = impl_->nextBoxId++;
  request.window = w->handle;
  request.menu = menu;
  // DefaultCoordinate takes the mouse position of the current event, or the window's last mouse
  // position when there is none.
  request.x = x == DefaultCoordinate ? MouseX() : x;
  request.y = y == DefaultCoordinate ? MouseY() : y;
  const uint64_t id = request.id;
  const bool busy = impl_->busyDepth > 0;
  if (busy) impl_->backend.SetBusyCursor(false);
  int32_t answer = 0;
  if (impl_->backend.ShowPopup(std::move(request))) {
    RuntimeLockRelease unlocked(impl_->lock);
    std::unique_lock<std::mutex> guard(impl_->queueMutex);
    impl_->queueChanged.wait(guard, [&] { return impl_->answers.count(id) != 0; });
    answer = impl_->answers[id];
    impl_->answers.erase(id);
  }
  if (busy) impl_->backend.SetBusyCursor(true);
  return answer;
}
void WindowEngine::ShowToolbox(ToolboxView toolbox) {
  WindowState* w = impl_->CallerTop();
  if (w == nullptr || !w->alive) return;
  toolbox.owner = w->handle;
  impl_->backend.ShowToolbox(std::move(toolbox));
}

void WindowEngine::SetConcealed(int control, bool concealed, int column) {
  ControlState* c = impl_->CallerControl(control);
  if (c == nullptr) return;
  // A column of 0 or less conceals the whole control. Columns 1 to 32 each set one bit; for
  // example, column 3 is bit 0x4. Higher columns change nothing but are still redrawn.
  if (column <= 0) {
    c->concealed = concealed;
  } else if (column <= 32) {
    const uint32_t bit = 1u << (column - 1);
    c->concealedColumns = concealed ? (c->concealedColumns | bit) : (c->concealedColumns & ~bit);
  }
  impl_->Show(impl_->CallerTop(), *c);
}
void WindowEngine::SetSecret(int control, bool secret) {
  if (ControlState* c = impl_->CallerControl(control)) {
    c->secret = secret;
    impl_->Show(impl_->CallerTop(), *c);
  }
}

}  // namespace mivo
