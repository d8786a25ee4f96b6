// Files and byte-range locks: the one door through which the runtime reads and writes disk files.
//
// Every disk access of the storage engine goes through a File, so that tests can wrap a
// FileSystem to inject I/O errors or to record writes and flushes for power-cut simulation.
// Errors are reported as Windows-style system error numbers (2 file not found, 5 access
// denied, ...) so that the runtime can post them as 300 + number with the texts users know.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace mivo::platform {

// Result of an I/O call: 0 on success, otherwise a Windows-style system error number.
using IoError = int;

enum class OpenMode : uint8_t {
  ReadOnly,
  ReadWrite,
};

enum class CreateMode : uint8_t {
  OpenExisting,     // fail with 2 when the file is missing
  CreateNew,        // fail with 80 when the file exists
  CreateAlways,     // truncate an existing file
  OpenAlways,       // open, creating when missing
};

// What an opener lets other openers of the same file do (the share mode of a station's open).
enum class ShareMode : uint8_t {
  DenyNone,   // others may read and write
  DenyWrite,  // others may read only
  DenyAll,    // no one else may open the file
};

// The bytes that sharing is kept in: the last few offsets a lock can name. Callers never lock
// there themselves.
constexpr uint64_t kShareLockBase = 0x7FFFFFFFFFFF0000ull;

// An open file. Offsets are absolute; there is no file pointer.
class File {
 public:
  virtual ~File() = default;

  // Reads up to `length` bytes at `offset`; `*got` receives the count (short at end of file).
  virtual IoError ReadAt(uint64_t offset, void* buffer, size_t length, size_t* got) = 0;
  // Writes all `length` bytes at `offset` (a short write is an error: 39 disk full).
  virtual IoError WriteAt(uint64_t offset, const void* buffer, size_t length) = 0;
  // Makes every completed write durable (fsync).
  virtual IoError Flush() = 0;
  virtual IoError Size(uint64_t* size) = 0;
  virtual IoError Truncate(uint64_t size) = 0;

  // Byte-range locks between processes and stations. Two File objects, even of one process,
  // conflict as two stations do. A lock that cannot be had gives 33 (lock violation) at once.
  // Locks belong to this File: closing it releases them and nothing else's. `length` must
  // be at least 1 (87 otherwise). Unlike a classic station lock, locking again a range this
  // File holds already succeeds (it replaces the kind: shared <-> exclusive), and unlocking a
  // range that is not locked is no error. Locks are advisory: they keep out other lockers,
  // not readers and writers, which is why they are taken far beyond the data.
  virtual IoError Lock(uint64_t offset, uint64_t length, bool exclusive) = 0;
  virtual IoError Unlock(uint64_t offset, uint64_t length) = 0;

  // Declares what this opener lets others do. Every disk File takes part in sharing from its
  // open on (with DenyNone): opening for reading while another opener denies all, or for
  // writing while another denies writing, fails with 32 (sharing violation) at open. Share
  // adds denials (or takes them back): it fails with 32, changing nothing, when another opener
  // has the access this one would deny. Works between processes like the locks above. A File
  // that does not take part in sharing (a test double) may keep this default.
  virtual IoError Share(ShareMode mode) {
    (void)mode;
    return 0;
  }

  // The path the file was opened with.
  virtual const std::string& Path() const = 0;
};

// The file system: opening, removing and renaming files. Tests replace the default one.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens a regular file (a folder gives 5). A missing file gives 2, a missing folder on the
  // way 3, a file that another opener denies this access to 32 (see File::Share). ReadOnly refuses writes and truncation (5), yet exclusive locks still work on it
  // whenever the user could write the file, as they do for a station.
  virtual IoError Open(const std::string& path, OpenMode mode, CreateMode create,
                       std::unique_ptr<File>* file) = 0;
  virtual IoError Remove(const std::string& path) = 0;
  // Moves a file; fails with 80 when `to` exists already (nothing is replaced).
  virtual IoError Rename(const std::string& from, const std::string& to) = 0;
  // True when a file (or folder) exists at `path`.
  virtual bool Exists(const std::string& path) = 0;
};

// The file system of the machine.
FileSystem& DiskFileSystem();

// The file system the runtime uses now: the disk unless a test installed another.
FileSystem& CurrentFileSystem();
// Installs `fs` (nullptr restores the disk); returns the previous one (nullptr when it was
// the disk), so that a test can put it back. Not thread-safe:
// tests install their file system before they start working.
FileSystem* InstallFileSystem(FileSystem* fs);

// What a failing call was doing; decides how an I/O error (EIO) is reported.
enum class IoContext : uint8_t {
  General,  // EIO gives 31 general failure
  Read,     // EIO gives 30 read fault
  Write,    // EIO gives 29 write fault (also for fsync and truncate)
};

// Maps a Linux errno value onto the matching Windows system error number (table in
// system_error.cpp).
IoError SystemErrorFromErrno(int err);
IoError SystemErrorFromErrno(int err, IoContext context);

}  // namespace mivo::platform
