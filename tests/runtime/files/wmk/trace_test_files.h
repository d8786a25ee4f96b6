// Declarations shared by the trace tests: the application's DATA file and a file with a field
// of every type the dumps know, plus helpers to read a trace file back.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "runtime/files/file_declaration.h"
#include "tests/support/data_shape.h"

namespace mivo::wmk::testing {

// The application's DATA file, PASSWORD marked secret.
inline files::FileDescriptor DeclareData() { return mivo::testing::DeclareDataShape(); }

inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace mivo::wmk::testing
