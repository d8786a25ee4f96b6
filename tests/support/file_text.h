// Whole files as text in tests: reading one back, writing one out.
#pragma once

#include <string>

namespace mivo::testing {

// The bytes of the file at `path`; empty when it cannot be read.
std::string ReadAll(const std::string& path);
// Replaces the file at `path` with `text`.
void WriteText(const std::string& path, const std::string& text);

}  // namespace mivo::testing
