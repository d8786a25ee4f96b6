// The page-by-page scan of a damaged record file.
#include "tools/wmk/salvage_scan.h"

#include <vector>

#include "runtime/files/wmk/byte_order.h"
#include "runtime/files/wmk/file_header.h"
#include "runtime/files/wmk/page_format.h"
#include "runtime/files/wmk/pager.h"
#include "runtime/files/wmk/record_kinds.h"
#include "tools/wmk/store_reader.h"

namespace wmk {

namespace {

namespace fmt = mivo::wmk;

constexpr size_t kProbeSize = 64;  // reads are made in blocks of this size
constexpr size_t kKindOffset = 4;  // the kind byte follows the table number
constexpr uint8_t kLastKeyNumber = 0xEF;  // key numbers lie below the record kinds

// Keeps the records of a leaf that a copy needs.
void TakeLeaf(const fmt::Page& page, SalvageScan* scan) {
  for (const fmt::PageRecord& record : page.records) {
    const std::string_view key = record.Key();
    const std::string_view data = record.Data();
    if (key.empty()) continue;
    if (uint8_t(key[0]) != fmt::kTableNamePrefix && key.size() > kKindOffset) {
      const uint8_t kind = uint8_t(key[kKindOffset]);
      if (kind >= fmt::kFirstKeyNumber && kind <= kLastKeyNumber) {
        // A key entry: its data is the record number it stands for.
        if (data.size() == 4) {
          scan->namedByKeys[fmt::Get32BE(reinterpret_cast<const uint8_t*>(key.data()))].insert(fmt::Get32BE(reinterpret_cast<const uint8_t*>(data.data())));
        }
        continue;
      }
    }
    auto [it, added] = scan->records.emplace(std::string(key), std::string(data));
    if (!added) ++scan->duplicateCopies;
  }
}

// Reads and parses the page that should lie at `ref` in a slot of `units` units.
bool ReadSlot(fmt::Pager& pager, uint32_t ref, uint32_t units, fmt::Page* page) {
  std::vector<uint8_t> image(size_t(units) * fmt::kUnitSize);
  if (!pager.ReadBlocks(fmt::PageOffset(ref), image.data(), image.size()).ok()) return false;
  return fmt::ParsePage(image.data(), image.size(), uint32_t(fmt::PageOffset(ref)), page).ok();
}

void Take(const fmt::Page& page, SalvageScan* scan) {
  ++scan->pagesRead;
  if (page.IsLeaf()) TakeLeaf(page, scan);
}

// Every slot of every size block, as the header lays them out.
void ScanBlocks(StoreReader& store, SalvageScan* scan, void (*progress)(void*, uint64_t),
                void* context) {
  fmt::Pager& pager = store.Pages();
  const fmt::FileHeader& header = pager.Header();
  const uint64_t fileUnits = (store.FileSize() - fmt::kHeaderSize) / fmt::kUnitSize;
  for (uint32_t n = 1; n < fmt::kBlockCount; ++n) {
    for (uint32_t ref = header.blockStart[n]; ref + n <= header.blockEnd[n]; ref += n) {
      fmt::Page page;
      if (ref + n <= fileUnits && ReadSlot(pager, ref, n, &page)) {
        Take(page, scan);
      } else {
        scan->unreadablePages.push_back(ref);
      }
      if (progress) progress(context, fmt::PageOffset(ref + n));
    }
  }
}

// Every 256-byte unit of the file that starts a page carrying its own offset.
void ScanUnits(StoreReader& store, SalvageScan* scan, void (*progress)(void*, uint64_t),
               void* context) {
  fmt::Pager& pager = store.Pages();
  const uint64_t fileUnits = (store.FileSize() - fmt::kHeaderSize) / fmt::kUnitSize;
  for (uint64_t ref = 0; ref < fileUnits;) {
    uint8_t head[kProbeSize];
    uint32_t units = 1;
    if (pager.ReadBlocks(fmt::PageOffset(uint32_t(ref)), head, sizeof head).ok() &&
        fmt::Get32LE(head) == fmt::PageOffset(uint32_t(ref))) {
      const uint32_t stored = fmt::Get16LE(head + 4);
      const uint32_t slotUnits = (stored + fmt::kUnitSize - 1) / fmt::kUnitSize;
      fmt::Page page;
      if (stored >= fmt::kPageHeaderSize && slotUnits <= fmt::kMaxPageUnits &&
          ref + slotUnits <= fileUnits && ReadSlot(pager, uint32_t(ref), slotUnits, &page)) {
        Take(page, scan);
        units = slotUnits;
      }
    }
    ref += units;
    if (progress) progress(context, fmt::PageOffset(uint32_t(ref)));
  }
}

}  // namespace

void ScanForSalvage(StoreReader& store, bool headerUsable, SalvageScan* scan,
                    void (*progress)(void*, uint64_t), void* context) {
  *scan = SalvageScan();
  scan->headerUsable = headerUsable;
  if (headerUsable) {
    ScanBlocks(store, scan, progress, context);
  } else {
    ScanUnits(store, scan, progress, context);
  }
  store.Pages().Trim();
}

}  // namespace wmk
