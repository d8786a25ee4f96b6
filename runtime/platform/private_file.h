// Private files: a new file on the disk that only the user may read and write, for data
// that others must not see or plant (the report engine's page files in the temporary folder).
#pragma once

#include <string>

#include "runtime/platform/file.h"

namespace mivo::platform {

// Creates `path` as a new, empty regular file with permissions 0600. Never follows a symbolic
// link and never opens what is already there: a file or link at `path` gives 80 (file
// exists). Returns 0 or a Windows-style system error number. The caller then opens the file
// through the runtime's file system (CurrentFileSystem()) like any other.
IoError CreatePrivateFile(const std::string& path);

}  // namespace mivo::platform
