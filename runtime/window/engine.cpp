// The window engine: thread slots, windows and controls, posting, the event step and the
// ACCEPT loop, input handling, timers and alert keys.
#include "runtime/window/engine.h"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <semaphore>
#include <unordered_map>

#include "runtime/window/key_codes.h"
#include "runtime/window/message_box.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/core/runtime_thread.h"

namespace mivo {

int DefaultListNavigation(int32_t code, bool scroll) {
  if (scroll) {
    switch (code) {
      case 0: return event::ScrollUp;
      case 1: return event::ScrollDown;
      case 2: return event::PageUp;
      case 3: return event::PageDown;
      case 4: return event::ScrollDrag;
      case 5: return event::ScrollTrack;
      case 6: return event::ScrollTop;
      case 7: return event::ScrollBottom;
      default: return 0;
    }
  }
  switch (code & (key::CodeMask & ~key::ShiftBit)) {
    case key::Up: return event::ScrollUp;
    case key::Down: return event::ScrollDown;
    case key::PageUp: return event::PageUp;
    case key::CtrlPageUp: return event::ScrollTop;
    case key::PageDown: return event::PageDown;
    case key::CtrlPageDown: return event::ScrollBottom;
    case key::Home: return event::ScrollTop;
    case key::End: return event::ScrollBottom;
    default: return 0;
  }
}

namespace {

std::atomic<WindowEngine*> g_engine{nullptr};
thread_local int t_slot = -1;  // the calling thread's slot in the current engine

// Floor for the native stack: our own code needs more than the program's nominal minimum.
constexpr size_t kNativeStackFloor = size_t{8} << 20;

bool IsInputKind(ControlKind kind) {
  return kind == ControlKind::Entry || kind == ControlKind::Spin || kind == ControlKind::Text;
}
bool IsFocusable(ControlKind kind) {
  return IsInputKind(kind) || kind == ControlKind::Button || kind == ControlKind::List ||
         kind == ControlKind::Sheet;
}
bool IsReportBand(ControlKind kind) {
  return kind == ControlKind::ReportHeader || kind == ControlKind::ReportFooter ||
         kind == ControlKind::ReportDetail;
}

struct ControlState {
  ControlSpec spec;
  std::string text;
  bool enabled = true;
  bool visible = true;
  bool modified = false;       // the person changed the screen text since it was displayed
  bool takesEvents = true;
  bool mouseEvents = false;
  bool completionMarked = false;
  std::function<bool()> completionCheck;
  ControlBinding binding;
  std::vector<std::string> rows;
  int32_t selectedRow = 0;
  int32_t thumb = 0;
  std::map<int, int32_t> alerts;  // slot -> key code
  bool checked = false;           // menu items
};

struct WindowState {
  WindowHandle handle = 0;
  int slot = 0;
  WindowSpec spec;
  std::map<int, ControlState> controls;  // by number; menu items negative
  bool alive = false;                    // the shown window exists
  bool hasCurrent = false;
  EventRecord current;
  int focus = 0;                         // the program's focus: moved when Selected completes
  // The control the person is in: moved in input order by the clicks and keys that move the
  // focus, so the keys typed behind them act on it before the program has taken Selected.
  int inputFocus = 0;
  int selecting = 0;                     // the control focus is moving to
  std::deque<EventRecord> pending;
  bool acceptAll = false;
  int acceptAllLast = 0;
  int closing = 0;                       // 0 open, 1 waiting for MDI children, 2 closing
  std::vector<WindowHandle> children;
  WindowHandle frame = 0;
  WindowHandle waitingChild = 0;
  bool loopActive = false;
  bool loopEnded = false;                // a break or OpenFailed ended the loop
  bool closeAfterLoop = false;           // OpenFailed: the window goes when its loop ends
  bool suspended = false;
  int32_t timer = 0;
  int64_t nextTimer = 0;
  std::map<int, int32_t> alerts;
  const void* owner = nullptr;
  int32_t mouseX = 0;
  int32_t mouseY = 0;
  std::function<void()> idle;
};

struct QueuedMessage {
  enum class Kind { EventRecord, Wake, BringToTop, ThreadStart, Input } kind = Kind::Wake;
  EventRecord record;
  InputMessage input;
};

struct Slot {
  // Guarded by the queue mutex.
  bool used = false;
  bool ended = true;
  bool hasNative = false;
  pthread_t native{};
  std::deque<QueuedMessage> inbox;
  // Guarded by the runtime lock.
  int32_t keyCode = 0;
  uint16_t keyState = 0;
  int32_t stackSize = 0;
  std::vector<WindowHandle> windows;  // opened in this order; the last is the top window
  ThreadProcedure procedure;
  std::vector<std::string> parameters;
};

}  // namespace

struct WindowEngine::Impl {
  WindowEngine& self;
  DisplayBackend& backend;
  Options options;
  RuntimeLock lock;

