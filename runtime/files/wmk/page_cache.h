// The page cache of one physical record file: parsed pages hashed by page reference into 100
// buckets, with the on-disk slot each occupies, a dirty mark and an LRU order of clean pages.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>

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
  std::list<CachedPage*>::iterator lru;  // valid while clean
};

class PageCache {
 public:
  static constexpr size_t kBuckets = 100;

  CachedPage* Find(uint32_t ref) const;
  // Adds a page under `ref` (which must be free in the cache).
  CachedPage* Add(uint32_t ref, std::unique_ptr<CachedPage> page);
  // Moves a cached page to another reference.
  void Rekey(CachedPage* page, uint32_t newRef);
  void Remove(CachedPage* page);
  void Clear();

  void MarkDirty(CachedPage* page);
  void MarkClean(CachedPage* page);
  void Touch(CachedPage* page);  // most recently used
  // Drops least recently used clean pages until at most `capacity` pages stay cached.
  void Trim(size_t capacity);

  size_t Size() const { return size_; }

 private:
  using Bucket = std::unordered_map<uint32_t, std::unique_ptr<CachedPage>>;
  Bucket& BucketOf(uint32_t ref) { return buckets_[ref % kBuckets]; }
  const Bucket& BucketOf(uint32_t ref) const { return buckets_[ref % kBuckets]; }

  std::array<Bucket, kBuckets> buckets_;
  std::list<CachedPage*> clean_;  // front = least recently used
  size_t size_ = 0;
};

}  // namespace mivo::wmk
