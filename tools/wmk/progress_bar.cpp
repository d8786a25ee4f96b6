// The progress bar: redrawn at most ten times a second, with a carriage return.
#include "tools/wmk/progress_bar.h"

#include <unistd.h>

#include <cstdio>

namespace wmk {

namespace {
constexpr int kBarWidth = 30;
}

// active_ is fixed here. When standard error is not a terminal, Update and Finish return at once
// and nothing is drawn.
ProgressBar::ProgressBar(std::string label, uint64_t total)
    : label_(std::move(label)), total_(total), active_(isatty(STDERR_FILENO) == 1) {}

ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::Update(uint64_t done) {
  if (!active_) return;
  done_ = done;
  const auto now = std::chrono::steady_clock::now();
  // The first draw is immediate, later ones at least 100 ms apart. done_ is stored even when
  // skipped, so the next draw shows the latest count.
  if (drawn_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
  lastDraw_ = now;
  Draw();
}

void ProgressBar::Draw() {
  std::string line = "\r" + label_ + " ";
  if (total_ != 0) {
    // The bar uses done clamped to total. Example: 7 of 20 fills 7*30/20 = 10 cells of 30 and
    // shows 35%.
    const uint64_t done = done_ > total_ ? total_ : done_;
    const int filled = static_cast<int>(done * kBarWidth / total_);
    line.push_back('[');
    line.append(static_cast<size_t>(filled), '#');
    line.append(static_cast<size_t>(kBarWidth - filled), '.');
    line.append("] ");
    line.append(std::to_string(done * 100 / total_)).append("% ");
  }
  // The count shows done_ unclamped, so work past the total is still visible.
  line.append(std::to_string(done_));
  if (total_ != 0) line.append("/").append(std::to_string(total_));
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  drawn_ = true;
}

void ProgressBar::Finish() {
  if (!active_ || !drawn_) return;
  // Carriage return, then the ANSI erase-to-end-of-line sequence. drawn_ false makes later calls,
  // such as the destructor's, do nothing.
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  drawn_ = false;
}

}  // namespace wmk
