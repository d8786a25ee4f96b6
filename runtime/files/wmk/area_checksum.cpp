// CRC-32 of pending areas, table driven.
#include "runtime/files/wmk/area_checksum.h"

#include <array>

namespace mivo::wmk {

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;  // reflected 0x04C11DB7

constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    // Each entry is the CRC of one byte value: eight shift steps, XOR-ing in the polynomial
    // whenever the bit shifted out is set.
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t length) {
  // Inverting on entry and exit lets a caller pass back a previous result to continue, while a
  // start of 0 gives the usual all-ones initial register.
  crc = ~crc;
  for (size_t i = 0; i < length; ++i) crc = kTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

}  // namespace mivo::wmk
