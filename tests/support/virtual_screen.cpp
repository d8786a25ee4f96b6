// The virtual X server of the desktop tests: started with -displayfd so that it chooses a
// free display itself, stopped with the object.
#include "tests/support/virtual_screen.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace mivo::testing {

namespace {
constexpr int kStartTimeoutMs = 10000;
}  // namespace

// Splits PATH on ':' and skips empty entries, using /usr/bin when PATH is unset. Returns true as
// soon as one directory holds an executable Xvfb.
bool VirtualScreen::Installed() {
  const char* path = std::getenv("PATH");
  const std::string dirs = path == nullptr ? "/usr/bin" : path;
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && access((dir + "/Xvfb").c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

bool VirtualScreen::Start() {
  int fds[2];
  if (pipe(fds) != 0) return false;
  pid_ = fork();
  // The child passes the number of the pipe's write end through -displayfd. If the exec fails, the
  // child exits with 127, the pipe closes, and the parent reads no display number.
  if (pid_ == 0) {
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
           "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    return false;
  }
  std::string number;
  pollfd wait{fds[0], POLLIN, 0};
  char c = 0;
  while (poll(&wait, 1, kStartTimeoutMs) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) return false;
  display_ = ":" + number;
  setenv("DISPLAY", display_.c_str(), 1);
  return true;
}

// Only a server that was actually forked is stopped and then reaped.
VirtualScreen::~VirtualScreen() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

}  // namespace mivo::testing
