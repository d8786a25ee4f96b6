// A second station for sharing tests: a child process that runs a body of its own and talks
// to the test through two pipes (numbers reported up, "go" signals sent down).
#pragma once

#include <sys/types.h>

#include <functional>

namespace mivo::testing {

class Station {
 public:
  // Forks; the child runs `body` and ends.
  explicit Station(const std::function<void(Station&)>& body);
  // Closes the pipes and waits for the child.
  ~Station();
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  // In the child: sends `value` to the test.
  void Report(int value);
  // In the child: waits for Go().
  void AwaitGo();
  // In the test: the next reported value (-999 when the child ended without one).
  int Receive();
  // In the test: lets the child go on.
  void Go();

 private:
  pid_t pid_ = -1;
  int toChild_[2];
  int toParent_[2];
};

}  // namespace mivo::testing
