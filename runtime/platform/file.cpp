// The disk file system: files over POSIX calls, byte-range locks over open-file-description
// locks, and the switch that lets tests install a file system of their own.
//
// Open-file-description (OFD) locks belong to the open() that made them, not to the process:
// two File objects of one process conflict exactly as two processes (two stations) do, and
// closing one File never drops the locks of another, which classic POSIX record locks would.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "runtime/platform/file.h"

namespace mivo::platform {
namespace {

static_assert(sizeof(off_t) == 8, "byte-range locks lie beyond 2^31: off_t must be 64-bit");

constexpr uint64_t kMaxOffset = static_cast<uint64_t>(INT64_MAX);

// A missing file and a missing folder both give ENOENT; users are told which one it was.
IoError OpenErrorFor(const std::string& path, int err) {
  if (err != ENOENT) return SystemErrorFromErrno(err, IoContext::General);
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return 2;
  struct stat st {};
  const std::string folder = path.substr(0, slash);
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 3;
  return 2;
}

class PosixFile final : public File {
 public:
  PosixFile(int fd, std::string path, bool writable)
      : fd_(fd), path_(std::move(path)), writable_(writable) {}
  ~PosixFile() override { ::close(fd_); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  IoError ReadAt(uint64_t offset, void* buffer, size_t length, size_t* got) override {
    *got = 0;
    if (offset > kMaxOffset || length > kMaxOffset - offset) return 87;
    auto* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < length) {
      const ssize_t n = ::pread(fd_, out + done, length - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        *got = done;
        return SystemErrorFromErrno(errno, IoContext::Read);
      }
      if (n == 0) break;  // end of file
      done += static_cast<size_t>(n);
    }
    *got = done;
    return 0;
  }

  IoError WriteAt(uint64_t offset, const void* buffer, size_t length) override {
    if (!writable_) return 5;
    if (offset > kMaxOffset || length > kMaxOffset - offset) return 87;
    const auto* in = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < length) {
      const ssize_t n = ::pwrite(fd_, in + done, length - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return SystemErrorFromErrno(errno, IoContext::Write);
      }
      if (n == 0) return 39;  // the device took nothing: treat as full
      done += static_cast<size_t>(n);
    }
    return 0;
  }

  IoError Flush() override {
    // fsync, not fdatasync: a commit may have grown or cut the file, and the size belongs to
    // the metadata that fdatasync may leave behind.
    while (::fsync(fd_) != 0) {
      if (errno == EINTR) continue;
      if (errno == EINVAL || errno == EROFS) return 0;  // a file that cannot be synced: nothing to do
      return SystemErrorFromErrno(errno, IoContext::Write);
    }
    return 0;
  }

  IoError Size(uint64_t* size) override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
      *size = 0;
      return SystemErrorFromErrno(errno, IoContext::Read);
    }
    *size = static_cast<uint64_t>(st.st_size);
    return 0;
  }

  IoError Truncate(uint64_t size) override {
    if (!writable_) return 5;
    if (size > kMaxOffset) return 87;
    while (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
      if (errno == EINTR) continue;
      return SystemErrorFromErrno(errno, IoContext::Write);
    }
    return 0;
  }

  IoError Lock(uint64_t offset, uint64_t length, bool exclusive) override {
    return SetLock(offset, length, exclusive ? F_WRLCK : F_RDLCK);
  }

  IoError Unlock(uint64_t offset, uint64_t length) override {
    return SetLock(offset, length, F_UNLCK);
  }

  IoError Share(ShareMode mode) override {
    const bool denyRead = mode == ShareMode::DenyAll;
    const bool denyWrite = mode != ShareMode::DenyNone;
    bool addedWriteDenial = false;
    if (denyWrite && !deniesWrite_) {
      // Nobody else may have write access (this opener's own marker does not count).
      if (IoError e = AddMarker(kDeniesWrite, kHasWrite, writable_); e != 0) return e;
      deniesWrite_ = addedWriteDenial = true;
    }
    if (denyRead && !deniesRead_) {
      if (IoError e = AddMarker(kDeniesRead, kHasRead, true); e != 0) {
        if (addedWriteDenial) {
          SetMarker(kDeniesWrite, F_UNLCK);
          deniesWrite_ = false;
        }
        return e;
      }
      deniesRead_ = true;
    }
    if (!denyRead && deniesRead_) {
      SetMarker(kDeniesRead, F_UNLCK);
      deniesRead_ = false;
    }
    if (!denyWrite && deniesWrite_) {
      SetMarker(kDeniesWrite, F_UNLCK);
      deniesWrite_ = false;
    }
    return 0;
  }

  // Takes part in sharing at open: this opener reads (and writes), unless someone denies it.
  IoError JoinSharing(bool write) {
    if (IoError e = AddMarker(kHasRead, kDeniesRead, false); e != 0) return e;
    if (write) return AddMarker(kHasWrite, kDeniesWrite, false);
    return 0;
  }

  const std::string& Path() const override { return path_; }

 private:
  static constexpr off_t kHasRead = static_cast<off_t>(kShareLockBase);
  static constexpr off_t kHasWrite = kHasRead + 1;
  static constexpr off_t kDeniesRead = kHasRead + 2;
  static constexpr off_t kDeniesWrite = kHasRead + 3;
  static constexpr int kShareAttempts = 2000;  // 1 ms apart: rivals hold a test for microseconds

  // Sharing markers are shared locks on single bytes. Exclusive locks there are only ever
  // held for an instant, by an opener that tests for markers of others (below).
  bool SetMarker(off_t byte, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    while (::fcntl(fd_, F_OFD_SETLK, &fl) != 0) {
      if (errno != EINTR) return false;
    }
    return true;
  }

  // The kind of lock another opener holds on `byte` (F_UNLCK when none).
  short OtherLock(off_t byte) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = byte;
    fl.l_len = 1;
    if (::fcntl(fd_, F_OFD_GETLK, &fl) != 0) return F_UNLCK;
    return fl.l_type;
  }

  // Takes the marker `mine` when no other opener holds the marker `conflicting`. The test holds
  // `conflicting` exclusively while `mine` is taken, so that two openers racing cannot both
  // pass; a rival's test (an exclusive lock) only makes it wait. `keepConflicting` keeps a
  // shared lock on `conflicting` afterwards (this opener's own marker there).
  IoError AddMarker(off_t mine, off_t conflicting, bool keepConflicting) {
    for (int attempt = 0; attempt < kShareAttempts; ++attempt) {
      if (attempt > 0) ::usleep(1000);
      const bool testing = SetMarker(conflicting, F_WRLCK);
      if (!testing) {
        if (errno == EBADF) {
          // A descriptor that cannot lock exclusively can only look.
          const short other = OtherLock(conflicting);
          if (other == F_RDLCK) return 32;
          if (other == F_WRLCK) continue;
        } else if (errno == EAGAIN || errno == EACCES) {
          if (OtherLock(conflicting) == F_RDLCK) return 32;
          continue;
        } else {
          return SystemErrorFromErrno(errno, IoContext::General);
        }
      }
      const bool took = SetMarker(mine, F_RDLCK);
      const int err = errno;
      if (testing) SetMarker(conflicting, keepConflicting ? F_RDLCK : F_UNLCK);
      if (took) return 0;
      if (err != EAGAIN && err != EACCES) return SystemErrorFromErrno(err, IoContext::General);
    }
    return 32;
  }

  IoError SetLock(uint64_t offset, uint64_t length, short type) {
    // A length of 0 would mean "to the end of the file and beyond" to fcntl: refuse it.
    if (length == 0 || offset > kMaxOffset || length > kMaxOffset - offset) return 87;
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    fl.l_pid = 0;  // required for OFD locks
    while (::fcntl(fd_, F_OFD_SETLK, &fl) != 0) {
      if (errno == EINTR) continue;
      // An exclusive lock on a descriptor that cannot write: the user may not write the file,
      // so the station may not hold it either.
      if (errno == EBADF && type == F_WRLCK) return 5;
      return SystemErrorFromErrno(errno, IoContext::General);
    }
    return 0;
  }

  int fd_;
  std::string path_;
  bool writable_;
  bool deniesRead_ = false;
  bool deniesWrite_ = false;
};

