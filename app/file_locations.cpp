// The data folder: chosen from the command line, the settings or the desktop's defaults,
// created on the first run and checked for writing.
#include "app/file_locations.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "runtime/core/error_state.h"
#include "runtime/platform/folders.h"

namespace mivo::app {
namespace {

// Keeps a lone "/" so the root stays a path.
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string CurrentFolder() {
  // With a null buffer and size 0, getcwd allocates the text itself, so it is freed here; on
  // failure the root is used.
  char* cwd = ::getcwd(nullptr, 0);
  if (cwd == nullptr) return "/";
  std::string folder = cwd;
  std::free(cwd);
  return folder;
}

std::string Under(const std::string& base, const std::string& relative) {
  // Joins without doubling the slash at the root: Under("/", "x") gives "/x"; "." returns base
  // unchanged.
  if (relative == ".") return base;
  return base == "/" ? "/" + relative : base + "/" + relative;
}

// The text of a system error number as users know it ("Access Denied").
std::string SystemErrorText(int error) {
  // The number is looked up as 300 plus it; when no text exists, for 13 the result is "system
  // error 13".
  std::string text = ErrorText(300 + error);
  return text == "Unknown Error Posted" ? "system error " + std::to_string(error) : text;
}

}  // namespace

std::string HomeFolder() {
  // HOME counts only when absolute; otherwise the password database entry, then "/".
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    return pw->pw_dir;
  }
  return "/";
}

std::string DefaultDataFolder() {
  // Only an absolute XDG_DATA_HOME counts; a relative one is to be ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
    // An XDG_DATA_HOME of "/x/data/" gives "/x/data/mivo".
    return Under(WithoutTrailingSlash(xdg), "mivo");
  }
  return Under(HomeFolder(), ".local/share/mivo");
}

std::string ChooseDataFolder(const std::string& fromCommandLine, const std::string& fromSettings) {
  if (!fromCommandLine.empty()) {
    // A relative command-line folder is taken against the current folder: "m" in /tmp gives
    // "/tmp/m".
    if (fromCommandLine[0] == '/') return WithoutTrailingSlash(fromCommandLine);
    return WithoutTrailingSlash(Under(CurrentFolder(), fromCommandLine));
  }
  if (!fromSettings.empty()) {
    if (fromSettings[0] == '/') return WithoutTrailingSlash(fromSettings);
    // "~" alone is the home folder; "~/notes" and "notes" both become the home folder plus
    // "/notes".
    if (fromSettings == "~") return HomeFolder();
    if (fromSettings.rfind("~/", 0) == 0) {
      return WithoutTrailingSlash(Under(HomeFolder(), fromSettings.substr(2)));
    }
    return WithoutTrailingSlash(Under(HomeFolder(), fromSettings));
  }
  return DefaultDataFolder();
}

bool PrepareDataFolder(const std::string& folder, std::string* message) {
  // Creation comes before the write check; `message` is written only on failure, and each failing
  // step returns at once.
  if (const int error = platform::MakeFolders(folder); error != 0) {
    *message = "The data folder " + folder + " cannot be created (" + SystemErrorText(error) +
               ").\nChoose another folder with --data-dir DIR, or create this one and make it "
               "writable for you.";
    return false;
  }
  if (const int error = platform::CheckWritableFolder(folder); error != 0) {
    *message = "The data folder " + folder + " cannot be written (" + SystemErrorText(error) +
               ").\nMake it writable for you, or choose another folder with --data-dir DIR.";
    return false;
  }
  return true;
}

}  // namespace mivo::app
