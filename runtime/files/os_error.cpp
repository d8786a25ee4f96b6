// Mapping operating-system failures onto file error codes.
#include "runtime/files/os_error.h"

#include "runtime/core/error_state.h"
#include "runtime/files/file_descriptor.h"

namespace mivo::files {

namespace {
constexpr platform::IoError kSharingViolation = 32;
}  // namespace

int OsErrorCode(platform::IoError error) {
  // Any nonzero system number is offset from OsErrorBase; for example, system error 39 reports as
  // 339.
  return error == 0 ? errors::NoError : errors::OsErrorBase + error;
}

int OsErrorCodeFromErrno(int errnoValue) {
  return errnoValue == 0 ? errors::NoError : OsErrorCode(platform::SystemErrorFromErrno(errnoValue));
}

int OpenErrorCode(platform::IoError error) {
  // Only a sharing violation is remapped; every other number, 0 included, passes through
  // unchanged.
  if (error == kSharingViolation) return errors::AccessDenied;
  return error;
}

void PostOsError(const FileDescriptor& file, platform::IoError error) {
  PostFileError(OsErrorCode(error), &file, file.ErrorFileName());
}

}  // namespace mivo::files
