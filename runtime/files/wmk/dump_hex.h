// Hex dumps as the driver trace writes them: sixteen bytes a line, "%02X " per byte (three
// blanks past the end), " | ", the same bytes as characters (32..126 as themselves, others
// "."), CR LF.
#pragma once

#include <cstddef>
#include <string>

namespace mivo::wmk {

// Appends the hex lines of `length` bytes at `data` (nothing for length 0).
void AppendHexDump(std::string* out, const void* data, size_t length);

}  // namespace mivo::wmk
