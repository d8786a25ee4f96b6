// The window engine: the event step (pending events, accept-all, closing), the outcome of
// an event, timers, the wait for the next message, and the ACCEPT loop.
#include "runtime/window/engine_internal.h"

#include "runtime/window/key_codes.h"
#include "runtime/core/runtime_errors.h"

namespace mivo {

// Returns the lowest-numbered control above `after` that is marked for completion, enabled and
// visible, or null when there is none. The map iterates in ascending number, so calling again with
// the number just returned walks the marked controls once each, in order. With `after` at 0, menu
// items are never reached, because their numbers are negative.
ControlState* WindowEngine::Impl::NextMarked(WindowState* w, int after) {
  for (auto& [number, c] : w->controls) {
    if (number > after && c.completionMarked && c.enabled && c.visible) return &c;
  }
  return nullptr;
}

// A control passes when its completion check, if set, returns true and, if it is Required, its
// text holds a character other than a space. For example, "   " and "" fail, while "  a" passes.
bool WindowEngine::Impl::CompletionHolds(const ControlState& c) {
  if (c.completionCheck && !c.completionCheck()) return false;
  if (c.spec.attributes & control_attr::Required) {
    return c.text.find_first_not_of(' ') != std::string::npos;
  }
  return true;
}

// When the event about to become current belongs to a different thread than the last one, the
// previous thread's top window gets Suspend and this window gets Resume. The `suspended` flags
// make each of these post at most once per switch. Suspend and Resume events themselves are passed
// over, so they neither start a switch nor move `lastEventSlot`.
void WindowEngine::Impl::NoteThreadSwitch(WindowState* w, int code) {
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

WindowEngine::Impl::StepResult WindowEngine::Impl::EventStep(WindowState* w) {
  // When the active thread has changed since the last step, the old thread's top window gets
  // LoseFocus and the new one gets GainFocus. This only happens when both threads are known;
  // PostTo ignores a thread that has no top window.
  if (activeSlot != lastStepActiveSlot) {
    const int previous = lastStepActiveSlot;
    lastStepActiveSlot = activeSlot;
    if (previous >= 0 && activeSlot >= 0) {
      PostTo(Top(previous), event::LoseFocus, 0, false);
      PostTo(Top(activeSlot), event::GainFocus, 0, false);
    }
  }
  // Pending events are always taken before accept-all moves on to its next marked control.
  while (!w->pending.empty() || w->acceptAll) {
    EventRecord record;
    if (!w->pending.empty()) {
      record = w->pending.front();
      w->pending.pop_front();
    } else {
      ControlState* next = NextMarked(w, w->acceptAllLast);
      // Accept-all has run past the last marked control. For a shown window, Completed arrives
      // through the inbox, so the loop ends and returns None. For a window that isn't shown,
      // Completed lands in `pending` and the `continue` picks it up straight away.
      if (next == nullptr) {
        w->acceptAll = false;
        PostTo(w, event::Completed, 0, false);
        continue;
      }
      w->acceptAllLast = next->spec.number;
      // A failing control stops accept-all and starts moving the focus to it. The step then ends
      // without a current event, and the Selected posted by SelectControl comes later.
      if (!CompletionHolds(*next)) {
        w->acceptAll = false;
        SelectControl(w, next->spec.number);
        break;
      }
      record = MakeRecord(w, event::Accepted, next->spec.number);
    }
    const int code = record.Code();
    // A Selected event for a control other than the one the focus is moving to has been overtaken
    // by a later selection, so it is dropped without becoming current.
    if (code == event::Selected && record.control != w->selecting) continue;
    NoteThreadSwitch(w, code);
    w->current = record;
    w->hasCurrent = true;
    RunHandlers(w, code);
    return StepResult::Ready;
  }
  // Closing state 2 with no children destroys the window. With children, the frame drops to state
  // 1 and sends CloseDown to the first child that is shown and not closing, remembering it in
  // `waitingChild`. That child's Complete or Destroy later sets the frame back to 2 (go on
  // closing) or 0 (cancelled) and wakes the frame.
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
void WindowEngine::Impl::Complete(WindowState* w, int resume) {
  // The record is copied and `hasCurrent` cleared before acting, so events posted from here take
  // their fields from the slot and window rather than from the finished event.
  const EventRecord record = w->current;
  w->hasCurrent = false;
  switch (record.Code()) {
    case event::CloseWindow:
      if (resume == 0) w->closing = 2;
      break;
    // A child answering CloseDown with 0 closes itself and sets its waiting frame back to closing
    // state 2; the frame is woken so its next step looks for the next child. Answering 1 cancels
    // the frame's close, with a beep.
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
    // Ending the loop here is what lets AcceptNext remove a window whose display creation failed,
    // since Open set `closeAfterLoop` for it.
    case event::OpenFailed:
      w->loopEnded = true;
      break;
    case event::Selected:
      // Only the move still in progress counts. With 0 the program accepts it, and both focus
      // fields and the screen focus follow the control.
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
  // A resume of -1 ends the loop after any event, in addition to that event's own outcome above.
  if (resume == -1) w->loopEnded = true;
}

// Queued event records join the named window's `pending` list only while that window exists and is
// shown; any other record is dropped. BringToTop acts on the calling thread's top window. Wake and
// ThreadStart carry nothing here: their arrival only ends a wait.
void WindowEngine::Impl::Dispatch(const QueuedMessage& message) {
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
int64_t WindowEngine::Impl::RunTimers(int slot) {
  // Times are in hundredths of a second. For example, with timer 50, nextTimer 1000 and now 1030,
  // one Timer event is posted and nextTimer becomes 1080. Missed periods are not made up, because
  // the next due time counts from now. The result is INT64_MAX when no window of the thread runs a
  // timer, which NextMessage treats as no time limit.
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
bool WindowEngine::Impl::NextMessage(int slot, int64_t deadline, QueuedMessage* out) {
  // The runtime lock is given up for the whole wait, so other threads can run. The clock
  // generation is read under the queue mutex, so a clock change made after this point ends the
  // wait.
  RuntimeLockRelease unlocked(lock);
  std::unique_lock<std::mutex> guard(queueMutex);
  auto& inbox = slots[slot].inbox;
  const uint64_t generation = clockGeneration;
  // The clock may have moved between giving up the runtime lock and getting here.
  auto ready = [&] {
    return !inbox.empty() || clockGeneration != generation ||
           (options.virtualClock && virtualNow >= deadline);
  };
  // With the real clock, the deadline in hundredths becomes milliseconds after `epoch`; for
  // example, 250 means 2500 ms. With the virtual clock, the wait lasts until a message arrives,
  // the generation changes or `virtualNow` reaches the deadline.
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

// Takes a queued message without waiting, and keeps the runtime lock throughout.
bool WindowEngine::Impl::TakeQueued(int slot, QueuedMessage* out) {
  std::lock_guard<std::mutex> guard(queueMutex);
  auto& inbox = slots[slot].inbox;
  if (inbox.empty()) return false;
  *out = std::move(inbox.front());
  inbox.pop_front();
  return true;
}

// One turn of ACCEPT. It first finishes the previous event with `resume`, then loops in this
// order: an event step, a queued message, the timers, another look at the queue, the idle work,
// and finally a blocking wait. It returns true with an event current, or false when the loop or
// the window has ended.
bool WindowEngine::Impl::AcceptNext(int resume) {
  const int slot = CurrentSlot();
  WindowState* w = slot < 0 ? nullptr : Top(slot);
  if (w == nullptr) RaiseRuntimeError(runtime_error::AcceptNeedsWindow);
  const WindowHandle handle = w->handle;
  if (w->hasCurrent) Complete(w, resume);
  while (true) {
    // The window is looked up again on each pass, because Dispatch, Complete, handlers and idle
    // work can all destroy it.
    w = Find(handle);
    if (w == nullptr) return false;
    // A window whose shown window has gone, for instance an MDI child whose frame was destroyed,
    // is removed here. A window whose opening failed is kept until its OpenFailed event ends the
    // loop.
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
    // Idle work runs only when nothing was queued, even after the timers ran. It runs from a copy,
    // so the work can replace the window's idle function or remove the window without destroying
    // the function that is running.
    if (WindowState* idle = Find(handle); idle != nullptr && idle->idle) {
      auto work = idle->idle;
      work();
      if (TakeQueued(slot, &message)) {
        Dispatch(message);
        continue;
      }
    }
    // A false return (the clock ended the wait) simply loops again, so RunTimers sees the new
    // time.
    if (NextMessage(slot, next, &message)) Dispatch(message);
  }
}

// ---------------------------------------------------------------------------------------
bool WindowEngine::AcceptNext(int resume) { return impl_->AcceptNext(resume); }
int WindowEngine::CurrentEvent() const {
  WindowState* w = impl_->CallerTop();
  return w != nullptr && w->hasCurrent ? w->current.Code() : 0;
}
int WindowEngine::CurrentField() const {
  WindowState* w = impl_->CallerTop();
  return w != nullptr && w->hasCurrent ? w->current.control : 0;
}
// Uses the current event's key when there is one; otherwise the thread's last key. Either way only
// the bits in `key::CodeMask` are returned.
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
  // Thread 0 means the calling thread; other numbers are 1-based, so thread 3 is slot 2. Numbers
  // out of range, and threads with no top window, post nothing.
  const int slot = thread == 0 ? t_slot : thread - 1;
  if (slot < 0 || slot >= MaxThreads) return;
  impl_->PostTo(impl_->Top(slot), code, control, front);
}
void WindowEngine::Select(int control) {
  WindowState* w = impl_->CallerTop();
  if (w == nullptr) return;
  // Control 0 starts accept-all from the lowest marked control, and the wake ends the loop's wait
  // so EventStep runs. Any other control cancels accept-all and starts a focus move.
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

// The handlers registered for the event run before the program gets it.
void WindowEngine::Impl::RunHandlers(WindowState* w, int code) {
  // The due handlers are copied first, so a handler that registers or unregisters while running
  // does not disturb this iteration.
  std::vector<std::function<void()>> due;
  for (const EventHandler& handler : w->handlers) {
    if (handler.code == code) due.push_back(handler.run);
  }
  for (const auto& run : due) run();
}

void WindowEngine::Register(int code, const void* owner, std::function<void()> handler) {
  if (WindowState* w = impl_->CallerTop()) w->handlers.push_back({code, owner, std::move(handler)});
}
// Removes every handler registered with `owner`, but only on the calling thread's top window.
void WindowEngine::Unregister(const void* owner) {
  WindowState* w = impl_->CallerTop();
  if (w == nullptr) return;
  auto& list = w->handlers;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const EventHandler& h) { return h.owner == owner; }),
             list.end());
}

}  // namespace mivo
