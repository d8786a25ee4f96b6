// Operating-system failures as file errors: 300 plus the system's error number for a failure
// during an operation; the bare system number for a failure while opening a disk file.
#pragma once

#include "runtime/platform/file.h"

namespace mivo::files {

class FileDescriptor;

// The code an operation reports for a failed I/O call: 0 for success, else 300 + the system
// error number ("Handle Disk Full" is 339).
int OsErrorCode(platform::IoError error);
// The same from a Linux errno value.
int OsErrorCodeFromErrno(int errnoValue);
// The code OPEN and SHARE report when the disk file cannot be opened: the system's own number
// (2 file not found, 3 path not found, 4 too many open files, 5 access denied), a sharing
// violation (32) reported as 5 "Access Denied".
int OpenErrorCode(platform::IoError error);
// Posts an OS failure (300 + number) with `file` as the error file, outside an operation's run.
void PostOsError(const FileDescriptor& file, platform::IoError error);

}  // namespace mivo::files
