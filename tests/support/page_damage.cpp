// Finding and damaging pages of a record file.
#include "tests/support/page_damage.h"

#include <memory>
#include <stdexcept>
#include <vector>

#include "runtime/files/wmk/file_header.h"
#include "runtime/files/wmk/page_format.h"
#include "runtime/files/wmk/pager.h"
#include "runtime/files/wmk/record_kinds.h"
#include "runtime/platform/file.h"

namespace mivo::testing {

namespace {

constexpr uint8_t kDamageByte = 0xEE;
constexpr size_t kKindOffset = 4;  // after the table number

// Opens only a file that already exists. A nonzero result throws, so callers never receive a null
// file.
std::unique_ptr<platform::File> OpenDisk(const std::string& path, platform::OpenMode mode) {
  std::unique_ptr<platform::File> file;
  if (platform::CurrentFileSystem().Open(path, mode, platform::CreateMode::OpenExisting, &file) != 0) {
    throw std::runtime_error("cannot open " + path);
  }
  return file;
}

// Judges a page by the kind byte in each record's key. A page above the leaves matches only Index,
// and a leaf with no records matches nothing. Definition needs one matching record, while every
// other kind needs all of them to match.
bool Holds(const wmk::Page& page, PageHolds holds) {
  if (!page.IsLeaf()) return holds == PageHolds::Index;
  if (holds == PageHolds::Index || page.records.empty()) return false;
  bool all = true, any = false;
  for (const wmk::PageRecord& record : page.records) {
    const std::string_view key = record.Key();
    // A key that starts with the table-name prefix, or is too short to reach the kind byte, gets
    // kind 0 instead of being read past its end.
    const uint8_t kind = key.size() > kKindOffset && uint8_t(key[0]) != wmk::kTableNamePrefix
                             ? uint8_t(key[kKindOffset])
                             : 0;
    bool match = false;
    switch (holds) {
      case PageHolds::DataRecords: match = kind == wmk::kKindDataRecord; break;
      // Key entries cover every kind from the first key number up to 0xF0, with 0xF0 itself
      // excluded.
      case PageHolds::KeyEntries: match = kind >= wmk::kFirstKeyNumber && kind < 0xF0; break;
      case PageHolds::Definition: match = kind == wmk::kKindDefinition; break;
      case PageHolds::Memos: match = kind == wmk::kKindMemo; break;
      case PageHolds::Index: break;
    }
    all = all && match;
    any = any || match;
  }
  return holds == PageHolds::Definition ? any : all;
}

}  // namespace

// Gives none when the file fails to load, has no root, or has any page that fails to read during
// the walk.
std::optional<uint32_t> FindPage(const std::string& diskPath, PageHolds holds, size_t nth) {
  auto file = OpenDisk(diskPath, platform::OpenMode::ReadOnly);
  wmk::Pager pager(file.get(), nullptr);
  if (!pager.Load().ok() || pager.Header().root == wmk::kNoRoot) return std::nullopt;
  // Depth first, children in key order.
  std::vector<uint32_t> pending = {pager.Header().root};
  while (!pending.empty()) {
    const uint32_t ref = pending.back();
    pending.pop_back();
    wmk::CachedPage* page = nullptr;
    if (!pager.GetPage(ref, &page).ok()) return std::nullopt;
    // The count goes down only on matching pages. With nth=1 the first match brings it to 0 and
    // the second match is returned.
    if (Holds(page->page, holds) && nth-- == 0) return ref;
    if (!page->page.IsLeaf()) {
      // Children are pushed last to first, so the first child is popped next and the walk stays in
      // key order.
      for (auto it = page->page.records.rbegin(); it != page->page.records.rend(); ++it) {
        pending.push_back(it->child);
      }
    }
  }
  return std::nullopt;
}

// The page is first read through a read-only pager in its own scope, so that file is closed before
// the file is reopened for writing. Both the record count and the page's size in units come from
// this read.
size_t DamagePage(const std::string& diskPath, uint32_t ref) {
  size_t records = 0;
  uint32_t units = 0;
  {
    auto file = OpenDisk(diskPath, platform::OpenMode::ReadOnly);
    wmk::Pager pager(file.get(), nullptr);
    wmk::CachedPage* page = nullptr;
    if (!pager.Load().ok() || !pager.GetPage(ref, &page).ok()) {
      throw std::runtime_error("page " + std::to_string(ref) + " does not read");
    }
    records = page->page.records.size();
    units = pager.BlockOf(ref);
  }
  auto file = OpenDisk(diskPath, platform::OpenMode::ReadWrite);
  // The body is the whole block minus the page header. With units=2 that is
  // 2*kUnitSize-kPageHeaderSize bytes, all set to kDamageByte.
  const std::vector<uint8_t> body(size_t(units) * wmk::kUnitSize - wmk::kPageHeaderSize, kDamageByte);
  // The write starts after the header, which stays as it was, so the slot keeps its size.
  if (file->WriteAt(wmk::PageOffset(ref) + wmk::kPageHeaderSize, body.data(), body.size()) != 0) {
    throw std::runtime_error("cannot write " + diskPath);
  }
  return records;
}

}  // namespace mivo::testing
