// Folders the program keeps its files in: created when missing, checked for writing.
#include "runtime/platform/folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace mivo::platform {

namespace {

constexpr IoError kPathNotFound = 3;

}  // namespace

// Takes everything before the last slash, so "a/b/c" gives "a/b" and "a/b/" gives "a/b".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Walks up through FolderOf until the parent equals the folder itself ("." or "/"), then creates
// folders on the way back down. EEXIST from mkdir counts as success, which covers another creator
// winning the race after the stat.
IoError MakeFolders(const std::string& folder) {
  if (folder.empty()) return kPathNotFound;
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : kPathNotFound;
  const std::string parent = FolderOf(folder);
  if (parent != folder) {
    if (const IoError err = MakeFolders(parent); err != 0) return err;
  }
  if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return 0;
  return SystemErrorFromErrno(errno);
}

IoError CheckWritableFolder(const std::string& folder) {
  static std::atomic<unsigned> counter{0};
  // The process id and the counter make the probe name unique, so checks running at once do not
  // make CreateNew fail on each other's probe.
  const std::string probe = folder + "/.mivo-write-check-" + std::to_string(::getpid()) + "-" +
                            std::to_string(counter.fetch_add(1));
  FileSystem& fs = CurrentFileSystem();
  std::unique_ptr<File> file;
  if (const IoError err = fs.Open(probe, OpenMode::ReadWrite, CreateMode::CreateNew, &file); err != 0) {
    return err;
  }
  const char byte = 0;
  IoError err = file->WriteAt(0, &byte, 1);
  // The File is closed before the probe is removed. A write error takes precedence over a removal
  // error.
  file.reset();
  const IoError removed = fs.Remove(probe);
  return err != 0 ? err : removed;
}

}  // namespace mivo::platform
