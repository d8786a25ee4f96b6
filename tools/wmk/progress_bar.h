// A progress bar on standard error for long work, drawn only when standard error is a
// terminal; otherwise it writes nothing at all.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace wmk {

class ProgressBar {
 public:
  // `total` 0: the amount of work is unknown (a counter is shown instead of a bar).
  ProgressBar(std::string label, uint64_t total);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void Update(uint64_t done);
  // Clears the bar's line.
  void Finish();

 private:
  void Draw();

  std::string label_;
  uint64_t total_;
  uint64_t done_ = 0;
  bool active_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace wmk
