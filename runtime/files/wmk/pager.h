// The pager of one physical record file: reads the header and pages (deciphering them), keeps
// parsed pages in its cache, hands out new pages, tracks changed and freed pages, and at commit
// time places every changed page in the block of its size, moving other pages as blocks shift,
// so that the caller can write the page images and the new header in an order of its choice.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/files/wmk/cipher.h"
#include "runtime/files/wmk/file_header.h"
#include "runtime/files/wmk/page_cache.h"
#include "runtime/files/wmk/status.h"
#include "runtime/platform/file.h"

namespace mivo::wmk {

class Pager {
 public:
  // `file` must outlive the pager; `cipher` (may be null) too.
  Pager(platform::File* file, const Cipher* cipher);
  ~Pager();
  Pager(const Pager&) = delete;
  Pager& operator=(const Pager&) = delete;

  // Reads the header; an empty file gives a fresh header. A short file or a wrong magic fail
  // with InvalidFile. Cached pages and any read redirect are dropped.
  Status Load();
  // Reads the header again; when another writer's change counter is higher, every cached
  // page is dropped. `*changed` tells whether that happened.
  Status Refresh(bool* changed);

  const FileHeader& Header() const { return header_; }
  // The header of the last committed state (Header() may hold changes not yet committed).
  const FileHeader& CommittedHeader() const { return committed_; }
  FileHeader& MutableHeader() { return header_; }  // the number counter and the root
  bool IsNewFile() const { return newFile_; }

  // The page of `ref` (from the cache, else read from the file). The pointer stays valid until
  // the next Trim, DropCache, Rollback or commit.
  Status GetPage(uint32_t ref, CachedPage** page);
  // A new empty page, not yet placed in the file (its reference is provisional).
  CachedPage* NewPage(uint8_t level);
  void MarkDirty(CachedPage* page);
  // Gives up a page; its slot is released at the next commit.
  void FreePage(CachedPage* page);
  // Issues the next table or record number from the header's counter.
  Status NextNumber(uint32_t* number) {
    Status st = header_.NextNumber(number);
    if (st.ok()) headerChanged_ = true;
    return st;
  }
  bool HasChanges() const { return !dirty_.empty() || !freed_.empty() || headerChanged_; }
  void NoteHeaderChange() { headerChanged_ = true; }

  // Keeps the cache within its capacity by dropping least recently used clean pages, and the
  // parsed changed leaves within their budget by compacting the least recently used ones.
  void Trim();
  void SetCacheCapacity(size_t pages) { capacity_ = pages; }
  // Bytes that the parsed forms of changed leaves may take before the coldest are compacted.
  void SetChangedLeafBudget(size_t bytes) { changedLeafBudget_ = bytes; }
  size_t CachedPages() const { return cache_.Size(); }
  void DropCache();

  // Page reads go through this map (file offset a page stands for -> where it lies now)
  // while an unfinished commit is being recovered.
  void SetReadRedirect(std::unordered_map<uint64_t, uint64_t> map) { redirect_ = std::move(map); }

  // Places every changed page and gives the references of the pages to write (ascending) and
  // the header that ends the commit (lengths set, change counter incremented). Nothing is
  // written. The pages stay as placed until FinishCommit or Rollback.
  Status PrepareCommit(std::vector<uint32_t>* refs, FileHeader* newHeader);
  // The image (plain, units x 256 bytes, its own offset in the first field) of a page that
  // PrepareCommit placed at `ref`. Images are composed when written, so that a commit never
  // holds a second copy of its pages.
  Status ComposeWrite(uint32_t ref, std::vector<uint8_t>* image);
  // After the caller wrote everything: the new header is taken over and all pages are clean.
  void FinishCommit(const FileHeader& newHeader);
  // Writes the prepared pages in place and then the header, flushing before and after the
  // header write. For callers that need no crash safety of their own.
  Status CommitInPlace();
  // Forgets all changes since the last commit.
  void Rollback();

  // Raw block I/O with the cipher applied; lengths must be multiples of 64.
  Status WriteBlocks(uint64_t offset, const uint8_t* data, size_t length);
  Status ReadBlocks(uint64_t offset, uint8_t* data, size_t length);
  Status WriteHeader(const FileHeader& header);

  // The block holding `ref` (its page size in units), or 0 when no block holds a page there.
  uint32_t BlockOf(uint32_t ref) const;

  // Statistics for benchmarks and tests.
  uint64_t PagesWritten() const { return pagesWritten_; }
  uint64_t PagesMoved() const { return pagesMoved_; }
  uint64_t PagesCompacted() const { return pagesCompacted_; }

 private:
  static constexpr uint32_t kProvisional = 0x80000000u;  // provisional references start here
  static bool IsProvisional(uint32_t ref) { return ref >= kProvisional; }

  Status ReadPage(uint32_t ref, std::unique_ptr<CachedPage>* out);
  Status Encode(CachedPage* page);
  // Turns a compacted page back into its parsed form (a no-op for a parsed one).
  Status Expand(CachedPage* page);
  Status Compact(CachedPage* page);
  // Compacts the least recently used parsed changed leaves while they exceed the budget.
  Status CompactColdLeaves();
  void AddDirty(CachedPage* page);
  Status Relocate(CachedPage* page, uint32_t newRef);
  Status FindParent(CachedPage* page, CachedPage** parent, size_t* index);
  void NoteChildren(CachedPage* parent);
  Status MovePageAt(uint32_t from, uint32_t to);
  using SlotsBySize = std::array<std::vector<uint32_t>, kBlockCount>;
  using PagesBySize = std::array<std::vector<CachedPage*>, kBlockCount>;
  // Gives every page of `pages` (by size) a slot: freed slots first, then new room.
  Status PlacePages(SlotsBySize* freeSlots, PagesBySize* pages);
  // Closes the ascending `holes` of block n: its ends shrink, its last pages fill the rest.
  Status CompactBlock(uint32_t n, const std::vector<uint32_t>& holes);
  // Grows every block n by extra[n] units, moving pages as blocks shift; hands out the slots.
  Status GrowBlocks(const std::array<uint32_t, kBlockCount>& extra, SlotsBySize* newSlots);
  void NormalizeBlocks();
  uint32_t LowerEnd(uint32_t block) const { return block <= 1 ? 0 : header_.blockEnd[block - 1]; }

  platform::File* file_;
  const Cipher* cipher_;
  FileHeader header_;
  FileHeader committed_;
  bool newFile_ = false;
  bool headerChanged_ = false;
  PageCache cache_;
  size_t capacity_ = 4096;
  // Far above what a transaction of 100,000 records takes: parsing a compacted leaf again costs
  // more than its memory saves, so only transactions that would outgrow memory compact.
  size_t changedLeafBudget_ = size_t(512) << 20;
  uint64_t useClock_ = 0;
  size_t dirtyAtLastLook_ = 0;  // changed pages when CompactColdLeaves last looked
  std::set<CachedPage*> dirty_;
  std::vector<std::pair<uint32_t, uint32_t>> freed_;  // (ref, units) of freed placed pages
  // While placing pages: the parent (and index in it) last seen for a child reference.
  std::unordered_map<uint32_t, std::pair<CachedPage*, size_t>> parentOf_;
  uint32_t nextProvisional_ = kProvisional;
  std::unordered_map<uint64_t, uint64_t> redirect_;
  uint64_t pagesWritten_ = 0;
  uint64_t pagesMoved_ = 0;
  uint64_t pagesCompacted_ = 0;
};

}  // namespace mivo::wmk
