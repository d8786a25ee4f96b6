// The page walk.
#include "tools/wmk/page_walk.h"

#include <unordered_set>
#include <utility>

#include "runtime/files/wmk/page_cache.h"
#include "runtime/files/wmk/pager.h"
#include "tools/wmk/store_reader.h"

namespace wmk {

using mivo::wmk::Status;

// Depth-first, with an explicit stack. The `seen` set catches a page reached a second time. Graph
// faults set *problem but return Ok, which keeps them apart from read errors. A file with no root
// leaves the census all zero.
Status WalkPages(StoreReader& store, PageCensus* census, std::string* problem,
                 void (*progress)(void*, uint64_t), void* context) {
  *census = PageCensus();
  mivo::wmk::Pager& pager = store.Pages();
  const uint32_t root = pager.Header().root;
  if (root == mivo::wmk::kNoRoot) return Status::Ok();
  std::unordered_set<uint32_t> seen;
  // (page, the level it must have; -1 for the root)
  std::vector<std::pair<uint32_t, int>> pending = {{root, -1}};
  while (!pending.empty()) {
    const auto [ref, level] = pending.back();
    pending.pop_back();
    if (!seen.insert(ref).second) {
      *problem = "page " + std::to_string(ref) + " is reached twice in the tree";
      return Status::Ok();
    }
    mivo::wmk::CachedPage* page = nullptr;
    Status st = pager.GetPage(ref, &page);
    if (!st.ok()) return st;
    const int pageLevel = page->page.level;
    // The root (-1) may have any level, and each child is pushed with its parent's level minus
    // one. Example: root level 2 needs children of level 1 whose children are leaves. The message
    // adds 1 back to name the parent's level.
    if (level >= 0 && pageLevel != level) {
      *problem = "page " + std::to_string(ref) + " has level " + std::to_string(pageLevel) +
                 " below a page of level " + std::to_string(level + 1);
      return Status::Ok();
    }
    // Grows the per-level counts to fit the deepest level seen so far.
    if (census->pagesPerLevel.size() <= static_cast<size_t>(pageLevel)) {
      census->pagesPerLevel.resize(static_cast<size_t>(pageLevel) + 1);
    }
    ++census->pagesPerLevel[static_cast<size_t>(pageLevel)];
    ++census->pages;
    const uint32_t block = pager.BlockOf(ref);
    // A block number past the array is not counted.
    if (block < census->reachedPerBlock.size()) ++census->reachedPerBlock[block];
    if (page->page.IsLeaf()) {
      census->records += page->page.records.size();
    } else {
      for (const auto& record : page->page.records) pending.push_back({record.child, pageLevel - 1});
    }
    // The sizes as stored, from the page's own header.
    uint8_t head[64];
    // Reads the raw first 64 bytes of the page. Bytes 4-5 and 6-7 are little-endian 16-bit sizes;
    // e.g. 0x10, 0x01 give 272.
    st = pager.ReadBlocks(mivo::wmk::PageOffset(ref), head, sizeof head);
    if (!st.ok()) return st;
    const uint32_t stored = head[4] | (uint32_t(head[5]) << 8);
    const uint32_t expanded = head[6] | (uint32_t(head[7]) << 8);
    census->storedBytes += stored;
    census->uncompressedBytes += expanded;
    if (stored < expanded) ++census->compressed;
    if (progress) progress(context, census->pages);
    // Comes last in each round, after every use of `page`.
    pager.Trim();
  }
  return Status::Ok();
}

}  // namespace wmk
