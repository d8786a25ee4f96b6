// Memo and BLOB values cut into 256-byte chunks and put back together.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/files/wmk/status.h"

namespace mivo::wmk {

// The chunks to store for a memo value: a text memo loses its trailing blanks (a memo of
// only blanks stores nothing); a BLOB's first chunk starts with its total length (4 bytes,
// little-endian).
std::vector<std::string> MemoToChunks(std::string_view value, bool blob);

// Puts stored chunks (in chunk order) back together. A text memo is padded with blanks to
// `declaredSize`; a BLOB is cut to its stored length. Chunks that do not add up are a
// corruption (MemoChunks).
Status MemoFromChunks(const std::vector<std::string>& chunks, bool blob, size_t declaredSize,
                      std::string* value);

}  // namespace mivo::wmk
