// The headless display backend.
#include "runtime/window/headless_backend.h"

#include <algorithm>

namespace mivo {

namespace {

// An input message of `kind` for `window`; the caller fills in the rest.
InputMessage WindowInput(InputKind kind, WindowHandle window) {
  // Only kind and window are set; every other field keeps its InputMessage default until the
  // caller fills it in.
  InputMessage m;
  m.kind = kind;
  m.window = window;
  return m;
}

}  // namespace

// Every sender reads sink_ under the mutex. Until a sink is attached, or after Attach(nullptr),
// generated input and answers are dropped silently.
void HeadlessBackend::Attach(InputSink* sink) {
  std::lock_guard<std::mutex> guard(mutex_);
  sink_ = sink;
}

bool HeadlessBackend::CreateWindow(WindowHandle window, const WindowSpec& spec,
                                   WindowHandle frame, const std::vector<ControlView>& controls) {
  std::lock_guard<std::mutex> guard(mutex_);
  // The failure is one-shot: the flag is cleared here, so only the next call fails. A failed call
  // records no window, does not raise created_ and wakes no waiter.
  if (failNextCreate_) {
    failNextCreate_ = false;
    return false;
  }
  ShownWindow shown;
  shown.spec = spec;
  shown.title = spec.title;
  shown.frame = frame;
  // Controls and menu items are keyed by number, so a later duplicate overwrites an earlier one. A
  // menu item is stored as enabled when it is not disabled.
  for (const auto& c : controls) shown.controls[c.number] = c;
  for (const auto& item : spec.menu) shown.menuItems[item.number] = {!item.disabled, item.checked};
  // Creating a handle that already exists replaces its whole earlier record.
  windows_[window] = std::move(shown);
  // created_ counts successful creations over the backend's life, not the windows open now; the
  // notify wakes WaitForWindowsCreated.
  ++created_;
  changed_.notify_all();
  return true;
}

void HeadlessBackend::DestroyWindow(WindowHandle window) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = windows_.find(window);
  // The record is kept and only marked closed, so Window, Control and Focus still report its last
  // state; IsShown and OpenWindows skip closed records.
  if (it != windows_.end()) it->second.open = false;
  changed_.notify_all();
}

void HeadlessBackend::SetTitle(WindowHandle window, std::string title) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = windows_.find(window);
  if (it != windows_.end()) it->second.title = std::move(title);
}

void HeadlessBackend::UpdateControl(WindowHandle window, ControlView control) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = windows_.find(window);
  if (it != windows_.end()) it->second.controls[control.number] = std::move(control);
}

void HeadlessBackend::SetFocus(WindowHandle window, int32_t control) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = windows_.find(window);
  if (it != windows_.end()) it->second.focus = control;
}

// Has no effect here; nothing about z-order is recorded.
void HeadlessBackend::BringToTop(WindowHandle) {}

void HeadlessBackend::SetMenuItem(WindowHandle window, int32_t item, bool enabled, bool checked) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = windows_.find(window);
  if (it != windows_.end()) it->second.menuItems[item] = {enabled, checked};
}

// Every box is logged in boxes_. A scripted answer, if one is queued, is used at once. For
// example, after ScriptAnswers({1, 2}) three boxes get 1, then 2, and the third waits for
// AnswerNextBox.
void HeadlessBackend::ShowMessage(MessageBoxRequest request) {
  InputSink* sink = nullptr;
  InputMessage answer;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    boxes_.push_back(request);
    if (scripted_.empty()) {
      unanswered_.push_back(std::move(request));
      // Wakes AnswerNextBox, which waits for this queue to be non-empty.
      changed_.notify_all();
      return;
    }
    answer.kind = InputKind::MessageAnswered;
    answer.box = request.id;
    answer.value = scripted_.front();
    scripted_.pop_front();
    sink = sink_;
    changed_.notify_all();
  }
  // The push happens after the lock is released, so a sink that calls back into the backend on the
  // same thread does not block on the mutex this thread would still hold.
  if (sink != nullptr) sink->Push(std::move(answer));
}

void HeadlessBackend::Beep() {
  std::lock_guard<std::mutex> guard(mutex_);
  ++beeps_;
}

void HeadlessBackend::SetBusyCursor(bool busy) {
  std::lock_guard<std::mutex> guard(mutex_);
  // busyCount_ counts each call with true, repeated ones included, while busy_ only holds the most
  // recent value.
  if (busy) ++busyCount_;
  busy_ = busy;
}

