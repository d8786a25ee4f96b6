// The record file's header: serialising, parsing and its counters.
#include "runtime/files/wmk/file_header.h"

#include <cstring>

#include "runtime/files/wmk/byte_order.h"

namespace mivo::wmk {

namespace {
constexpr char kMagic[4] = {'w', 'M', 'r', 'K'};
}

void FileHeader::Write(uint8_t* out) const {
  std::memset(out, 0, kHeaderSize);
  Put32LE(out + 0, reserved0);
  Put16LE(out + 4, headerSize);
  Put32LE(out + 6, committedLength);
  Put32LE(out + 10, currentLength);
  std::memcpy(out + 14, kMagic, 4);
  Put16LE(out + 18, reserved18);
  // lastNumber alone is stored big-endian; Read uses Get32BE to match.
  Put32BE(out + 20, lastNumber);
  Put32LE(out + 24, changeCounter);
  Put32LE(out + 28, root);
  for (uint32_t n = 0; n < kBlockCount; ++n) {
    Put32LE(out + 32 + 4 * n, blockStart[n]);
    Put32LE(out + 272 + 4 * n, blockEnd[n]);
  }
}

Status FileHeader::Read(const uint8_t* in, FileHeader* header) {
  // Only the magic at offset 14 decides InvalidFile; the other fields are taken as read and the
  // blocks are checked below.
  if (std::memcmp(in + 14, kMagic, 4) != 0) return Status::Of(Status::Kind::InvalidFile);
  FileHeader h;
  h.reserved0 = Get32LE(in + 0);
  h.headerSize = Get16LE(in + 4);
  h.committedLength = Get32LE(in + 6);
  h.currentLength = Get32LE(in + 10);
  h.reserved18 = Get16LE(in + 18);
  h.lastNumber = Get32BE(in + 20);
  h.changeCounter = Get32LE(in + 24);
  h.root = Get32LE(in + 28);
  for (uint32_t n = 0; n < kBlockCount; ++n) {
    h.blockStart[n] = Get32LE(in + 32 + 4 * n);
    h.blockEnd[n] = Get32LE(in + 272 + 4 * n);
  }
  // Blocks holding pages lie in ascending order without overlap, each a whole number of its
  // pages; an empty block may name any place.
  uint32_t previousEnd = 0;
  // Block n holds pages of n units, so its extent must be a multiple of n: block 3 from 10 to 19
  // passes, 10 to 20 does not. Block 0 is skipped.
  for (uint32_t n = 1; n < kBlockCount; ++n) {
    uint32_t s = h.blockStart[n], e = h.blockEnd[n];
    if (e < s || (e - s) % n != 0) return Status::Corrupt(Check::HeaderBlocks);
    if (s == e) continue;
    if (s < previousEnd) return Status::Corrupt(Check::HeaderBlocks);
    previousEnd = e;
  }
  // The end of the highest block, turned into a byte offset as PageOffset does, must still fit in
  // 32 bits.
  if (previousEnd > (0xFFFFFFFFu - kHeaderSize) / kUnitSize) {
    return Status::Corrupt(Check::HeaderBlocks);
  }
  *header = h;
  return Status::Ok();
}

Status FileHeader::NextNumber(uint32_t* number) {
  // kMaxNumber is 0xFDFFFFFF, so that is the last number issued; the next one would start with the
  // byte 0xFE.
  if (lastNumber >= kMaxNumber) return Status::Corrupt(Check::NumberExhausted);
  *number = ++lastNumber;
  return Status::Ok();
}

uint32_t FileHeader::PagesEnd() const {
  uint32_t end = 0;
  for (uint32_t n = 1; n < kBlockCount; ++n) {
    // Empty blocks are ignored, whatever place they name.
    if (blockEnd[n] > blockStart[n] && blockEnd[n] > end) end = blockEnd[n];
  }
  return end;
}

}  // namespace mivo::wmk
