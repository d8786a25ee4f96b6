// The window engine: the person's input (keys, clicks, typed text, list rows, scrolls, menu
// choices, window changes) turned into events on the window's own thread.
#include "runtime/window/engine_internal.h"

#include <cstdlib>

#include "runtime/window/key_codes.h"

namespace mivo {

// True when any slot holds the key. Slot numbers play no part, so the same key in two slots acts
// once.
bool WindowEngine::Impl::Alerted(const std::map<int, int32_t>& alerts, int32_t key) {
  for (const auto& [slot, code] : alerts) {
    if (code == key) return true;
  }
  return false;
}

// An alerted key becomes AlertKey for the control (control alerts) or the window.
bool WindowEngine::Impl::TakeAlert(WindowState* w, ControlState* c, int32_t key) {
  // A control's alert comes before the window's: a key alerted on both posts AlertKey only for the
  // control.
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

void WindowEngine::Impl::AcceptIfModified(WindowState* w, ControlState* c) {
  // Only input controls with unaccepted edits post Accepted. The flag is cleared first, so a
  // second call for the same edit posts nothing.
  if (c != nullptr && IsInputKind(c->spec.kind) && c->modified) {
    c->modified = false;
    PostTo(w, event::Accepted, c->spec.number, false);
  }
}

// The person moves the focus to `control`: a changed input control it leaves is accepted,
// keys from now on act on `control`, and the program gets Selected for it. `show` moves the
// screen's focus too (for moves the display does not make itself).
void WindowEngine::Impl::MoveInputFocus(WindowState* w, int control, bool show) {
  // The control being left is accepted before inputFocus moves, so its Accepted is posted ahead of
  // whatever SelectControl posts for the new control.
  AcceptIfModified(w, FindControl(w, w->inputFocus));
  w->inputFocus = control;
  if (show && w->alive) backend.SetFocus(w->handle, control);
  SelectControl(w, control);
}

int WindowEngine::Impl::NextFocusable(WindowState* w, int from, bool backwards) {
  // The tab order holds the positive-numbered controls that are enabled, visible, focusable and
  // not Skip, in the map's order. From a control outside it, Tab gives the first and Shift+Tab the
  // last. Otherwise the step wraps: with order 2, 5, 9, Tab from 9 gives 2 and Shift+Tab from 2
  // gives 9. The result is 0 when nothing can take focus.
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

// The row is clamped to 1..rows. Arrows step by 1, and PageUp and PageDown step by 10, or with
// Ctrl jump to an end. From row 20 of 25, PageDown gives 25; from row 0, Up and Down both give 1.
// An empty list and other keys do nothing, and an unchanged row posts nothing.
void WindowEngine::Impl::MoveListHighlight(WindowState* w, ControlState* c, int32_t key) {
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
void WindowEngine::Impl::HandleKey(WindowState* w, int32_t key) {
  ControlState* focus = FindControl(w, w->inputFocus);
  // Alerts are checked first, so an alerted Tab, Enter or Escape never moves focus or accepts
  // anything.
  if (TakeAlert(w, focus, key)) return;
  // Alt is stripped only for Tab, so Alt+Tab acts as Tab; Enter and Escape below must match
  // exactly.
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
  // Enter on a button accepts that button, or does nothing if it is disabled. Elsewhere Enter
  // accepts the current edit, then the first enabled Default button, so the edit's Accepted comes
  // first.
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
    AcceptIfModified(w, focus);  // what the person typed is not lost by closing
    PostTo(w, event::CloseWindow, 0, false);
    return;
  }
  // An Immediate list turns the key into a navigation event posted with front set. Other lists
  // move their own highlight. Other keys on other controls post nothing here.
  if (focus != nullptr && focus->spec.kind == ControlKind::List) {
    if (focus->spec.attributes & control_attr::Immediate) {
      if (const int code = listNavigation(key, false)) PostTo(w, code, focus->spec.number, true);
    } else {
      MoveListHighlight(w, focus, key);
    }
  }
}

void WindowEngine::Impl::HandleInput(const InputMessage& in) {
  WindowState* w = Find(in.window);
  // Input for an unknown window, or one no longer alive, is dropped. The key and its state are
  // recorded in the slot of the thread that owns the window.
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
      // An alerted click, a click off every control or a click on a disabled control stops here. A
      // left click accepts a button, and a double left click accepts a list. A click on another
      // focusable control moves the input focus.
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
      // Disabled and read-only controls ignore edits. The new text is marked modified, so it is
      // accepted when the focus leaves, or on Enter, Escape or a close request.
      if (c != nullptr && c->enabled && !(c->spec.attributes & control_attr::ReadOnly)) {
        c->text = in.text;
        c->modified = true;
        // A spin box reports each new value as it is stepped or typed.
        if (c->spec.kind == ControlKind::Spin) PostTo(w, event::NewSelection, in.control, false);
      }
      break;
    case InputKind::RowChosen: {
      if (c == nullptr || !c->enabled) break;
      if (c->spec.kind == ControlKind::DropList || c->spec.kind == ControlKind::Combo) {
        // A drop list's value is the text of the row chosen (its first column).
        if (in.value < 1 || in.value > static_cast<int32_t>(c->rows.size())) break;
        if (c->spec.attributes & control_attr::ReadOnly) break;
        const std::string& row = c->rows[static_cast<size_t>(in.value - 1)];
        c->text = row.substr(0, row.find('\t'));
        c->modified = true;
        if (in.value != c->selectedRow) {
          c->selectedRow = in.value;
          PostTo(w, event::NewSelection, in.control, false);
        }
        break;
      }
      if (c->spec.kind != ControlKind::List) break;
      // The input control the person leaves for the list is accepted before the list
      // reports its new row; Selected for the list follows.
      const bool entering = w->inputFocus != in.control;
      // inputFocus is set directly rather than through MoveInputFocus, which would run
      // SelectControl before NewSelection. An out-of-range row still makes the list the input
      // focus.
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
      // Codes 4 and 5, which DefaultListNavigation maps to ScrollDrag and ScrollTrack, carry a
      // thumb position clamped to 0..100: 130 becomes 100. A non-Immediate list only records the
      // thumb.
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
      // The shown size is always recorded. The placement's size changes only while the window is
      // not maximised, so a maximised size never replaces it.
      w->shownWidth = in.x;
      w->shownHeight = in.y;
      if (!w->placement.maximized) {
        w->placement.rect.width = in.x;
        w->placement.rect.height = in.y;
      }
      PostTo(w, event::Sized, 0, false);
      break;
    case InputKind::Moved:
      if (!w->placement.maximized) {
        w->placement.rect.x = in.x;
        w->placement.rect.y = in.y;
      }
      PostTo(w, event::Moved, 0, false);
      break;
    case InputKind::Maximized:
      w->placement.maximized = true;
      w->placement.iconized = false;
      PostTo(w, event::Maximized, 0, false);
      break;
    case InputKind::Iconized:
      // Iconizing leaves the maximized flag as it was.
      w->placement.iconized = true;
      PostTo(w, event::Iconized, 0, false);
      break;
    case InputKind::Restored:
      w->placement.maximized = false;
      w->placement.iconized = false;
      PostTo(w, event::Restored, 0, false);
      break;
    case InputKind::ToolboxPressed:
      // The toolbox was built by the program: its buttons post what their entries post.
      if (in.value > 0 && (c == nullptr || c->enabled)) PostTo(w, in.value, in.control, false);
      break;
    case InputKind::TabChosen:
      // NewSelection is posted only when the sheet's selected tab really changes.
      if (c == nullptr || c->spec.kind != ControlKind::Sheet || w->selectedTabs[in.control] == in.value) {
        break;
      }
      w->selectedTabs[in.control] = in.value;
      PostTo(w, event::NewSelection, in.control, false);
      break;
    case InputKind::ColumnsResized: {
      if (c == nullptr || c->spec.kind != ControlKind::List) break;
      std::vector<int32_t> widths;
      size_t start = 0;
      // The widths are parsed with atoi from comma-separated text: "40,,120" gives 40, 0 and 120,
      // and "40," gives 40 and 0. Empty text gives no widths, meaning the designed ones. Unchanged
      // widths post nothing.
      while (start <= in.text.size() && !in.text.empty()) {
        const size_t comma = in.text.find(',', start);
        widths.push_back(std::atoi(in.text.substr(start, comma - start).c_str()));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      if (widths == c->columnWidths) break;
      c->columnWidths = std::move(widths);
      PostTo(w, event::ColumnResize, in.control, false);
      break;
    }
    case InputKind::CloseRequested:
      // As with Escape, a close request accepts the pending edit first, so it is not lost.
      AcceptIfModified(w, FindControl(w, w->inputFocus));
      PostTo(w, event::CloseWindow, 0, false);
      break;
    case InputKind::Activated:
      // Records the slot of the thread whose window the person activated; nothing is posted.
      activeSlot = w->slot;
      break;
    case InputKind::MessageAnswered:
    case InputKind::PopupAnswered:
      break;  // answers are kept by Push
  }
}

// ---------------------------------------------------------------------------------------
void WindowEngine::Push(InputMessage message) {
  // Runs on any thread under queueMutex only. Message and popup answers are stored by box id, and
  // every waiter is woken, ShowMessageAndWait among them. Other input goes to the inbox of the
  // slot its window is routed to, to be handled on that thread. Input for a window without a route
  // is dropped.
  std::lock_guard<std::mutex> guard(impl_->queueMutex);
  if (message.kind == InputKind::MessageAnswered || message.kind == InputKind::PopupAnswered) {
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

}  // namespace mivo
