// The page cache of one physical record file: parsed pages in an open-addressing table keyed
// by page reference, with the on-disk slot each occupies, a dirty mark and an LRU order of
// clean pages.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "runtime/files/wmk/page_format.h"

namespace mivo::wmk {

struct CachedPage {
  Page page;
  uint32_t ref = 0;
  uint32_t units = 0;        // units of the slot the page occupies (0: not placed yet)
  bool dirty = false;
  bool encodedValid = false;  // `encoded` matches `page`
  // The page's SizeBound() while `boundKnown`; the record tree keeps it up to date as it
  // changes the page and clears `boundKnown` when it cannot.
  bool boundKnown = false;
  uint32_t bound = 0;
  EncodedPage encoded;
  // A changed leaf that has not been used for a while is kept as its page image only (the
  // offset field 0, `page.records` and `encoded.body` freed), so that a long transaction holds
  // a few bytes per record instead of the parsed records; the pager expands it when it is used.
  std::vector<uint8_t> compact;
  uint64_t lastUse = 0;                  // the pager's use clock at the page's last GetPage
  std::list<CachedPage*>::iterator lru;  // valid while clean
  bool Compacted() const { return !compact.empty(); }
};

class PageCache {
 public:
  PageCache() = default;
  ~PageCache();
  PageCache(const PageCache&) = delete;
  PageCache& operator=(const PageCache&) = delete;

  CachedPage* Find(uint32_t ref) const {
    if (size_ == 0) return nullptr;
    for (size_t i = Home(ref);; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (!s.page) return nullptr;
      if (s.ref == ref) return s.page;
    }
  }
  // Adds a page under `ref` (which must be free in the cache).
  CachedPage* Add(uint32_t ref, std::unique_ptr<CachedPage> page);
  // Moves a cached page to another reference.
  void Rekey(CachedPage* page, uint32_t newRef);
  void Remove(CachedPage* page);
  void Clear();

  void MarkDirty(CachedPage* page);
  void MarkClean(CachedPage* page);
  void Touch(CachedPage* page) {  // most recently used
    if (!page->dirty) clean_.splice(clean_.end(), clean_, page->lru);
  }
  // Drops least recently used clean pages until at most `capacity` pages stay cached.
  void Trim(size_t capacity);

  size_t Size() const { return size_; }

 private:
  struct Slot {
    uint32_t ref = 0;
    CachedPage* page = nullptr;  // owned; null: a free slot
  };
  // Where the probe for `ref` starts: Fibonacci hashing spreads runs of references.
  size_t Home(uint32_t ref) const { return size_t(uint32_t(ref * 2654435769u) >> shift_) & mask_; }
  void Insert(uint32_t ref, CachedPage* page);
  // Takes the page of `ref` out of the table without freeing it.
  void Unlink(uint32_t ref);
  void Grow();

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  unsigned shift_ = 32;
  std::list<CachedPage*> clean_;  // front = least recently used
  size_t size_ = 0;
};

}  // namespace mivo::wmk
