// The window engine's public face: construction and the engine of the process, the clock,
// message boxes, input arriving from the display, and the program's free functions.
// The work itself is in engine_windows.cpp, engine_loop.cpp, engine_input.cpp and
// engine_threads.cpp (see engine_internal.h).
#include "runtime/window/engine_internal.h"

#include "runtime/window/key_codes.h"
#include "runtime/window/message_box.h"
#include "runtime/core/runtime_errors.h"

namespace mivo {

namespace engine_internal {
std::atomic<WindowEngine*> g_engine{nullptr};
thread_local int t_slot = -1;
}  // namespace engine_internal

int DefaultListNavigation(int32_t code, bool scroll) {
  // Scroll codes 0 to 7 map in order onto the scroll events; any other scroll code posts nothing.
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
  // A key is compared with its Shift bit and any bits outside CodeMask cleared, so Shift+Up
  // scrolls like Up, while Ctrl+PageUp, a code of its own, jumps to the top.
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

// With the virtual clock the time is virtualNow, read under queueMutex because AdvanceClock
// changes it under that mutex. Otherwise it is the steady clock's milliseconds since epoch divided
// by 10, with the remainder dropped: 1234 ms gives 123 hundredths.
int64_t WindowEngine::Impl::Now() const {
  if (options.virtualClock) {
    std::lock_guard<std::mutex> guard(queueMutex);
    return virtualNow;
  }
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now() - epoch)
             .count() /
         10;
}


// ---------------------------------------------------------------------------------------
WindowEngine::WindowEngine(DisplayBackend& backend) : WindowEngine(backend, Options{}) {}

WindowEngine::WindowEngine(DisplayBackend& backend, Options options)
    : impl_(std::make_unique<Impl>(*this, backend, options)) {
  // Only the first engine becomes Current: the exchange succeeds only while none is registered, so
  // a later engine leaves the first in place. Attach is given this engine as its InputSink once
  // impl_ exists.
  WindowEngine* expected = nullptr;
  g_engine.compare_exchange_strong(expected, this);
  backend.Attach(this);
}

WindowEngine::~WindowEngine() {
  // Slot 0 is skipped. Native handles are taken under queueMutex and hasNative is cleared, so no
  // thread is joined twice.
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
  // The runtime lock is given up completely while joining, because those threads run program code
  // under it and could not end while this thread held it. The saved depth restores the caller's
  // nested holds afterwards.
  const int depth = impl_->lock.ReleaseAll();
  for (pthread_t native : natives) pthread_join(native, nullptr);
  impl_->lock.Reacquire(depth);
  // Current is cleared only when it is this engine, so destroying an engine that never registered
  // leaves the first one in place.
  WindowEngine* expected = this;
  g_engine.compare_exchange_strong(expected, nullptr);
}

WindowEngine* WindowEngine::Current() { return g_engine.load(); }
RuntimeLock& WindowEngine::Lock() { return impl_->lock; }

int64_t WindowEngine::Now() const { return impl_->Now(); }
void WindowEngine::AdvanceClock(int64_t hundredths) {
  // The real clock ignores this, and so does a step of zero or less. Bumping clockGeneration and
  // notifying queueChanged wakes every waiter so it sees the new time.
  if (!impl_->options.virtualClock || hundredths <= 0) return;
  std::lock_guard<std::mutex> guard(impl_->queueMutex);
  impl_->virtualNow += hundredths;
  ++impl_->clockGeneration;
  impl_->queueChanged.notify_all();
}

int32_t WindowEngine::ShowMessageAndWait(MessageBoxRequest request) {
  // Each box gets a new id, and Push stores the answer under that id, so answers to different
  // boxes are kept apart. The owner is the caller's top window, or 0 without one.
  const uint64_t id = impl_->nextBoxId++;
  request.id = id;
  WindowState* top = impl_->CallerTop();
  request.owner = top == nullptr ? 0 : top->handle;
  // This copy is kept because request is moved into the backend, and its buttons are checked after
  // the answer comes.
  const MessageBoxRequest shown = request;
  const bool busy = impl_->busyDepth > 0;  // a box is answered with the normal cursor
  if (busy) impl_->backend.SetBusyCursor(false);
  impl_->backend.ShowMessage(std::move(request));
  int32_t answer = 0;
  {
    // The runtime lock is released for the wait so other runtime threads keep running. The
    // predicate makes wakeups meant for other waiters go back to waiting.
    RuntimeLockRelease unlocked(impl_->lock);
    std::unique_lock<std::mutex> guard(impl_->queueMutex);
    impl_->queueChanged.wait(guard, [&] { return impl_->answers.count(id) != 0; });
    answer = impl_->answers[id];
    impl_->answers.erase(id);
  }
  if (busy) impl_->backend.SetBusyCursor(true);
  bool known = false;
  // An answer that matches no button's value, as when the box was closed some other way, becomes
  // ClosedBoxResult of the request as shown.
  for (const auto& b : shown.buttons) known = known || b.value == answer;
  return known ? answer : ClosedBoxResult(shown);
}
bool WindowEngine::NewerLook() const { return impl_->options.newerLook; }
void WindowEngine::Beep() { impl_->backend.Beep(); }

// ---------------------------------------------------------------------------------------
namespace {
// Only AcceptNext raises AcceptNeedsWindow without an engine. The other free functions below
// return 0 or do nothing.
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
// Without an engine no thread is started and 0 is returned, the same result as a START that starts
// none.
int START(ThreadProcedure procedure, int32_t stackSize, std::vector<std::string> parameters) {
  WindowEngine* engine = WindowEngine::Current();
  return engine == nullptr ? 0 : engine->Start(std::move(procedure), stackSize, std::move(parameters));
}


}  // namespace mivo
