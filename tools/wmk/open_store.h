// Opening the record file a command names for reading its pages and stores directly (info,
// check, stats): the target is resolved from the command line and the file opened with its
// password. Errors are reported on standard error.
#pragma once

#include "tools/wmk/command_line.h"
#include "tools/wmk/store_reader.h"
#include "tools/wmk/target_file.h"

namespace wmk {

// Returns the exit status: 0 with `*target` resolved and `*store` open, else the usage error
// or the failure to open was reported.
int OpenTargetStore(const CommandLine& line, TargetFile* target, StoreReader* store);

}  // namespace wmk
