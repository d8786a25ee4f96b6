// The page cache of one physical record file.
#include "runtime/files/wmk/page_cache.h"

namespace mivo::wmk {

CachedPage* PageCache::Find(uint32_t ref) const {
  const Bucket& b = BucketOf(ref);
  auto it = b.find(ref);
  return it == b.end() ? nullptr : it->second.get();
}

CachedPage* PageCache::Add(uint32_t ref, std::unique_ptr<CachedPage> page) {
  CachedPage* p = page.get();
  p->ref = ref;
  BucketOf(ref)[ref] = std::move(page);
  ++size_;
  if (p->dirty) {
    p->lru = clean_.end();
  } else {
    p->lru = clean_.insert(clean_.end(), p);
  }
  return p;
}

void PageCache::Rekey(CachedPage* page, uint32_t newRef) {
  Bucket& from = BucketOf(page->ref);
  auto it = from.find(page->ref);
  std::unique_ptr<CachedPage> owned = std::move(it->second);
  from.erase(it);
  page->ref = newRef;
  BucketOf(newRef)[newRef] = std::move(owned);
}

void PageCache::Remove(CachedPage* page) {
  if (!page->dirty) clean_.erase(page->lru);
  BucketOf(page->ref).erase(page->ref);
  --size_;
}

void PageCache::Clear() {
  for (Bucket& b : buckets_) b.clear();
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

void PageCache::Touch(CachedPage* page) {
  if (!page->dirty) clean_.splice(clean_.end(), clean_, page->lru);
}

void PageCache::Trim(size_t capacity) {
  while (size_ > capacity && !clean_.empty()) {
    CachedPage* victim = clean_.front();
    clean_.pop_front();
    victim->dirty = true;  // keeps Remove from touching the list again
    BucketOf(victim->ref).erase(victim->ref);
    --size_;
  }
}

}  // namespace mivo::wmk
