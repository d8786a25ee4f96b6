// Profiles: where the profile files live, reading entries, and writing them safely.
//
// Reading rereads the file on every call (profiles are small and read rarely). Writing is a
// read-modify-write under a process-wide mutex and an flock on the file's folder (so that
// threads and other processes of ours do not lose each other's entries), and replaces the file
// atomically: the new text goes to a temporary file in the same folder, which is synced and
// then renamed over the old one, keeping its permissions. A reader thus sees the old or the
// new file, never a mix, and a crash leaves one of the two.
#include "runtime/platform/profile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

#include "runtime/platform/folders.h"
#include "runtime/platform/ini_text.h"

namespace mivo::platform {
namespace {

std::mutex g_write_mutex;

// Where writes to `path` go: through a symbolic link to its target, so that the link stays.
std::string ResolvedPath(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string resolved = real;
  std::free(real);
  return resolved;
}

// Reads a whole file. Returns false (with errno) when it exists but cannot be read.
bool ReadWholeFile(const std::string& path, std::string* text, bool* exists) {
  text->clear();
  *exists = false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR;
  *exists = true;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      errno = err;
      return false;
    }
    if (n == 0) break;
    text->append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Replaces `path` with `text`: temporary file, fsync, rename, fsync of the folder.
bool ReplaceFile(const std::string& path, const std::string& text, const struct stat* old) {
  static std::atomic<unsigned> counter{0};
  const std::string folder = FolderOf(path);
  const std::string base = path.substr(path.find_last_of('/') + 1);
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = folder + "/." + base + ".tmp" + std::to_string(::getpid()) + "-" +
           std::to_string(counter.fetch_add(1));
    // Mode 0666 lets the umask decide for a new file, as for any file the user creates.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool ok = true;
  if (old != nullptr) {
    ok = ::fchmod(fd, old->st_mode & 07777) == 0;
    if (ok && (old->st_uid != ::geteuid() || old->st_gid != ::getegid())) {
      (void)!::fchown(fd, old->st_uid, old->st_gid);  // best effort: only root may give away
    }
  }
  ok = ok && WriteAll(fd, text) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

// Holds an exclusive flock on a folder while profiles in it are rewritten.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder)
      : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_;
};

std::optional<std::string> ReadEntry(const std::string& section, const std::string& key,
                                     const std::string& file) {
  std::string text;
  bool exists = false;
  if (file.empty() || !ReadWholeFile(PrivateProfilePath(file), &text, &exists) || !exists) {
    return std::nullopt;
  }
  return IniText(text).Find(section, key);
}

// Leading sign and digits, as far as they go; an empty value counts as missing.
int ParseProfileInt(const std::string& value, int def) {
  size_t i = value.find_first_not_of(" \t");
  if (i == std::string::npos) return def;
  bool negative = false;
  if (value[i] == '-' || value[i] == '+') negative = value[i++] == '-';
  long long number = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    number = number * 10 + (value[i] - '0');
    if (number > static_cast<long long>(INT_MAX) + 1) number = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) number = -number;
  if (number > INT_MAX) number = INT_MAX;
  return static_cast<int>(number);
}

bool WriteEntry(const std::string& section, const std::string& key,
                const std::optional<std::string>& value, const std::string& file,
                bool create_folders) {
  if (file.empty() || !IniText::IsValidSectionName(section)) return false;
  if (!key.empty() && !IniText::IsValidKeyName(key)) return false;
  const std::string path = ResolvedPath(PrivateProfilePath(file));
  const std::string folder = FolderOf(path);

  std::lock_guard<std::mutex> guard(g_write_mutex);
  if (create_folders && MakeFolders(folder) != 0) return false;
  FolderLock folder_lock(folder);
  if (!folder_lock.held()) return false;  // a missing folder named by the caller is not created

  std::string text;
  bool exists = false;
  if (!ReadWholeFile(path, &text, &exists)) return false;  // never clobber what we cannot read
  struct stat old {};
  if (exists && ::stat(path.c_str(), &old) != 0) return false;

  IniText ini(text);
  bool changed = false;
  if (key.empty()) {
    changed = ini.RemoveSection(section);
  } else if (!value) {
    changed = ini.RemoveKey(section, key);
  } else {
    changed = ini.Set(section, key, *value);
  }
  if (!changed) return true;
  return ReplaceFile(path, ini.Text(), exists ? &old : nullptr);
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    return pw->pw_dir;
  }
  return ".";
}

}  // namespace

std::string SystemProfilePath() {
  if (const char* own = std::getenv("MIVO_WIN_INI"); own != nullptr && *own != '\0') return own;
  // Only an absolute XDG_CONFIG_HOME counts; a relative one is to be ignored.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
    return std::string(xdg) + "/mivo/win.ini";
  }
  return HomeFolder() + "/.config/mivo/win.ini";
}

std::string SettingsFolder() {
  const std::string system = SystemProfilePath();
  const size_t slash = system.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : system.substr(0, slash);
}

std::string PrivateProfilePath(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return name;
  std::string folder = SettingsFolder();
  if (folder.back() != '/') folder += '/';
  return folder + name;
}

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& def, const std::string& file) {
  return ReadEntry(section, key, file).value_or(def);
}

int GetPrivateProfileInt(const std::string& section, const std::string& key, int def,
                         const std::string& file) {
  const auto value = ReadEntry(section, key, file);
  return value ? ParseProfileInt(*value, def) : def;
}

std::vector<std::string> GetPrivateProfileKeys(const std::string& section,
                                               const std::string& file) {
  std::string text;
  bool exists = false;
  if (file.empty() || !ReadWholeFile(PrivateProfilePath(file), &text, &exists) || !exists) return {};
  return IniText(text).Keys(section);
}

bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::optional<std::string>& value,
                               const std::string& file) {
  // The settings folder is ours to create; a folder the caller named is not.
  const bool inSettingsFolder = !file.empty() && file.find('/') == std::string::npos;
  return WriteEntry(section, key, value, file, /*create_folders=*/inSettingsFolder);
}

std::string GetProfileString(const std::string& section, const std::string& key,
                             const std::string& def) {
  return GetPrivateProfileString(section, key, def, SystemProfilePath());
}

int GetProfileInt(const std::string& section, const std::string& key, int def) {
  return GetPrivateProfileInt(section, key, def, SystemProfilePath());
}

bool WriteProfileString(const std::string& section, const std::string& key,
                        const std::optional<std::string>& value) {
  return WriteEntry(section, key, value, SystemProfilePath(), /*create_folders=*/true);
}

}  // namespace mivo::platform
