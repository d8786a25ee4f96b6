// Reading and writing whole files in tests.
#include "tests/support/file_text.h"

#include <fstream>
#include <sstream>

namespace mivo::testing {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace mivo::testing
