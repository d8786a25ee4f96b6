// The wmk commands. Each takes the parsed command line and returns the exit status: 0 done,
// 1 the file or the data gave an error (reported on standard error), 2 a usage error; salvage
// also 3: the new file was written, but not everything could be read or copied.
#pragma once

#include "tools/wmk/command_line.h"

namespace wmk {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitIncomplete = 3;

int RunInfo(const CommandLine& line);
int RunCheck(const CommandLine& line);
int RunStats(const CommandLine& line);
int RunExport(const CommandLine& line);
int RunImport(const CommandLine& line);
int RunCreate(const CommandLine& line);
int RunDump(const CommandLine& line);
int RunBuild(const CommandLine& line);
int RunPack(const CommandLine& line);
int RunSalvage(const CommandLine& line);

// Prints a usage error and the command's usage on standard error; returns kExitUsage.
int UsageError(const CommandLine& line, const std::string& message);

}  // namespace wmk
