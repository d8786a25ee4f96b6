// The headless display backend.
#include "runtime/window/headless_backend.h"

namespace mivo {

void HeadlessBackend::Attach(InputSink* sink) {
  std::lock_guard<std::mutex> guard(mutex_);
  sink_ = sink;
}

bool HeadlessBackend::CreateWindow(WindowHandle window, const WindowSpec& spec,
                                   WindowHandle frame, const std::vector<ControlView>& controls) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (failNextCreate_) {
    failNextCreate_ = false;
    return false;
  }
  ShownWindow shown;
  shown.spec = spec;
  shown.title = spec.title;
  shown.frame = frame;
  for (const auto& c : controls) shown.controls[c.number] = c;
  for (const auto& item : spec.menu) shown.menuItems[item.number] = {!item.disabled, item.checked};
  windows_[window] = std::move(shown);
  ++created_;
  changed_.notify_all();
  return true;
}

void HeadlessBackend::DestroyWindow(WindowHandle window) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = windows_.find(window);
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

void HeadlessBackend::BringToTop(WindowHandle) {}

void HeadlessBackend::SetMenuItem(WindowHandle window, int32_t item, bool enabled, bool checked) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = windows_.find(window);
  if (it != windows_.end()) it->second.menuItems[item] = {enabled, checked};
}

void HeadlessBackend::ShowMessage(MessageBoxRequest request) {
  InputSink* sink = nullptr;
  InputMessage answer;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    boxes_.push_back(request);
    if (scripted_.empty()) {
      unanswered_.push_back(std::move(request));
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
  if (sink != nullptr) sink->Push(std::move(answer));
}

void HeadlessBackend::Beep() {
  std::lock_guard<std::mutex> guard(mutex_);
  ++beeps_;
}

void HeadlessBackend::Send(InputMessage message) {
  InputSink* sink = nullptr;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    sink = sink_;
  }
  if (sink != nullptr) sink->Push(std::move(message));
}

void HeadlessBackend::PressKey(WindowHandle window, int32_t keyCode, uint16_t keyState) {
  InputMessage m;
  m.kind = InputKind::Key;
  m.window = window;
  m.key = keyCode;
  m.keyState = keyState;
  Send(std::move(m));
}

void HeadlessBackend::Type(WindowHandle window, int32_t control, const std::string& text) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = windows_.find(window);
    if (it != windows_.end()) it->second.controls[control].text = text;
  }
  InputMessage m;
  m.kind = InputKind::TextEdited;
  m.window = window;
  m.control = control;
  m.text = text;
  Send(std::move(m));
}

void HeadlessBackend::Click(WindowHandle window, int32_t control, int32_t mouseKey, int32_t x,
                            int32_t y) {
  InputMessage m;
  m.kind = InputKind::Click;
  m.window = window;
  m.control = control;
  m.key = mouseKey;
  m.x = x;
  m.y = y;
  Send(std::move(m));
}

void HeadlessBackend::MouseUp(WindowHandle window, int32_t control, int32_t x, int32_t y) {
  InputMessage m;
  m.kind = InputKind::MouseUp;
  m.window = window;
  m.control = control;
  m.x = x;
  m.y = y;
  Send(std::move(m));
}

void HeadlessBackend::ChooseRow(WindowHandle window, int32_t control, int32_t row) {
  InputMessage m;
  m.kind = InputKind::RowChosen;
  m.window = window;
  m.control = control;
  m.value = row;
  Send(std::move(m));
}

void HeadlessBackend::Scroll(WindowHandle window, int32_t control, int32_t scrollCode,
                             int32_t position) {
  InputMessage m;
  m.kind = InputKind::Scroll;
  m.window = window;
  m.control = control;
  m.value = scrollCode;
  m.position = position;
  Send(std::move(m));
}

void HeadlessBackend::DragThumb(WindowHandle window, int32_t control,
                                const std::vector<int32_t>& positions) {
  if (positions.empty()) return;
  for (size_t i = 0; i + 1 < positions.size(); ++i) Scroll(window, control, 5, positions[i]);
  Scroll(window, control, 4, positions.back());
}

void HeadlessBackend::ChooseMenu(WindowHandle window, int32_t item) {
  InputMessage m;
  m.kind = InputKind::MenuChosen;
  m.window = window;
  m.control = item;
  Send(std::move(m));
}

void HeadlessBackend::Resize(WindowHandle window, int32_t width, int32_t height) {
  InputMessage m;
  m.kind = InputKind::Resized;
  m.window = window;
  m.x = width;
  m.y = height;
  Send(std::move(m));
}

void HeadlessBackend::RequestClose(WindowHandle window) {
  InputMessage m;
  m.kind = InputKind::CloseRequested;
  m.window = window;
  Send(std::move(m));
}

void HeadlessBackend::Activate(WindowHandle window) {
  InputMessage m;
  m.kind = InputKind::Activated;
  m.window = window;
  Send(std::move(m));
}

void HeadlessBackend::ScriptAnswers(std::vector<int32_t> answers) {
  std::lock_guard<std::mutex> guard(mutex_);
  for (int32_t a : answers) scripted_.push_back(a);
}

MessageBoxRequest HeadlessBackend::AnswerNextBox(int32_t value) {
  MessageBoxRequest box;
  InputSink* sink = nullptr;
  {
    std::unique_lock<std::mutex> guard(mutex_);
    changed_.wait(guard, [&] { return !unanswered_.empty(); });
    box = std::move(unanswered_.front());
    unanswered_.pop_front();
    sink = sink_;
  }
  InputMessage m;
  m.kind = InputKind::MessageAnswered;
  m.box = box.id;
  m.value = value;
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

HeadlessBackend::ShownWindow HeadlessBackend::Window(WindowHandle window) const {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = windows_.find(window);
  return it == windows_.end() ? ShownWindow{} : it->second;
}

ControlView HeadlessBackend::Control(WindowHandle window, int32_t control) const {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = windows_.find(window);
  if (it == windows_.end()) return {};
  auto c = it->second.controls.find(control);
  return c == it->second.controls.end() ? ControlView{} : c->second;
}

int32_t HeadlessBackend::Focus(WindowHandle window) const {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = windows_.find(window);
  return it == windows_.end() ? 0 : it->second.focus;
}

int HeadlessBackend::BeepCount() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return beeps_;
}

void HeadlessBackend::WaitForWindowsCreated(size_t count) const {
  std::unique_lock<std::mutex> guard(mutex_);
  changed_.wait(guard, [&] { return created_ >= count; });
}

void HeadlessBackend::FailNextCreate() {
  std::lock_guard<std::mutex> guard(mutex_);
  failNextCreate_ = true;
}

}  // namespace mivo