class PosixFileSystem final : public FileSystem {
 public:
  IoError Open(const std::string& path, OpenMode mode, CreateMode create,
               std::unique_ptr<File>* file) override {
    file->reset();
    int flags = O_CLOEXEC | O_NONBLOCK;  // non-blocking only so that a FIFO cannot hang open()
    switch (create) {
      case CreateMode::OpenExisting: break;
      case CreateMode::CreateNew: flags |= O_CREAT | O_EXCL; break;
      case CreateMode::CreateAlways: flags |= O_CREAT; break;  // cut only once sharing allows
      case CreateMode::OpenAlways: flags |= O_CREAT; break;
    }
    // A read-only File still opens for writing when the user may write the file: fcntl grants
    // exclusive locks only on descriptors open for writing, and stations lock exclusively.
    int fd = ::open(path.c_str(), flags | O_RDWR, 0666);
    if (fd < 0 && mode == OpenMode::ReadOnly &&
        (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY ||
         errno == EISDIR)) {
      fd = ::open(path.c_str(), flags | O_RDONLY, 0666);
    }
    if (fd < 0) return OpenErrorFor(path, errno);

    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      const int err = errno;
      ::close(fd);
      return SystemErrorFromErrno(err, IoContext::General);
    }
    if (S_ISDIR(st.st_mode)) {
      ::close(fd);
      return 5;
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    auto opened = std::make_unique<PosixFile>(fd, path, mode == OpenMode::ReadWrite);
    if (IoError error = opened->JoinSharing(mode == OpenMode::ReadWrite); error != 0) {
      return error;
    }
    if (create == CreateMode::CreateAlways && st.st_size != 0 && ::ftruncate(fd, 0) != 0) {
      // EBADF/EINVAL: the descriptor is open for reading only, the user may not write
      return (errno == EBADF || errno == EINVAL) ? 5 : SystemErrorFromErrno(errno, IoContext::Write);
    }
    *file = std::move(opened);
    return 0;
  }

  IoError Remove(const std::string& path) override {
    if (::unlink(path.c_str()) == 0) return 0;
    return OpenErrorFor(path, errno);
  }

  IoError Rename(const std::string& from, const std::string& to) override {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
      return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) return OpenErrorFor(from, errno);
    // A file system without RENAME_NOREPLACE: link + unlink keeps "never replace" atomic.
    if (::link(from.c_str(), to.c_str()) != 0) return OpenErrorFor(from, errno);
    if (::unlink(from.c_str()) != 0) {
      const int err = errno;
      ::unlink(to.c_str());
      return SystemErrorFromErrno(err, IoContext::General);
    }
    return 0;
  }

  bool Exists(const std::string& path) override {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
  }
};

std::atomic<FileSystem*> g_installed{nullptr};

}  // namespace

FileSystem& DiskFileSystem() {
  static PosixFileSystem disk;
  return disk;
}

FileSystem& CurrentFileSystem() {
  FileSystem* fs = g_installed.load(std::memory_order_acquire);
  return fs != nullptr ? *fs : DiskFileSystem();
}

FileSystem* InstallFileSystem(FileSystem* fs) {
  return g_installed.exchange(fs, std::memory_order_acq_rel);
}

}  // namespace mivo::platform
