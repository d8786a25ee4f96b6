// The 512-byte header at the start of every record file: lengths, magic, the number and
// change counters, the root reference and the 60 page-size blocks.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/files/wmk/status.h"

namespace mivo::wmk {

constexpr uint32_t kHeaderSize = 512;
constexpr uint32_t kUnitSize = 256;        // pages occupy whole units of this size
constexpr uint32_t kMaxPageUnits = 59;     // the largest page: 59 units (15104 bytes)
constexpr uint32_t kBlockCount = 60;       // block 0 holds no pages
constexpr uint32_t kNoRoot = 0xFFFFFFFF;
constexpr uint32_t kMaxNumber = 0xFDFFFFFF;  // the last number the counter may issue

// The file offset of page reference r.
inline uint64_t PageOffset(uint32_t ref) { return uint64_t(ref) * kUnitSize + kHeaderSize; }

struct FileHeader {
  uint32_t reserved0 = 0;
  uint16_t headerSize = kHeaderSize;
  uint32_t committedLength = kHeaderSize;
  uint32_t currentLength = kHeaderSize;
  uint16_t reserved18 = 0;
  uint32_t lastNumber = 0;      // kept as a number; stored big-endian
  uint32_t changeCounter = 0;
  uint32_t root = kNoRoot;
  std::array<uint32_t, kBlockCount> blockStart{};
  std::array<uint32_t, kBlockCount> blockEnd{};

  // Serialises to / parses from exactly kHeaderSize bytes. Parsing fails with InvalidFile
  // when the magic is not there, and with a corruption when the blocks are out of order.
  void Write(uint8_t* out) const;
  static Status Read(const uint8_t* in, FileHeader* header);

  // Issues the next table or record number: fails (as a corrupt file) when its top byte
  // would reach 0xFE, leaving the counter unchanged.
  Status NextNumber(uint32_t* number);

  // One past the last page unit in use: the end of the highest block.
  uint32_t PagesEnd() const;
};

}  // namespace mivo::wmk
