// The checksum that lets recovery tell a pending area written whole from a torn one, or from
// an older area that lay at the same place: CRC-32 (the common reflected polynomial) over the
// area's plain bytes, as a tag that is never 0 (0 marks a header that names no checksum).
#pragma once

#include <cstddef>
#include <cstdint>

namespace mivo::wmk {

// Continues a CRC-32 over `length` more bytes; start with 0.
uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t length);

// The header's tag for an area whose CRC-32 is `crc`.
inline uint32_t AreaTag(uint32_t crc) { return crc == 0 ? 1 : crc; }

}  // namespace mivo::wmk
