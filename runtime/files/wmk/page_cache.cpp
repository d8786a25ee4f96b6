// The page cache of one physical record file.
#include "runtime/files/wmk/page_cache.h"

#include <cassert>

namespace mivo::wmk {

PageCache::~PageCache() {
  for (const Slot& s : slots_) delete s.page;
}

// The capacity stays a power of two (256 at first, then doubled), so mask_ can wrap probes. Every
// page is inserted again because its home slot depends on the capacity.
void PageCache::Grow() {
  std::vector<Slot> old = std::move(slots_);
  size_t capacity = old.empty() ? 256 : old.size() * 2;
  slots_.assign(capacity, Slot());
  mask_ = capacity - 1;
  shift_ = 32;
  // shift_ becomes 32 minus log2(capacity). For 256 slots it is 24, so Home uses the top 8 bits of
  // the multiplied reference.
  for (size_t c = capacity; c > 1; c >>= 1) --shift_;
  for (const Slot& s : old) {
    if (s.page) Insert(s.ref, s.page);
  }
}

// Linear probing to the first free slot. Add keeps at least half the slots free, so this loop
// always ends.
void PageCache::Insert(uint32_t ref, CachedPage* page) {
  size_t i = Home(ref);
  while (slots_[i].page) i = (i + 1) & mask_;
  slots_[i] = Slot{ref, page};
}

void PageCache::Unlink(uint32_t ref) {
  size_t i = Home(ref);
  while (slots_[i].page && slots_[i].ref != ref) i = (i + 1) & mask_;
  if (!slots_[i].page) return;
  // Backward shift: later entries of the probe run move up into the gap they may fill.
  for (size_t j = i;;) {
    slots_[i].page = nullptr;
    for (;;) {
      j = (j + 1) & mask_;
      if (!slots_[j].page) return;
      size_t home = Home(slots_[j].ref);
      // i is the gap and j the entry being looked at. The entry stays where it is when its home
      // lies cyclically in (i, j], because moving it into i would put it before its home and Find
      // would stop short of it. The second form handles a run that wrapped past the table's end.
      bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
      if (!stays) break;
    }
    slots_[i] = slots_[j];
    i = j;
  }
}

CachedPage* PageCache::Add(uint32_t ref, std::unique_ptr<CachedPage> page) {
  // Keeps the load at one half or less. With 256 slots, adding the 129th page grows the table to
  // 512; the first Add grows the empty table to 256.
  if ((size_ + 1) * 2 > slots_.size()) Grow();
  CachedPage* p = page.release();
  p->ref = ref;
  Insert(ref, p);
  ++size_;
  // Dirty pages stay off the clean list, so Trim cannot evict them. lru is only a placeholder
  // until MarkClean.
  if (p->dirty) {
    p->lru = clean_.end();
  } else {
    p->lru = clean_.insert(clean_.end(), p);
  }
  return p;
}

void PageCache::Rekey(CachedPage* page, uint32_t newRef) {
  assert(Find(newRef) == nullptr || Find(newRef) == page);
  Unlink(page->ref);
  page->ref = newRef;
  Insert(newRef, page);
}

void PageCache::Remove(CachedPage* page) {
  // Only clean pages have a list node to erase.
  if (!page->dirty) clean_.erase(page->lru);
  Unlink(page->ref);
  --size_;
  delete page;
}

// The table keeps its capacity, mask and shift; only the pages go.
void PageCache::Clear() {
  for (Slot& s : slots_) {
    delete s.page;
    s.page = nullptr;
  }
  clean_.clear();
  size_ = 0;
}

void PageCache::MarkDirty(CachedPage* page) {
  if (page->dirty) return;
  clean_.erase(page->lru);
  page->dirty = true;
}

void PageCache::MarkClean(CachedPage* page) {
  if (!page->dirty) return;
  page->dirty = false;
  page->lru = clean_.insert(clean_.end(), page);
}

void PageCache::Trim(size_t capacity) {
  // Can stop above `capacity` when only dirty pages are left.
  while (size_ > capacity && !clean_.empty()) {
    CachedPage* victim = clean_.front();
    clean_.pop_front();
    Unlink(victim->ref);
    --size_;
    delete victim;
  }
}

}  // namespace mivo::wmk
