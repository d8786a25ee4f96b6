// An X server of the test's own for tests of the desktop display: Xvfb on the first free
// display, which it reports through a pipe. The tests that need it skip themselves when Xvfb
// is not installed.
#pragma once

#include <sys/types.h>

#include <string>

namespace mivo::testing {

class VirtualScreen {
 public:
  VirtualScreen() = default;
  ~VirtualScreen();
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;

  // Whether an Xvfb program is on the PATH.
  static bool Installed();

  // Starts the server (1280x1024, 24 bits) and points DISPLAY at it; false when it did not
  // come up within ten seconds.
  bool Start();

  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace mivo::testing
