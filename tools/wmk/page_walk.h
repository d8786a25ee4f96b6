// A walk over every page of a record file's tree, from the root: counts per level and per
// size block, compressed pages, and the faults of the page graph itself (a page reached
// twice, a child whose level is not one below its parent's).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/files/wmk/file_header.h"
#include "runtime/files/wmk/status.h"

namespace wmk {

class StoreReader;

struct PageCensus {
  uint64_t pages = 0;
  std::vector<uint64_t> pagesPerLevel;   // index: level (0 = leaves)
  uint64_t compressed = 0;               // stored smaller than uncompressed
  uint64_t storedBytes = 0;              // before rounding to 256
  uint64_t uncompressedBytes = 0;
  uint64_t records = 0;                  // records in leaf pages
  std::array<uint64_t, mivo::wmk::kBlockCount> reachedPerBlock{};  // pages of n units reached
};

// Walks the tree. A fault of the page graph goes to `*problem` (and ends the walk); a page
// that cannot be read or parsed gives its status. `progress` (may be null) is called with the
// pages walked so far.
mivo::wmk::Status WalkPages(StoreReader& store, PageCensus* census, std::string* problem,
                            void (*progress)(void*, uint64_t) = nullptr, void* context = nullptr);

}  // namespace wmk
