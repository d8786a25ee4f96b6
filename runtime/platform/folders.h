// Folders: making the folders the program keeps its files in, and checking that it can write
// there before it relies on them.
#pragma once

#include <string>

#include "runtime/platform/file.h"

namespace mivo::platform {

// The folder part of a path ("." for a bare name, "/" for a name in the root).
std::string FolderOf(const std::string& path);

// Creates `folder` and the folders on the way that are missing, private to the user (0700:
// the program's folders hold settings and accounts). 0 when the folder exists afterwards;
// otherwise a system error number (3 a part of the path is a file or missing, 5 access
// denied, ...).
IoError MakeFolders(const std::string& folder);

// 0 when a file can be created in `folder` and removed again, through the runtime's current
// file system; otherwise the system error number of the step that failed.
IoError CheckWritableFolder(const std::string& folder);

}  // namespace mivo::platform
