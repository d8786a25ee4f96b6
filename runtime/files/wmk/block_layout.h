// Planning where the page-size blocks lie after a commit has added pages to them: each block
// grows into the free space below its start first, then at its end; a block that the blocks
// below grow into is shifted up, with room to spare, by moving its lowest pages to its end (or
// all of them, when that moves fewer pages).
#pragma once

#include <array>
#include <cstdint>

#include "runtime/files/wmk/file_header.h"

namespace mivo::wmk {

struct BlockMove {
  uint32_t start = 0, end = 0;  // the block's range after the commit
  uint32_t shift = 0;           // units by which its existing pages move up (0: they stay)
  uint32_t moved = 0;           // pages moved to do so: its lowest `moved` pages
  uint32_t front = 0;           // units of new slots below its existing pages
};

struct BlockPlan {
  std::array<BlockMove, kBlockCount> blocks{};
  uint64_t pagesEnd = 0;  // one past the last unit in use afterwards
};

// The plan for giving every block n `extra[n]` more units (a multiple of n) from the blocks
// of `header`, which must lie in order. Block n's existing page i (counted from its start) at
// index < moved goes to: start + shift + i·n when all its pages move, else old end + i·n.
BlockPlan PlanBlockGrowth(const FileHeader& header, const std::array<uint32_t, kBlockCount>& extra);

}  // namespace mivo::wmk
