// The window engine: thread slots, the program's first thread, START and the end of a thread.
#include "runtime/window/engine_internal.h"

#include "runtime/core/runtime_errors.h"
#include "runtime/core/runtime_thread.h"

namespace mivo {

// The thread reads `impl` and `slot` and then releases the semaphore at once, because the context
// lives on Start's stack and is gone once Start returns. It then waits for ThreadStart, which
// Start enqueues only after it has recorded the native handle. All ThreadStart messages are
// removed, while other messages keep their order.
void* WindowEngine::Impl::ThreadMain(void* argument) {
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
  // The procedure runs holding the runtime lock, with the procedure and parameters moved out of
  // the slot.
  impl->lock.Acquire();
  ThreadProcedure procedure = std::move(impl->slots[slot].procedure);
  std::vector<std::string> parameters = std::move(impl->slots[slot].parameters);
  try {
    // Only ProgramTerminated is caught here; other exceptions leave ThreadMain without ending the
    // slot.
    procedure(parameters);
  } catch (const ProgramTerminated&) {
    // A termination handler that returned: the thread ends here.
  }
  impl->EndThread(slot);
  return nullptr;
}

// Windows are destroyed from a copy of the list, because Destroy erases from it. The active and
// last-event slots are cleared so the next event step posts no focus or suspend events to this
// thread. `hasNative` stays set, so the next Start in this slot joins this thread.
void WindowEngine::Impl::EndThread(int slot) {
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
  // Waking all waiters lets WaitForThreads and anyone else watching the slots see it free.
  queueChanged.notify_all();
}

// Discard ignores the request and Inline runs the procedure on the caller's own thread; both
// return 0. Slot 0 is the main thread's, so the search starts at 1. The result is the 1-based
// thread number, or 0 when every slot is taken or creation fails.
int WindowEngine::Impl::Start(ThreadProcedure procedure, int32_t stackSize, std::vector<std::string> parameters) {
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
  // The slot's previous occupant is joined outside the queue mutex before its fields are reused.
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
  // The native stack is at least `kNativeStackFloor` and is rounded up to a multiple of 64 KiB.
  // For example, 9,000,000 becomes 9,043,968, which is 138 × 65536.
  size_t nativeStack = std::max<size_t>(static_cast<size_t>(stackSize), kNativeStackFloor);
  nativeStack = (nativeStack + 65535) & ~size_t{65535};
  pthread_attr_setstacksize(&attributes, nativeStack);
  pthread_t native{};
  const int failed = pthread_create(&native, &attributes, &ThreadMain, &context);
  pthread_attr_destroy(&attributes);
  // When creation fails, the slot is handed back as free and ended, so a later Start can take it.
  if (failed != 0) {
    s.procedure = nullptr;
    s.parameters.clear();
    std::lock_guard<std::mutex> guard(queueMutex);
    s.used = false;
    s.ended = true;
    return 0;
  }
  // Waits until the new thread has read the context, which lives on this stack frame.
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

// ---------------------------------------------------------------------------------------
WindowEngine::MainThread::MainThread(WindowEngine& engine) : engine_(engine) {
  {
    // Claims slot 0 for the constructing thread and takes the runtime lock. The destructor ends
    // the slot as EndThread does: it destroys the thread's windows and gives up the lock.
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
// Takes a 1-based thread number and returns the stack size last stored for that slot by Start, or
// 0 when the number is out of range.
int32_t WindowEngine::ThreadStackSize(int thread) const {
  if (thread <= 0 || thread > MaxThreads) return 0;
  return impl_->slots[thread - 1].stackSize;
}
// Counts only the threads started with Start; slot 0 is left out.
int WindowEngine::RunningThreads() const {
  std::lock_guard<std::mutex> guard(impl_->queueMutex);
  int count = 0;
  for (int i = 1; i < MaxThreads; ++i) count += impl_->slots[i].used ? 1 : 0;
  return count;
}
// Gives up the runtime lock and sleeps until EndThread has freed every started thread's slot.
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

}  // namespace mivo
