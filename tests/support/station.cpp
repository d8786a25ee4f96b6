// The child-process station.
#include "tests/support/station.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace mivo::testing {

// Both pipes are made before the fork so the parent and child share them, and each side then
// closes the ends it does not use. The child leaves through _exit after body, so it never returns
// into the test's code.
Station::Station(const std::function<void(Station&)>& body) {
  if (pipe(toChild_) != 0 || pipe(toParent_) != 0) std::abort();
  pid_ = fork();
  if (pid_ == 0) {
    close(toChild_[1]);
    close(toParent_[0]);
    body(*this);
    _exit(0);
  }
  close(toChild_[0]);
  close(toParent_[1]);
}

// Closing the parent's write end makes a child blocked in AwaitGo read end of file and go on, so
// waitpid does not wait forever on it.
Station::~Station() {
  close(toChild_[1]);
  close(toParent_[0]);
  int status = 0;
  waitpid(pid_, &status, 0);
}

void Station::Report(int value) { (void)!write(toParent_[1], &value, sizeof value); }

void Station::AwaitGo() {
  int v;
  (void)!read(toChild_[0], &v, sizeof v);
}

int Station::Receive() {
  int v = -999;
  (void)!read(toParent_[0], &v, sizeof v);
  return v;
}

void Station::Go() {
  int v = 1;
  (void)!write(toChild_[1], &v, sizeof v);
}

}  // namespace mivo::testing
