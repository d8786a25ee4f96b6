// Running the wmk executable as a child process.
#include "wmk_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string_view>

namespace wmk_test {

namespace {

// In the child: runs wmk with `args` and the minimal environment (never returns).
[[noreturn]] void ExecWmk(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  // The executable path goes first as argv[0], because execve does no PATH search; the caller's
  // arguments follow it.
  std::vector<std::string> all = {WMK_EXECUTABLE};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of `all`, so `all` must outlive execve; data() gives the
  // non-const char* that execve takes.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = env;
  // The child sees only the caller's `env` entries, a fixed PATH and, when this process has them,
  // ASAN_OPTIONS, UBSAN_OPTIONS and HOME.
  environment.push_back("PATH=/usr/bin:/bin");
  // The sanitizers of the test build report through their own variables.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "HOME"}) {
    if (const char* value = getenv(name)) environment.push_back(std::string(name) + "=" + value);
  }
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  execve(argv[0], argv.data(), envp.data());
  // Reached only when execve fails; RunWmk and WaitWmk then report status 127.
  _exit(127);
}

}  // namespace

Result RunWmk(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  // mkstemp fills in the XXXXXX in place, so the names are writable arrays; output goes to files,
  // not pipes, so the child never blocks on a full pipe while the parent waits.
  char outName[] = "/tmp/wmk-out-XXXXXX";
  char errName[] = "/tmp/wmk-err-XXXXXX";
  const int outFd = mkstemp(outName);
  const int errFd = mkstemp(errName);
  if (outFd < 0 || errFd < 0) throw std::runtime_error("mkstemp failed");
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(outFd, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    // Standard input is /dev/null, so wmk never waits for typed input.
    const int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, STDIN_FILENO);
    ExecWmk(args, env);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(outFd);
  close(errFd);
  Result result;
  // A run ended by a signal gives -1; only a normal exit gives its exit code.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadAll(outName);
  result.err = ReadAll(errName);
  unlink(outName);
  unlink(errName);
  return result;
}

pid_t StartWmk(const std::vector<std::string>& args, const std::string& outputPath) {
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Standard output and standard error share one file, truncated at each start.
    const int out = outputPath.empty() ? open("/dev/null", O_WRONLY)
                                       : open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    const int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, STDIN_FILENO);
    ExecWmk(args, {});
  }
  return pid;
}

int WaitWmk(pid_t pid) {
  int status = 0;
  // -1 also when waitpid fails; the kill campaign counts a -1 as a kill.
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Fixture(const std::string& name) { return std::string(WMK_FIXTURES) + "/" + name; }

std::string LastLine(const std::string& text) {
  std::string_view t = text;
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.remove_suffix(1);
  const size_t nl = t.rfind('\n');
  return std::string(nl == std::string_view::npos ? t : t.substr(nl + 1));
}

}  // namespace wmk_test
