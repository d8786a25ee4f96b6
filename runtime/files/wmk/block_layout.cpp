// Planning the growth of the page-size blocks: one pass from the lowest block up.
#include "runtime/files/wmk/block_layout.h"

#include <algorithm>

namespace mivo::wmk {

namespace {

// Room left below a block that had to be shifted, for the blocks below to grow into without
// moving it again: a thirty-second of the block, and at least one of its pages. Small commits
// then shift a block only now and then, while a file left after its last commit carries
// little free space.
uint64_t SpareRoom(uint64_t length, uint32_t units) { return length / 32 + units; }

uint64_t RoundUp(uint64_t value, uint32_t units) { return (value + units - 1) / units * units; }

}  // namespace

BlockPlan PlanBlockGrowth(const FileHeader& header, const std::array<uint32_t, kBlockCount>& extra) {
  BlockPlan plan;
  uint64_t lowerEnd = 0;  // end of the block below, as planned
  for (uint32_t n = 1; n < kBlockCount; ++n) {
    BlockMove& b = plan.blocks[n];
    uint64_t start = header.blockStart[n], end = header.blockEnd[n];
    uint64_t length = end - start, add = extra[n];
    uint64_t shift = 0, front = 0;
    if (length == 0) {
      // An empty block sits right at the end of the block below.
      start = end = lowerEnd;
    } else if (start >= lowerEnd) {
      front = std::min(add, (start - lowerEnd) / n * n);
    } else {
      shift = RoundUp(lowerEnd - start + SpareRoom(length, n), n);
    }
    uint64_t count = length / n;
    b.moved = uint32_t(std::min(count, shift / n));
    b.shift = uint32_t(shift);
    b.front = uint32_t(front);
    uint64_t newStart = start + shift - front;
    uint64_t newEnd = end + shift + (add - front);
    // References are 32 bits; the caller refuses a plan that runs past them.
    b.start = uint32_t(std::min<uint64_t>(newStart, 0xFFFFFFFFu));
    b.end = uint32_t(std::min<uint64_t>(newEnd, 0xFFFFFFFFu));
    lowerEnd = newEnd;
    plan.pagesEnd = std::max(plan.pagesEnd, newEnd);
  }
  return plan;
}

}  // namespace mivo::wmk
