// Appending blocks to the trace file with O_APPEND: the kernel places each write at the end
// of the file, so blocks of other writers never overlap or interleave.
#include "runtime/files/wmk/trace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace mivo::wmk::trace {

TraceFile::~TraceFile() { Close(); }

bool TraceFile::Open() {
  if (fd_ >= 0) return true;
  if (path_.empty()) return false;
  do {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  } while (fd_ < 0 && errno == EINTR);
  return fd_ >= 0;
}

void TraceFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool TraceFile::Append(std::string_view block) {
  if (!Open()) return false;
  const char* data = block.data();
  size_t left = block.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      Close();  // a file that went away or a full disk: start over with the next block
      return false;
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace mivo::wmk::trace
