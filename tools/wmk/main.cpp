// wmk: the command-line tool for WMK record files. Parses the command line, shows help and
// runs the command; the exit status is 0 when done, 1 on an error of the file or its data,
// 2 on a usage error.
#include <iostream>
#include <string>
#include <vector>

#include "tools/wmk/command_line.h"
#include "tools/wmk/commands.h"
#include "tools/wmk/usage.h"

namespace wmk {

int UsageError(const CommandLine& line, const std::string& message) {
  std::cerr << "wmk: " << message << "\n" << CommandUsage(line.command);
  return kExitUsage;
}

namespace {

int Run(const std::vector<std::string>& args) {
  CommandLine line;
  std::string error;
  if (!ParseCommandLine(args, &line, &error)) return UsageError(line, error);
  if (line.help) {
    std::cout << (line.command.empty() ? OverviewHelp() : CommandHelp(line.command));
    return kExitOk;
  }
  const std::string& c = line.command;
  if (c == "info") return RunInfo(line);
  if (c == "check") return RunCheck(line);
  if (c == "stats") return RunStats(line);
  if (c == "export") return RunExport(line);
  if (c == "import") return RunImport(line);
  if (c == "create") return RunCreate(line);
  if (c == "dump") return RunDump(line);
  if (c == "build") return RunBuild(line);
  if (c == "pack") return RunPack(line);
  if (c == "salvage") return RunSalvage(line);
  // The command line admits only the commands above.
  std::cerr << "wmk: unknown command '" << c << "'\n";
  return kExitUsage;
}

}  // namespace
}  // namespace wmk

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    return wmk::Run(args);
  } catch (const std::bad_alloc&) {
    std::cerr << "wmk: out of memory\n";
  } catch (const std::exception& e) {
    std::cerr << "wmk: " << e.what() << "\n";
  }
  return wmk::kExitFailure;
}