void HeadlessBackend::PlaceWindow(WindowHandle window, WindowPlacementView placement) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = windows_.find(window);
  if (it == windows_.end()) return;
  WindowPlacementView& p = it->second.placement;
  // A field equal to DefaultCoordinate keeps the stored value, while maximized and iconized are
  // always overwritten.
  if (placement.rect.x != DefaultCoordinate) p.rect.x = placement.rect.x;
  if (placement.rect.y != DefaultCoordinate) p.rect.y = placement.rect.y;
  if (placement.rect.width != DefaultCoordinate) p.rect.width = placement.rect.width;
  if (placement.rect.height != DefaultCoordinate) p.rect.height = placement.rect.height;
  p.maximized = placement.maximized;
  p.iconized = placement.iconized;
}

void HeadlessBackend::SetSizeLimits(WindowHandle window, int32_t minWidth, int32_t minHeight,
                                    int32_t maxWidth, int32_t maxHeight) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = windows_.find(window);
  if (it == windows_.end()) return;
  it->second.minWidth = minWidth;
  it->second.minHeight = minHeight;
  it->second.maxWidth = maxWidth;
  it->second.maxHeight = maxHeight;
}

void HeadlessBackend::PlaceControls(WindowHandle window, std::vector<ControlPlace> places) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = windows_.find(window);
  if (it == windows_.end()) return;
  // Places are merged by control number. placeBatches counts calls on a known window, even calls
  // with an empty vector.
  for (const ControlPlace& place : places) it->second.placedControls[place.number] = place.rect;
  ++it->second.placeBatches;
}

// Unlike ShowMessage, a popup is answered at once. With no scripted popup answer, value keeps its
// InputMessage default. The result is true in every case.
bool HeadlessBackend::ShowPopup(PopupRequest request) {
  InputSink* sink = nullptr;
  InputMessage answer;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    popups_.push_back(request);
    answer.kind = InputKind::PopupAnswered;
    answer.box = request.id;
    if (!scriptedPopups_.empty()) {
      answer.value = scriptedPopups_.front();
      scriptedPopups_.pop_front();
    }
    sink = sink_;
    changed_.notify_all();
  }
  if (sink != nullptr) sink->Push(std::move(answer));
  return true;
}

void HeadlessBackend::ShowToolbox(ToolboxView toolbox) {
  std::lock_guard<std::mutex> guard(mutex_);
  // The toolbox is stored on its owner window and replaces any earlier one; for an unknown owner
  // it is dropped.
  auto it = windows_.find(toolbox.owner);
  if (it != windows_.end()) it->second.toolbox = std::move(toolbox);
}

void HeadlessBackend::AddControl(WindowHandle window, ControlSpec spec, ControlView control) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = windows_.find(window);
  if (it == windows_.end()) return;
  // The spec is appended even if one with the same number exists; RemoveControl later erases every
  // spec with that number.
  it->second.spec.controls.push_back(std::move(spec));
  it->second.controls[control.number] = std::move(control);
}

void HeadlessBackend::RemoveControl(WindowHandle window, int32_t control) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = windows_.find(window);
  if (it == windows_.end()) return;
  it->second.controls.erase(control);
  auto& specs = it->second.spec.controls;
  specs.erase(std::remove_if(specs.begin(), specs.end(), [&](const ControlSpec& s) { return s.number == control; }),
              specs.end());
  // Focus falls back to 0 when the removed control held it.
  if (it->second.focus == control) it->second.focus = 0;
}

void HeadlessBackend::SetStatusText(WindowHandle window, int32_t zone, std::string text) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = windows_.find(window);
  if (it != windows_.end()) it->second.statusTexts[zone] = std::move(text);
}

void HeadlessBackend::ResizeColumns(WindowHandle window, int32_t list, const std::vector<int32_t>& widths) {
  InputMessage m = WindowInput(InputKind::ColumnsResized, window);
  m.control = list;
  // Widths are joined with commas: {120, 80, 40} becomes "120,80,40". An empty vector gives empty
  // text, and the message is still sent.
  for (size_t i = 0; i < widths.size(); ++i) m.text += (i == 0 ? "" : ",") + std::to_string(widths[i]);
  Send(std::move(m));
}

