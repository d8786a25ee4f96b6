// Running the real wmk executable in tests: the process with its arguments, environment,
// standard output, standard error and exit status; temporary folders and whole files.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/file_text.h"
#include "tests/support/temp_folder.h"

namespace wmk_test {

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs wmk with `args`; `env` entries ("NAME=value") are added to a minimal environment.
Result RunWmk(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

// Starts wmk with `args` without waiting (standard output and error to `outputPath`, or
// discarded when it is empty); the caller waits for the process or kills it.
pid_t StartWmk(const std::vector<std::string>& args, const std::string& outputPath = {});
// Waits for a started process: its exit status, or -1 when a signal ended it.
int WaitWmk(pid_t pid);

// A fresh folder per test (dir.File(name) inside it) and whole files as text.
using mivo::testing::ReadAll;
using mivo::testing::TempFolder;
using mivo::testing::WriteText;

std::string Fixture(const std::string& name);
// The last non-empty line of a text.
std::string LastLine(const std::string& text);

}  // namespace wmk_test
