// Little- and big-endian integer access on raw byte buffers of the record file.
#pragma once

#include <cstdint>

namespace mivo::wmk {

// Both bytes are promoted to int before shifting, so `p[1] << 8` keeps its bits until the final
// cast to 16 bits.
inline uint16_t Get16LE(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t Get32LE(const uint8_t* p) {
  // Each byte is widened to uint32_t first, since shifting a promoted int left by 24 could reach
  // its sign bit.
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint32_t Get32BE(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline uint16_t Get16BE(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
inline void Put16LE(uint8_t* p, uint16_t v) {
  // The uint8_t casts keep the low eight bits of each shifted value; for example, 0x1234 stores
  // 0x34 and then 0x12.
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void Put32LE(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
inline void Put32BE(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}
inline void Put16BE(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}

}  // namespace mivo::wmk
