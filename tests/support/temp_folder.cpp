// Temporary folders for tests.
#include "tests/support/temp_folder.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace mivo::testing {

TempFolder::TempFolder(const std::string& prefix) {
  // mkdtemp fills in the six X characters in place, so afterwards pattern holds the created
  // folder's path.
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // Removal errors go into ignored, so the destructor does not throw.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace mivo::testing
