// The runtime lock: the one lock under which program code of every thread runs.
//
// It is re-entrant per thread (a nesting counter; the lock is given up only when the
// outermost holder lets go) and hands itself over first come, first served. A thread that
// waits for its next event gives it up completely (ReleaseAll) and takes it back at the
// same depth (Reacquire).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace mivo {

class RuntimeLock {
 public:
  void Acquire();
  void Release();
  int ReleaseAll();             // returns the depth that was held (0 when not held)
  void Reacquire(int depth);    // takes the lock back at that depth (nothing for 0)
  bool HeldByCurrentThread() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::thread::id owner_;
  int depth_ = 0;
  uint64_t nextTicket_ = 0;
  uint64_t serving_ = 0;
};

// Holds the lock for a scope.
class RuntimeLockGuard {
 public:
  explicit RuntimeLockGuard(RuntimeLock& lock) : lock_(lock) { lock_.Acquire(); }
  ~RuntimeLockGuard() { lock_.Release(); }
  RuntimeLockGuard(const RuntimeLockGuard&) = delete;
  RuntimeLockGuard& operator=(const RuntimeLockGuard&) = delete;

 private:
  RuntimeLock& lock_;
};

// Gives the lock up completely for a scope (while waiting) and takes it back afterwards.
class RuntimeLockRelease {
 public:
  explicit RuntimeLockRelease(RuntimeLock& lock) : lock_(lock), depth_(lock.ReleaseAll()) {}
  ~RuntimeLockRelease() { lock_.Reacquire(depth_); }
  RuntimeLockRelease(const RuntimeLockRelease&) = delete;
  RuntimeLockRelease& operator=(const RuntimeLockRelease&) = delete;

 private:
  RuntimeLock& lock_;
  int depth_;
};

}  // namespace mivo
