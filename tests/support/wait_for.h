// Waiting in tests for what another thread brings about: a bounded poll.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace mivo::testing {

// Polls `done` until it holds (true) or `seconds` have passed (false).
inline bool WaitFor(const std::function<bool()>& done, int seconds = 5) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace mivo::testing
