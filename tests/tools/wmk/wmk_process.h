// Running the real wmk executable in tests: a temporary folder per test, the process with
// its arguments, environment, standard output, standard error and exit status.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace wmk_test {

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs wmk with `args`; `env` entries ("NAME=value") are added to a minimal environment.
Result RunWmk(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

// A fresh folder, removed at the end of the test.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  std::string Path(const std::string& name) const { return (root_ / name).string(); }

 private:
  std::filesystem::path root_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
std::string Fixture(const std::string& name);
// The last non-empty line of a text.
std::string LastLine(const std::string& text);

}  // namespace wmk_test