  // Queue side: inboxes, thread slots' occupancy, routing of input, message box answers.
  mutable std::mutex queueMutex;
  std::condition_variable queueChanged;
  std::array<Slot, MaxThreads> slots;
  std::unordered_map<WindowHandle, int> routing;
  std::map<uint64_t, int32_t> answers;
  int64_t virtualNow = 0;
  uint64_t clockGeneration = 0;

  // Runtime-lock side.
  std::map<WindowHandle, std::unique_ptr<WindowState>> windows;
  WindowHandle nextHandle = 1;
  WindowHandle appFrame = 0;
  int activeSlot = -1;
  int lastStepActiveSlot = -1;
  int lastEventSlot = -1;
  uint64_t nextBoxId = 1;
  StartState startState = StartState::Normal;
  ListNavigation listNavigation = &DefaultListNavigation;
  std::chrono::steady_clock::time_point epoch = std::chrono::steady_clock::now();

  Impl(WindowEngine& engine, DisplayBackend& display, Options opts)
      : self(engine), backend(display), options(opts) {}

  // --- helpers ----------------------------------------------------------------------------
  int CurrentSlot() const { return t_slot; }

  WindowState* Find(WindowHandle handle) const {
    auto it = windows.find(handle);
    return it == windows.end() ? nullptr : it->second.get();
  }

  WindowState* Top(int slot) const {
    if (slot < 0 || slot >= MaxThreads) return nullptr;
    const auto& list = slots[slot].windows;
    return list.empty() ? nullptr : Find(list.back());
  }

  WindowState* CallerTop() const { return Top(CurrentSlot()); }

  ControlState* FindControl(WindowState* w, int number) const {
    if (w == nullptr) return nullptr;
    auto it = w->controls.find(number);
    return it == w->controls.end() ? nullptr : &it->second;
  }

  ControlState* CallerControl(int number) const { return FindControl(CallerTop(), number); }

  int64_t Now() const {
    if (options.virtualClock) {
      std::lock_guard<std::mutex> guard(queueMutex);
      return virtualNow;
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now() - epoch)
               .count() /
           10;
  }

  void Enqueue(int slot, QueuedMessage message) {
    std::lock_guard<std::mutex> guard(queueMutex);
    slots[slot].inbox.push_back(std::move(message));
    queueChanged.notify_all();
  }

  void Wake(int slot) { Enqueue(slot, QueuedMessage{}); }

  ControlView View(const ControlState& c) const {
    ControlView view;
    view.number = c.spec.number;
    view.kind = c.spec.kind;
    view.text = c.text;
    view.enabled = c.enabled;
    view.visible = c.visible;
    view.rows = c.rows;
    view.selectedRow = c.selectedRow;
    view.thumb = c.thumb;
    return view;
  }

  void Show(WindowState* w, const ControlState& c) {
    if (w->alive) backend.UpdateControl(w->handle, View(c));
  }