// The sink is copied under the lock and used outside it, for the same reason as in ShowMessage.
void HeadlessBackend::Send(InputMessage message) {
  InputSink* sink = nullptr;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    sink = sink_;
  }
  if (sink != nullptr) sink->Push(std::move(message));
}

void HeadlessBackend::PressKey(WindowHandle window, int32_t keyCode, uint16_t keyState) {
  InputMessage m = WindowInput(InputKind::Key, window);
  m.key = keyCode;
  m.keyState = keyState;
  Send(std::move(m));
}

void HeadlessBackend::Type(WindowHandle window, int32_t control, const std::string& text) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = windows_.find(window);
    // The stored text is updated before the input is sent. operator[] creates a default
    // ControlView for an unknown control number. For an unknown window nothing is stored, but the
    // message is still sent.
    if (it != windows_.end()) it->second.controls[control].text = text;
  }
  InputMessage m = WindowInput(InputKind::TextEdited, window);
  m.control = control;
  m.text = text;
  Send(std::move(m));
}

void HeadlessBackend::Click(WindowHandle window, int32_t control, int32_t mouseKey, int32_t x,
                            int32_t y) {
  InputMessage m = WindowInput(InputKind::Click, window);
  m.control = control;
  m.key = mouseKey;
  m.x = x;
  m.y = y;
  Send(std::move(m));
}

void HeadlessBackend::MouseUp(WindowHandle window, int32_t control, int32_t x, int32_t y) {
  InputMessage m = WindowInput(InputKind::MouseUp, window);
  m.control = control;
  m.x = x;
  m.y = y;
  Send(std::move(m));
}

void HeadlessBackend::ChooseRow(WindowHandle window, int32_t control, int32_t row) {
  InputMessage m = WindowInput(InputKind::RowChosen, window);
  m.control = control;
  m.value = row;
  Send(std::move(m));
}

void HeadlessBackend::Scroll(WindowHandle window, int32_t control, int32_t scrollCode,
                             int32_t position) {
  InputMessage m = WindowInput(InputKind::Scroll, window);
  m.control = control;
  m.value = scrollCode;
  m.position = position;
  Send(std::move(m));
}

void HeadlessBackend::DragThumb(WindowHandle window, int32_t control,
                                const std::vector<int32_t>& positions) {
  if (positions.empty()) return;
  // Each position but the last is sent with scroll code 5, and the last with code 4. For example,
  // {10, 20, 30} gives 5 at 10, 5 at 20, then 4 at 30; a single position sends only code 4.
  for (size_t i = 0; i + 1 < positions.size(); ++i) Scroll(window, control, 5, positions[i]);
  Scroll(window, control, 4, positions.back());
}

void HeadlessBackend::ChooseMenu(WindowHandle window, int32_t item) {
  InputMessage m = WindowInput(InputKind::MenuChosen, window);
  m.control = item;
  Send(std::move(m));
}

void HeadlessBackend::Resize(WindowHandle window, int32_t width, int32_t height) {
  InputMessage m = WindowInput(InputKind::Resized, window);
  m.x = width;
  m.y = height;
  Send(std::move(m));
}

void HeadlessBackend::RequestClose(WindowHandle window) {
  Send(WindowInput(InputKind::CloseRequested, window));
}

void HeadlessBackend::Activate(WindowHandle window) {
  Send(WindowInput(InputKind::Activated, window));
}

void HeadlessBackend::ChooseTab(WindowHandle window, int32_t sheet, int32_t tab) {
  InputMessage m = WindowInput(InputKind::TabChosen, window);
  m.control = sheet;
  m.value = tab;
  Send(std::move(m));
}

void HeadlessBackend::Move(WindowHandle window, int32_t x, int32_t y) {
  InputMessage m = WindowInput(InputKind::Moved, window);
  m.x = x;
  m.y = y;
  Send(std::move(m));
}

void HeadlessBackend::Maximize(WindowHandle window) {
  Send(WindowInput(InputKind::Maximized, window));
}

void HeadlessBackend::Iconize(WindowHandle window) {
  Send(WindowInput(InputKind::Iconized, window));
}

void HeadlessBackend::Restore(WindowHandle window) {
  Send(WindowInput(InputKind::Restored, window));
}

