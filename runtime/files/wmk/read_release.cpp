// The thread that lets kept reader slots go.
#include "runtime/files/wmk/read_release.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "runtime/files/wmk/physical_file.h"

namespace mivo::wmk {

namespace {

struct Releaser {
  std::mutex mutex;
  std::condition_variable wake;
  std::set<PhysicalFile*> files;
  bool running = false;
  // Set by the thread once it runs its own code. Until then the thread library (and a memory
  // checker's) may still be allocating on its behalf, so its creator keeps the mutex: a fork()
  // meanwhile would leave the child an allocator lock that no thread of the child can release.
  std::atomic<bool> started{false};
};

// Never destroyed: the thread may still wait on it while the program exits. A child process
// gets a fresh one (the parent's thread does not exist there, and its mutex may be taken).
std::atomic<Releaser*> g_releaser{new Releaser};
std::atomic<uint64_t> g_forkGeneration{0};

void LockForFork() { g_releaser.load()->mutex.lock(); }
void UnlockAfterFork() { g_releaser.load()->mutex.unlock(); }
void FreshInChild() {
  g_releaser.store(new Releaser);  // the parent's stays behind, taken
  g_forkGeneration.fetch_add(1);
}
const bool g_forkHandlers = (pthread_atfork(&LockForFork, &UnlockAfterFork, &FreshInChild), true);

void Run(Releaser* r) {
  r->started.store(true);
  std::unique_lock<std::mutex> lock(r->mutex);
  for (;;) {
    if (r->files.empty()) {
      r->wake.wait(lock);
      continue;
    }
    r->wake.wait_for(lock, kKeptReadIdle);
    const auto now = std::chrono::steady_clock::now();
    for (auto it = r->files.begin(); it != r->files.end();) {
      it = (*it)->ReleaseIdleRead(now) ? r->files.erase(it) : std::next(it);
    }
  }
}

}  // namespace

void NoteKeptRead(PhysicalFile* file) {
  (void)g_forkHandlers;
  Releaser* r = g_releaser.load();
  std::lock_guard<std::mutex> guard(r->mutex);
  if (!r->files.insert(file).second) return;
  if (!r->running) {
    r->running = true;
    std::thread(Run, r).detach();
    // Holding the mutex keeps fork() out (its prepare handler takes the mutex) until the new
    // thread's start-up is over.
    while (!r->started.load()) std::this_thread::yield();
  }
  r->wake.notify_one();
}

void ForgetKeptRead(PhysicalFile* file) {
  Releaser* r = g_releaser.load();
  std::lock_guard<std::mutex> guard(r->mutex);
  r->files.erase(file);
}

uint64_t ForkGeneration() { return g_forkGeneration.load(std::memory_order_relaxed); }

}  // namespace mivo::wmk