  // --- posting ----------------------------------------------------------------------------
  EventRecord MakeRecord(WindowState* w, int code, int control) const {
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

  void PostTo(WindowState* w, int code, int control, bool front) {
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

  void SelectControl(WindowState* w, int control) {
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

  // --- opening and closing ----------------------------------------------------------------
  WindowHandle Open(const WindowSpec& spec) {
    const int slot = CurrentSlot();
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
    w->alive = backend.CreateWindow(w->handle, spec, frame, views);
    if (!w->alive) {
      w->pending.push_back(MakeRecord(w, event::OpenFailed, 0));
      w->closeAfterLoop = true;
      return w->handle;
    }
    if (w->focus != 0) backend.SetFocus(w->handle, w->focus);
    activeSlot = slot;
    w->pending.push_back(MakeRecord(w, event::OpenWindow, 0));
    if ((spec.attributes & window_attr::Immediate) && !(spec.attributes & window_attr::Iconized)) {
      w->pending.push_back(MakeRecord(w, event::Sized, 0));
    }
    if (spec.timer > 0) StartTimer(w, spec.timer);
    return w->handle;
  }

  void StartTimer(WindowState* w, int32_t hundredths) {
    w->timer = std::max<int32_t>(hundredths, 0);
    w->nextTimer = Now() + w->timer;
  }

  // Removes a window: its pending events go with it; an application frame's children lose
  // their shown windows, so their loops end.
  void Destroy(WindowState* w) {
    const WindowHandle handle = w->handle;
    const int slot = w->slot;
    if (w->alive) backend.DestroyWindow(handle);
    auto& list = slots[slot].windows;
    list.erase(std::remove(list.begin(), list.end(), handle), list.end());
    {
      std::lock_guard<std::mutex> guard(queueMutex);
      routing.erase(handle);
    }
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
    if (activeSlot == slot && list.empty()) activeSlot = -1;
    windows.erase(handle);
  }

  // --- the event step ---------------------------------------------------------------------
  enum class StepResult { None, Ready, Ended };

  ControlState* NextMarked(WindowState* w, int after) {
    for (auto& [number, c] : w->controls) {
      if (number > after && c.completionMarked && c.enabled && c.visible) return &c;
    }
    return nullptr;
  }

  static bool CompletionHolds(const ControlState& c) {
    if (c.completionCheck && !c.completionCheck()) return false;
    if (c.spec.attributes & control_attr::Required) {
      return c.text.find_first_not_of(' ') != std::string::npos;
    }
    return true;
  }

  void NoteThreadSwitch(WindowState* w, int code) {
    if (code == event::Suspend || code == event::Resume) return;
    if (lastEventSlot >= 0 && lastEventSlot != w->slot) {
      if (WindowState* previous = Top(lastEventSlot)) {
        if (!previous->suspended) {
          previous->suspended = true;
          PostTo(previous, event::Suspend, 0, false);
        }
      }
      if (w->suspended) {
        w->suspended = false;
        PostTo(w, event::Resume, 0, false);
      }
    }
    lastEventSlot = w->slot;
  }

  StepResult EventStep(WindowState* w) {
    if (activeSlot != lastStepActiveSlot) {
      const int previous = lastStepActiveSlot;
      lastStepActiveSlot = activeSlot;
      if (previous >= 0 && activeSlot >= 0) {
        PostTo(Top(previous), event::LoseFocus, 0, false);
        PostTo(Top(activeSlot), event::GainFocus, 0, false);
      }
    }
    while (!w->pending.empty() || w->acceptAll) {
      EventRecord record;
      if (!w->pending.empty()) {
        record = w->pending.front();
        w->pending.pop_front();
      } else {
        ControlState* next = NextMarked(w, w->acceptAllLast);
        if (next == nullptr) {
          w->acceptAll = false;
          PostTo(w, event::Completed, 0, false);
          continue;
        }
        w->acceptAllLast = next->spec.number;
        if (!CompletionHolds(*next)) {
          w->acceptAll = false;
          SelectControl(w, next->spec.number);
          break;
        }
        record = MakeRecord(w, event::Accepted, next->spec.number);
      }
      const int code = record.Code();
      if (code == event::Selected && record.control != w->selecting) continue;
      NoteThreadSwitch(w, code);
      w->current = record;
      w->hasCurrent = true;
      return StepResult::Ready;
    }
    if (w->closing == 2) {
      if (w->children.empty()) {
        Destroy(w);
        return StepResult::Ended;
      }
      w->closing = 1;
      for (WindowHandle child : w->children) {
        WindowState* c = Find(child);
        if (c != nullptr && c->closing == 0 && c->alive) {
          w->waitingChild = child;
          PostTo(c, event::CloseDown, 0, false);
          break;
        }
      }
    }
    return StepResult::None;
  }

  // The outcome of the event being handled: its default action, or none when cycled.
  void Complete(WindowState* w, int resume) {
    const EventRecord record = w->current;
    w->hasCurrent = false;
    switch (record.Code()) {
      case event::CloseWindow:
        if (resume == 0) w->closing = 2;
        break;
      case event::CloseDown:
        if (resume == 0) w->closing = 2;
        if (WindowState* frame = Find(w->frame)) {
          if (frame->waitingChild == w->handle) {
            frame->waitingChild = 0;
            if (resume == 1) {
              frame->closing = 0;
              backend.Beep();
            } else {
              frame->closing = 2;
            }
            Wake(frame->slot);
          }
        }
        break;
      case event::OpenFailed:
        w->loopEnded = true;
        break;
      case event::Selected:
        if (record.control == w->selecting) {
          w->selecting = 0;
          if (resume == 0) {
            w->focus = record.control;
            w->inputFocus = record.control;
            if (w->alive) backend.SetFocus(w->handle, record.control);
          } else if (w->inputFocus == record.control && w->focus != record.control) {
            // The program refused the control the person went to: the person is back where
            // the program's focus is.
            w->inputFocus = w->focus;
            if (w->alive && w->focus != 0) backend.SetFocus(w->handle, w->focus);
          }
        }
        break;
      default:
        break;
    }
    if (resume == -1) w->loopEnded = true;
  }

  // --- input ------------------------------------------------------------------------------
  bool Alerted(const std::map<int, int32_t>& alerts, int32_t key) {
    for (const auto& [slot, code] : alerts) {
      if (code == key) return true;
    }
    return false;
  }

  // An alerted key becomes AlertKey for the control (control alerts) or the window.
  bool TakeAlert(WindowState* w, ControlState* c, int32_t key) {
    if (c != nullptr && Alerted(c->alerts, key)) {
      PostTo(w, event::AlertKey, c->spec.number, false);
      return true;
    }
    if (Alerted(w->alerts, key)) {
      PostTo(w, event::AlertKey, 0, false);
      return true;
    }
    return false;
  }

  void AcceptIfModified(WindowState* w, ControlState* c) {
    if (c != nullptr && IsInputKind(c->spec.kind) && c->modified) {
      c->modified = false;
      PostTo(w, event::Accepted, c->spec.number, false);
    }
  }

  // The person moves the focus to `control`: a changed input control it leaves is accepted,
  // keys from now on act on `control`, and the program gets Selected for it. `show` moves the
  // screen's focus too (for moves the display does not make itself).
  void MoveInputFocus(WindowState* w, int control, bool show) {
    AcceptIfModified(w, FindControl(w, w->inputFocus));
    w->inputFocus = control;
    if (show && w->alive) backend.SetFocus(w->handle, control);
    SelectControl(w, control);
  }

  int NextFocusable(WindowState* w, int from, bool backwards) {
    std::vector<int> order;
    for (const auto& [number, c] : w->controls) {
      if (number > 0 && c.enabled && c.visible && IsFocusable(c.spec.kind) &&
          !(c.spec.attributes & control_attr::Skip)) {
        order.push_back(number);
      }
    }
    if (order.empty()) return 0;
    auto it = std::find(order.begin(), order.end(), from);
    if (it == order.end()) return backwards ? order.back() : order.front();
    const size_t index = static_cast<size_t>(it - order.begin());
    const size_t n = order.size();
    return order[backwards ? (index + n - 1) % n : (index + 1) % n];
  }

  void MoveListHighlight(WindowState* w, ControlState* c, int32_t key) {
    const int32_t rows = static_cast<int32_t>(c->rows.size());
    if (rows == 0) return;
    int32_t row = c->selectedRow;
    switch (key::Base(key)) {
      case key::Up: row = std::max(1, row - 1); break;
      case key::Down: row = std::min(rows, row + 1); break;
      case key::PageUp: row = key::HasCtrl(key) ? 1 : std::max(1, row - 10); break;
      case key::PageDown: row = key::HasCtrl(key) ? rows : std::min(rows, row + 10); break;
      case key::Home: row = 1; break;
      case key::End: row = rows; break;
      default: return;
    }
    if (row != c->selectedRow) {
      c->selectedRow = row;
      Show(w, *c);
      PostTo(w, event::NewSelection, c->spec.number, false);
    }
  }

  // Keys act on the control the person is in.
  void HandleKey(WindowState* w, int32_t key) {
    ControlState* focus = FindControl(w, w->inputFocus);
    if (TakeAlert(w, focus, key)) return;
    const int32_t plain = key & ~(key::AltBit);
    if (plain == key::Tab || plain == key::ShiftTab) {
      const int next = NextFocusable(w, w->inputFocus, plain == key::ShiftTab);
      if (next != 0 && next != w->inputFocus) {
        MoveInputFocus(w, next, true);
      } else {
        AcceptIfModified(w, focus);
      }
      return;
    }
    if (key == key::Enter) {
      if (focus != nullptr && focus->spec.kind == ControlKind::Button) {
        if (focus->enabled) PostTo(w, event::Accepted, focus->spec.number, false);
        return;
      }
      AcceptIfModified(w, focus);
      for (auto& [number, c] : w->controls) {
        if (number > 0 && c.spec.kind == ControlKind::Button && c.enabled &&
            (c.spec.attributes & control_attr::Default)) {
          PostTo(w, event::Accepted, number, false);
          break;
        }
      }
      return;
    }
    if (key == key::Escape) {
      PostTo(w, event::CloseWindow, 0, false);
      return;
    }
    if (focus != nullptr && focus->spec.kind == ControlKind::List) {
      if (focus->spec.attributes & control_attr::Immediate) {
        if (const int code = listNavigation(key, false)) PostTo(w, code, focus->spec.number, true);
      } else {
        MoveListHighlight(w, focus, key);
      }
    }
  }

  void HandleInput(const InputMessage& in) {
    WindowState* w = Find(in.window);
    if (w == nullptr || !w->alive) return;
    Slot& slot = slots[w->slot];
    ControlState* c = FindControl(w, in.control);
    switch (in.kind) {
      case InputKind::Key:
        slot.keyCode = in.key;
        slot.keyState = in.keyState;
        HandleKey(w, in.key);
        break;
      case InputKind::Click:
        slot.keyCode = in.key;
        slot.keyState = in.keyState;
        w->mouseX = in.x;
        w->mouseY = in.y;
        if (TakeAlert(w, c, in.key) || c == nullptr || !c->enabled) break;
        if (c->spec.kind == ControlKind::Button) {
          if (in.key == key::MouseLeft) PostTo(w, event::Accepted, in.control, false);
        } else if (c->spec.kind == ControlKind::List && in.key == key::MouseLeft2) {
          PostTo(w, event::Accepted, in.control, false);
        } else if (IsFocusable(c->spec.kind) && w->inputFocus != in.control) {
          MoveInputFocus(w, in.control, false);  // the display has focused it already
        }
        break;
      case InputKind::MouseUp:
        w->mouseX = in.x;
        w->mouseY = in.y;
        if (c != nullptr && c->mouseEvents) PostTo(w, event::MouseUp, in.control, false);
        break;
      case InputKind::TextEdited:
        if (c != nullptr && c->enabled && !(c->spec.attributes & control_attr::ReadOnly)) {
          c->text = in.text;
          c->modified = true;
        }
        break;
      case InputKind::RowChosen: {
        if (c == nullptr || c->spec.kind != ControlKind::List || !c->enabled) break;
        // The input control the person leaves for the list is accepted before the list
        // reports its new row; Selected for the list follows.
        const bool entering = w->inputFocus != in.control;
        if (entering) {
          AcceptIfModified(w, FindControl(w, w->inputFocus));
          w->inputFocus = in.control;
        }
        if (in.value >= 1 && in.value <= static_cast<int32_t>(c->rows.size()) &&
            in.value != c->selectedRow) {
          c->selectedRow = in.value;
          PostTo(w, event::NewSelection, in.control, false);
        }
        if (entering) SelectControl(w, in.control);
        break;
      }
      case InputKind::Scroll:
        if (c == nullptr || c->spec.kind != ControlKind::List) break;
        if (in.value == 4 || in.value == 5) c->thumb = std::clamp(in.position, 0, 100);
        if (c->spec.attributes & control_attr::Immediate) {
          // Straight to the pending list, so the program reads the thumb this scroll set.
          if (const int code = listNavigation(in.value, true)) PostTo(w, code, in.control, true);
        }
        break;
      case InputKind::MenuChosen:
        if (c != nullptr && c->enabled) PostTo(w, event::Accepted, in.control, false);
        break;
      case InputKind::Resized:
        PostTo(w, event::Sized, 0, false);
        break;
      case InputKind::Moved:
        PostTo(w, event::Moved, 0, false);
        break;
      case InputKind::Maximized:
        PostTo(w, event::Maximized, 0, false);
        break;
      case InputKind::Iconized:
        PostTo(w, event::Iconized, 0, false);
        break;
      case InputKind::Restored:
        PostTo(w, event::Restored, 0, false);
        break;
      case InputKind::CloseRequested:
        PostTo(w, event::CloseWindow, 0, false);
        break;
      case InputKind::Activated:
        activeSlot = w->slot;
        break;
      case InputKind::MessageAnswered:
        break;  // answers are kept by Push
    }
  }

  void Dispatch(const QueuedMessage& message) {
    switch (message.kind) {
      case QueuedMessage::Kind::EventRecord:
        if (WindowState* w = Find(message.record.window)) {
          if (w->alive) w->pending.push_back(message.record);
        }
        break;
      case QueuedMessage::Kind::BringToTop:
        if (WindowState* w = CallerTop()) backend.BringToTop(w->handle);
        break;
      case QueuedMessage::Kind::Input:
        HandleInput(message.input);
        break;
      case QueuedMessage::Kind::Wake:
      case QueuedMessage::Kind::ThreadStart:
        break;
    }
  }

  // Posts the timer events that are due for the thread's windows; returns the next due time.
  int64_t RunTimers(int slot) {
    const int64_t now = Now();
    int64_t next = INT64_MAX;
    for (WindowHandle handle : std::vector<WindowHandle>(slots[slot].windows)) {
      WindowState* w = Find(handle);
      if (w == nullptr || !w->alive || w->timer <= 0) continue;
      if (now >= w->nextTimer) {
        PostTo(w, event::Timer, 0, false);
        w->nextTimer = now + w->timer;
      }
      next = std::min(next, w->nextTimer);
    }
    return next;
  }

  // Takes the thread's next queued message, waiting without the runtime lock when none is
  // there. Returns false when the wait was ended by the clock (timers to look at).
  bool NextMessage(int slot, int64_t deadline, QueuedMessage* out) {
    RuntimeLockRelease unlocked(lock);
    std::unique_lock<std::mutex> guard(queueMutex);
    auto& inbox = slots[slot].inbox;
    const uint64_t generation = clockGeneration;
    // The clock may have moved between giving up the runtime lock and getting here.
    auto ready = [&] {
      return !inbox.empty() || clockGeneration != generation ||
             (options.virtualClock && virtualNow >= deadline);
    };
    if (options.virtualClock || deadline == INT64_MAX) {
      queueChanged.wait(guard, ready);
    } else {
      const auto until = epoch + std::chrono::milliseconds(deadline * 10);
      queueChanged.wait_until(guard, until, ready);
    }
    if (inbox.empty()) return false;
    *out = std::move(inbox.front());
    inbox.pop_front();
    return true;
  }

  bool TakeQueued(int slot, QueuedMessage* out) {
    std::lock_guard<std::mutex> guard(queueMutex);
    auto& inbox = slots[slot].inbox;
    if (inbox.empty()) return false;
    *out = std::move(inbox.front());
    inbox.pop_front();
    return true;
  }

  bool AcceptNext(int resume) {
    const int slot = CurrentSlot();
    WindowState* w = slot < 0 ? nullptr : Top(slot);
    if (w == nullptr) RaiseRuntimeError(runtime_error::AcceptNeedsWindow);
    const WindowHandle handle = w->handle;
    if (w->hasCurrent) Complete(w, resume);
    while (true) {
      w = Find(handle);
      if (w == nullptr) return false;
      if (!w->alive && !w->closeAfterLoop) {
        Destroy(w);
        return false;
      }
      if (w->loopEnded) {
        w->loopEnded = false;
        w->loopActive = false;
        if (w->closeAfterLoop) Destroy(w);
        return false;
      }
      const StepResult result = EventStep(w);
      if (result == StepResult::Ready) {
        w->loopActive = true;
        return true;
      }
      if (result == StepResult::Ended) return false;
      QueuedMessage message;
      if (TakeQueued(slot, &message)) {
        Dispatch(message);
        continue;
      }
      const int64_t next = RunTimers(slot);
      if (TakeQueued(slot, &message)) {
        Dispatch(message);
        continue;
      }
      if (WindowState* idle = Find(handle); idle != nullptr && idle->idle) {
        auto work = idle->idle;
        work();
        if (TakeQueued(slot, &message)) {
          Dispatch(message);
          continue;
        }
      }
      if (NextMessage(slot, next, &message)) Dispatch(message);
    }
  }

  // --- threads ----------------------------------------------------------------------------
  struct StartContext {
    Impl* impl;
    int slot;
    std::binary_semaphore tookOver{0};
  };

  static void* ThreadMain(void* argument) {
    auto* context = static_cast<StartContext*>(argument);
    Impl* impl = context->impl;
    const int slot = context->slot;
    t_slot = slot;
    SetRunningThreadNumber(slot + 1);
    context->tookOver.release();  // the creator closes the context after this
    {
      std::unique_lock<std::mutex> guard(impl->queueMutex);
      auto& inbox = impl->slots[slot].inbox;
      impl->queueChanged.wait(guard, [&] {
        return std::any_of(inbox.begin(), inbox.end(), [](const QueuedMessage& m) {
          return m.kind == QueuedMessage::Kind::ThreadStart;
        });
      });
      inbox.erase(std::remove_if(inbox.begin(), inbox.end(),
                                 [](const QueuedMessage& m) {
                                   return m.kind == QueuedMessage::Kind::ThreadStart;
                                 }),
                  inbox.end());
    }
    impl->lock.Acquire();
    ThreadProcedure procedure = std::move(impl->slots[slot].procedure);
    std::vector<std::string> parameters = std::move(impl->slots[slot].parameters);
    try {
      procedure(parameters);
    } catch (const ProgramTerminated&) {
      // A termination handler that returned: the thread ends here.
    }
    impl->EndThread(slot);
    return nullptr;
  }

  void EndThread(int slot) {
    for (WindowHandle handle : std::vector<WindowHandle>(slots[slot].windows)) {
      if (WindowState* w = Find(handle)) Destroy(w);
    }
    Slot& s = slots[slot];
    s.windows.clear();
    s.keyCode = 0;
    s.keyState = 0;
    if (lastEventSlot == slot) lastEventSlot = -1;
    if (lastStepActiveSlot == slot) lastStepActiveSlot = -1;
    if (activeSlot == slot) activeSlot = -1;
    lock.ReleaseAll();
    std::lock_guard<std::mutex> guard(queueMutex);
    s.inbox.clear();
    s.ended = true;
    s.used = false;
    queueChanged.notify_all();
  }

  int Start(ThreadProcedure procedure, int32_t stackSize, std::vector<std::string> parameters) {
    if (startState == StartState::Discard) return 0;
    if (startState == StartState::Inline) {
      procedure(parameters);
      return 0;
    }
    if (stackSize <= 0 || stackSize < MinimumStackSize) stackSize = MinimumStackSize;
    int slot = -1;
    bool joinFirst = false;
    pthread_t previous{};
    {
      std::lock_guard<std::mutex> guard(queueMutex);
      for (int i = 1; i < MaxThreads; ++i) {
        if (!slots[i].used) {
          slot = i;
          break;
        }
      }
      if (slot < 0) return 0;
      Slot& s = slots[slot];
      s.used = true;
      s.ended = false;
      s.inbox.clear();
      joinFirst = s.hasNative;
      previous = s.native;
      s.hasNative = false;
    }
    if (joinFirst) pthread_join(previous, nullptr);  // it has ended; this does not block long
    Slot& s = slots[slot];
    s.keyCode = 0;
    s.keyState = 0;
    s.windows.clear();
    s.stackSize = stackSize;
    s.procedure = std::move(procedure);
    s.parameters = std::move(parameters);

    StartContext context{this, slot};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    size_t nativeStack = std::max<size_t>(static_cast<size_t>(stackSize), kNativeStackFloor);
    nativeStack = (nativeStack + 65535) & ~size_t{65535};
    pthread_attr_setstacksize(&attributes, nativeStack);
    pthread_t native{};
    const int failed = pthread_create(&native, &attributes, &ThreadMain, &context);
    pthread_attr_destroy(&attributes);
    if (failed != 0) {
      s.procedure = nullptr;
      s.parameters.clear();
      std::lock_guard<std::mutex> guard(queueMutex);
      s.used = false;
      s.ended = true;
      return 0;
    }
    context.tookOver.acquire();
    {
      std::lock_guard<std::mutex> guard(queueMutex);
      s.native = native;
      s.hasNative = true;
    }
    QueuedMessage start;
    start.kind = QueuedMessage::Kind::ThreadStart;
    Enqueue(slot, std::move(start));
    return slot + 1;
  }
};

// ---------------------------------------------------------------------------------------
WindowEngine::WindowEngine(DisplayBackend& backend) : WindowEngine(backend, Options{}) {}

WindowEngine::WindowEngine(DisplayBackend& backend, Options options)
    : impl_(std::make_unique<Impl>(*this, backend, options)) {
  WindowEngine* expected = nullptr;
  g_engine.compare_exchange_strong(expected, this);
  backend.Attach(this);
}

WindowEngine::~WindowEngine() {
  std::vector<pthread_t> natives;
  {
    std::unique_lock<std::mutex> guard(impl_->queueMutex);
    for (int i = 1; i < MaxThreads; ++i) {
      Slot& s = impl_->slots[i];
      if (s.hasNative) {
        natives.push_back(s.native);
        s.hasNative = false;
      }
    }
  }
  const int depth = impl_->lock.ReleaseAll();
  for (pthread_t native : natives) pthread_join(native, nullptr);
  impl_->lock.Reacquire(depth);
  WindowEngine* expected = this;
  g_engine.compare_exchange_strong(expected, nullptr);
}

WindowEngine* WindowEngine::Current() { return g_engine.load(); }
RuntimeLock& WindowEngine::Lock() { return impl_->lock; }

WindowEngine::MainThread::MainThread(WindowEngine& engine) : engine_(engine) {
  {
    std::lock_guard<std::mutex> guard(engine_.impl_->queueMutex);
    Slot& s = engine_.impl_->slots[0];
    s.used = true;
    s.ended = false;
    s.inbox.clear();
  }
  t_slot = 0;
  SetRunningThreadNumber(1);
  engine_.impl_->lock.Acquire();
}

WindowEngine::MainThread::~MainThread() {
  engine_.impl_->EndThread(0);
  t_slot = -1;
  SetRunningThreadNumber(0);
}

int WindowEngine::Start(ThreadProcedure procedure, int32_t stackSize,
                        std::vector<std::string> parameters) {
  return impl_->Start(std::move(procedure), stackSize, std::move(parameters));
}
void WindowEngine::SetStartState(StartState state) { impl_->startState = state; }
int WindowEngine::ThreadNumber() const { return RunningThreadNumber(); }
int32_t WindowEngine::ThreadStackSize(int thread) const {
  if (thread <= 0 || thread > MaxThreads) return 0;
  return impl_->slots[thread - 1].stackSize;
}
int WindowEngine::RunningThreads() const {
  std::lock_guard<std::mutex> guard(impl_->queueMutex);
  int count = 0;
  for (int i = 1; i < MaxThreads; ++i) count += impl_->slots[i].used ? 1 : 0;
  return count;
}
void WindowEngine::WaitForThreads() {
  RuntimeLockRelease unlocked(impl_->lock);
  std::unique_lock<std::mutex> guard(impl_->queueMutex);
  impl_->queueChanged.wait(guard, [&] {
    for (int i = 1; i < MaxThreads; ++i) {
      if (impl_->slots[i].used) return false;
    }
    return true;
  });
}
void WindowEngine::WithoutLock(const std::function<void()>& wait) {
  RuntimeLockRelease unlocked(impl_->lock);
  wait();
}

WindowHandle WindowEngine::Open(const WindowSpec& spec) { return impl_->Open(spec); }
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

bool WindowEngine::AcceptNext(int resume) { return impl_->AcceptNext(resume); }
int WindowEngine::CurrentEvent() const {
  WindowState* w = impl_->CallerTop();
  return w != nullptr && w->hasCurrent ? w->current.Code() : 0;
}
int WindowEngine::CurrentField() const {
  WindowState* w = impl_->CallerTop();
  return w != nullptr && w->hasCurrent ? w->current.control : 0;
}
int32_t WindowEngine::CurrentKeycode() const {
  WindowState* w = impl_->CallerTop();
  if (w != nullptr && w->hasCurrent) return w->current.keyCode & key::CodeMask;
  return t_slot < 0 ? 0 : impl_->slots[t_slot].keyCode & key::CodeMask;
}
void WindowEngine::SetKeycode(int32_t code) {
  if (t_slot < 0) return;
  impl_->slots[t_slot].keyCode = code;
  if (WindowState* w = impl_->CallerTop(); w != nullptr && w->hasCurrent) w->current.keyCode = code;
}
int WindowEngine::FocusField() const {
  WindowState* w = impl_->CallerTop();
  return w == nullptr ? 0 : w->focus;
}
const EventRecord* WindowEngine::CurrentRecord() const {
  WindowState* w = impl_->CallerTop();
  return w != nullptr && w->hasCurrent ? &w->current : nullptr;
}
void WindowEngine::PostEvent(int code, int control, int thread, bool front) {
  const int slot = thread == 0 ? t_slot : thread - 1;
  if (slot < 0 || slot >= MaxThreads) return;
  impl_->PostTo(impl_->Top(slot), code, control, front);
}
void WindowEngine::Select(int control) {
  WindowState* w = impl_->CallerTop();
  if (w == nullptr) return;
  if (control == 0) {
    w->acceptAll = true;
    w->acceptAllLast = 0;
    impl_->Wake(w->slot);
  } else {
    w->acceptAll = false;
    impl_->SelectControl(w, control);
  }
}
bool WindowEngine::AcceptAllActive() const {
  WindowState* w = impl_->CallerTop();
  return w != nullptr && w->acceptAll;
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
void WindowEngine::Display(int control) {
  WindowState* w = impl_->CallerTop();
  if (w == nullptr) return;
  for (auto& [number, c] : w->controls) {
    if ((control == 0 || number == control) && c.binding.read) {
      c.text = c.binding.read();
      c.modified = false;
      impl_->Show(w, c);
    }
  }
}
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
    if (c->selectedRow > static_cast<int32_t>(c->rows.size())) {
      c->selectedRow = static_cast<int32_t>(c->rows.size());
    }
    impl_->Show(impl_->CallerTop(), *c);
  }
}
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
  impl_->listNavigation = navigation != nullptr ? navigation : &DefaultListNavigation;
}

int64_t WindowEngine::Now() const { return impl_->Now(); }
void WindowEngine::AdvanceClock(int64_t hundredths) {
  if (!impl_->options.virtualClock || hundredths <= 0) return;
  std::lock_guard<std::mutex> guard(impl_->queueMutex);
  impl_->virtualNow += hundredths;
  ++impl_->clockGeneration;
  impl_->queueChanged.notify_all();
}

int32_t WindowEngine::ShowMessageAndWait(MessageBoxRequest request) {
  const uint64_t id = impl_->nextBoxId++;
  request.id = id;
  WindowState* top = impl_->CallerTop();
  request.owner = top == nullptr ? 0 : top->handle;
  const MessageBoxRequest shown = request;
  impl_->backend.ShowMessage(std::move(request));
  int32_t answer = 0;
  {
    RuntimeLockRelease unlocked(impl_->lock);
    std::unique_lock<std::mutex> guard(impl_->queueMutex);
    impl_->queueChanged.wait(guard, [&] { return impl_->answers.count(id) != 0; });
    answer = impl_->answers[id];
    impl_->answers.erase(id);
  }
  bool known = false;
  for (const auto& b : shown.buttons) known = known || b.value == answer;
  return known ? answer : ClosedBoxResult(shown);
}
bool WindowEngine::NewerLook() const { return impl_->options.newerLook; }
void WindowEngine::Beep() { impl_->backend.Beep(); }

void WindowEngine::Push(InputMessage message) {
  std::lock_guard<std::mutex> guard(impl_->queueMutex);
  if (message.kind == InputKind::MessageAnswered) {
    impl_->answers[message.box] = message.value;
    impl_->queueChanged.notify_all();
    return;
  }
  auto route = impl_->routing.find(message.window);
  if (route == impl_->routing.end()) return;
  QueuedMessage queued;
  queued.kind = QueuedMessage::Kind::Input;
  queued.input = std::move(message);
  impl_->slots[route->second].inbox.push_back(std::move(queued));
  impl_->queueChanged.notify_all();
}

// ---------------------------------------------------------------------------------------
namespace {
WindowEngine& RequireEngine() {
  WindowEngine* engine = WindowEngine::Current();
  if (engine == nullptr) RaiseRuntimeError(runtime_error::AcceptNeedsWindow);
  return *engine;
}
}  // namespace

bool AcceptNext(int resume) { return RequireEngine().AcceptNext(resume); }
int CurrentEvent() {
  WindowEngine* engine = WindowEngine::Current();
  return engine == nullptr ? 0 : engine->CurrentEvent();
}
int CurrentField() {
  WindowEngine* engine = WindowEngine::Current();
  return engine == nullptr ? 0 : engine->CurrentField();
}
int32_t CurrentKeycode() {
  WindowEngine* engine = WindowEngine::Current();
  return engine == nullptr ? 0 : engine->CurrentKeycode();
}
int FocusField() {
  WindowEngine* engine = WindowEngine::Current();
  return engine == nullptr ? 0 : engine->FocusField();
}
void PostEvent(int code, int control, int thread, bool front) {
  if (WindowEngine* engine = WindowEngine::Current()) engine->PostEvent(code, control, thread, front);
}
int START(ThreadProcedure procedure, int32_t stackSize, std::vector<std::string> parameters) {
  WindowEngine* engine = WindowEngine::Current();
  return engine == nullptr ? 0 : engine->Start(std::move(procedure), stackSize, std::move(parameters));
}

}  // namespace mivo