// Uses the first toolbox button whose text matches. It returns false without sending anything when
// the window is unknown, no button matches or the button is disabled. The message carries that
// button's control and event.
bool HeadlessBackend::PressToolbox(WindowHandle window, const std::string& text) {
  InputMessage m;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = windows_.find(window);
    if (it == windows_.end()) return false;
    const auto& buttons = it->second.toolbox.buttons;
    auto b = std::find_if(buttons.begin(), buttons.end(),
                          [&](const ToolboxButton& button) { return button.text == text; });
    if (b == buttons.end() || !b->enabled) return false;
    m.kind = InputKind::ToolboxPressed;
    m.window = window;
    m.control = b->control;
    m.value = b->event;
  }
  Send(std::move(m));
  return true;
}

// New answers go behind any that are not yet used; ShowPopup takes them oldest first.
void HeadlessBackend::ScriptPopupAnswers(std::vector<int32_t> answers) {
  std::lock_guard<std::mutex> guard(mutex_);
  for (int32_t a : answers) scriptedPopups_.push_back(a);
}

std::vector<PopupRequest> HeadlessBackend::Popups() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return popups_;
}

int HeadlessBackend::BusyCursorCount() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return busyCount_;
}

bool HeadlessBackend::BusyCursor() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return busy_;
}

// Appended behind the unused answers; ShowMessage takes them oldest first.
void HeadlessBackend::ScriptAnswers(std::vector<int32_t> answers) {
  std::lock_guard<std::mutex> guard(mutex_);
  for (int32_t a : answers) scripted_.push_back(a);
}

// Answers the oldest box that had no scripted answer and returns it, so the caller can check its
// contents.
MessageBoxRequest HeadlessBackend::AnswerNextBox(int32_t value) {
  MessageBoxRequest box;
  InputSink* sink = nullptr;
  {
    std::unique_lock<std::mutex> guard(mutex_);
    // Blocks with no timeout until ShowMessage queues a box, so a call made when no box will ever
    // come never returns.
    changed_.wait(guard, [&] { return !unanswered_.empty(); });
    box = std::move(unanswered_.front());
    unanswered_.pop_front();
    sink = sink_;
  }
  InputMessage m;
  m.kind = InputKind::MessageAnswered;
  m.box = box.id;
  m.value = value;
  // A box is removed from the queue even when no sink is attached, and its answer is then lost.
  if (sink != nullptr) sink->Push(std::move(m));
  return box;
}

std::vector<MessageBoxRequest> HeadlessBackend::Boxes() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return boxes_;
}

bool HeadlessBackend::IsShown(WindowHandle window) const {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = windows_.find(window);
  return it != windows_.end() && it->second.open;
}

std::vector<WindowHandle> HeadlessBackend::OpenWindows() const {
  std::lock_guard<std::mutex> guard(mutex_);
  std::vector<WindowHandle> open;
  for (const auto& [handle, w] : windows_) {
    if (w.open) open.push_back(handle);
  }
  return open;
}

// Returns a copy taken under the lock; an unknown handle gives a default ShownWindow.
HeadlessBackend::ShownWindow HeadlessBackend::Window(WindowHandle window) const {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = windows_.find(window);
  return it == windows_.end() ? ShownWindow{} : it->second;
}

// An unknown window or control number gives a default ControlView rather than an error.
ControlView HeadlessBackend::Control(WindowHandle window, int32_t control) const {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = windows_.find(window);
  if (it == windows_.end()) return {};
  auto c = it->second.controls.find(control);
  return c == it->second.controls.end() ? ControlView{} : c->second;
}

// 0 stands for no focus, both for an unknown window and after the focused control is removed.
int32_t HeadlessBackend::Focus(WindowHandle window) const {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = windows_.find(window);
  return it == windows_.end() ? 0 : it->second.focus;
}

int HeadlessBackend::BeepCount() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return beeps_;
}

size_t HeadlessBackend::WindowsCreated() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return created_;
}

// Waits until the running total of successful creations reaches count; a total already reached
// returns at once.
void HeadlessBackend::WaitForWindowsCreated(size_t count) const {
  std::unique_lock<std::mutex> guard(mutex_);
  changed_.wait(guard, [&] { return created_ >= count; });
}

// Arms the one-shot failure that CreateWindow consumes; calling it twice still fails only one
// creation.
void HeadlessBackend::FailNextCreate() {
  std::lock_guard<std::mutex> guard(mutex_);
  failNextCreate_ = true;
}

}  // namespace mivo
