// The runtime lock: re-entrant, first come first served.
#include "runtime/window/runtime_lock.h"

namespace mivo {

void RuntimeLock::Acquire() {
  std::unique_lock<std::mutex> guard(mutex_);
  const auto me = std::this_thread::get_id();
  // The owner only deepens its nesting. Any other thread draws a ticket and waits until the lock
  // is free and its ticket is the one being served, which gives the first-come, first-served
  // order.
  if (depth_ > 0 && owner_ == me) {
    ++depth_;
    return;
  }
  const uint64_t ticket = nextTicket_++;
  released_.wait(guard, [&] { return depth_ == 0 && serving_ == ticket; });
  // Moving `serving_` on lets the next ticket through at the next release. That is why releases
  // call notify_all: each waiter checks only its own ticket.
  ++serving_;
  owner_ = me;
  depth_ = 1;
}

void RuntimeLock::Release() {
  std::lock_guard<std::mutex> guard(mutex_);
  // A release by a thread that does not hold the lock is ignored.
  if (depth_ == 0 || owner_ != std::this_thread::get_id()) return;
  if (--depth_ == 0) {
    owner_ = std::thread::id();
    released_.notify_all();
  }
}

int RuntimeLock::ReleaseAll() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (depth_ == 0 || owner_ != std::this_thread::get_id()) return 0;
  const int depth = depth_;
  depth_ = 0;
  owner_ = std::thread::id();
  released_.notify_all();
  return depth;
}

void RuntimeLock::Reacquire(int depth) {
  if (depth <= 0) return;
  Acquire();
  std::lock_guard<std::mutex> guard(mutex_);
  // Acquire sets the depth to 1, and this adds the rest: a depth of 3 becomes 1 + 2. In between,
  // `depth_` stays above 0, so other threads keep waiting.
  depth_ += depth - 1;
}

bool RuntimeLock::HeldByCurrentThread() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return depth_ > 0 && owner_ == std::this_thread::get_id();
}

}  // namespace mivo
