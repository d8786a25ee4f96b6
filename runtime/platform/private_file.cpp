// Private files: created exclusively, never through a link, readable by the user alone.
#include "runtime/platform/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace mivo::platform {

IoError CreatePrivateFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return SystemErrorFromErrno(errno, IoContext::General);
  // umask may only take bits away; the mode is set exactly all the same.
  if (::fchmod(fd, 0600) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(path.c_str());
    return SystemErrorFromErrno(err, IoContext::General);
  }
  if (::close(fd) != 0) return SystemErrorFromErrno(errno, IoContext::Write);
  return 0;
}

}  // namespace mivo::platform
