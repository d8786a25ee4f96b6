// The pager: page reads through the cache, page placement in the size blocks, commit images.
#include "runtime/files/wmk/pager.h"

#include <algorithm>
#include <cstring>

#include "runtime/files/wmk/byte_order.h"

namespace mivo::wmk {

Pager::Pager(platform::File* file, const Cipher* cipher) : file_(file), cipher_(cipher) {}

Pager::~Pager() = default;

Status Pager::WriteBlocks(uint64_t offset, const uint8_t* data, size_t length) {
  platform::IoError err;
  if (cipher_) {
    std::vector<uint8_t> copy(data, data + length);
    cipher_->Encipher(copy.data(), copy.size());
    err = file_->WriteAt(offset, copy.data(), copy.size());
  } else {
    err = file_->WriteAt(offset, data, length);
  }
  return err ? Status::Io(err) : Status::Ok();
}

Status Pager::ReadBlocks(uint64_t offset, uint8_t* data, size_t length) {
  size_t got = 0;
  platform::IoError err = file_->ReadAt(offset, data, length, &got);
  if (err) return Status::Io(err);
  if (got != length) return Status::Corrupt(Check::PageShortRead);
  if (cipher_) cipher_->Decipher(data, length);
  return Status::Ok();
}

Status Pager::WriteHeader(const FileHeader& header) {
  uint8_t bytes[kHeaderSize];
  header.Write(bytes);
  return WriteBlocks(0, bytes, kHeaderSize);
}

Status Pager::Load() {
  uint64_t size = 0;
  if (platform::IoError err = file_->Size(&size)) return Status::Io(err);
  DropCache();
  dirty_.clear();
  freed_.clear();
  if (size == 0) {
    header_ = FileHeader();
    committed_ = header_;
    newFile_ = true;
    headerChanged_ = true;
    return Status::Ok();
  }
  if (size < kHeaderSize) return Status::Of(Status::Kind::InvalidFile);
  uint8_t bytes[kHeaderSize];
  Status st = ReadBlocks(0, bytes, kHeaderSize);
  if (!st.ok()) return st.kind == Status::Kind::Corrupt ? Status::Of(Status::Kind::InvalidFile) : st;
  FileHeader h;
  st = FileHeader::Read(bytes, &h);
  if (!st.ok()) return st;
  header_ = h;
  NormalizeBlocks();
  committed_ = header_;
  newFile_ = false;
  headerChanged_ = false;
  return Status::Ok();
}

Status Pager::Refresh(bool* changed) {
  *changed = false;
  uint8_t bytes[kHeaderSize];
  Status st = ReadBlocks(0, bytes, kHeaderSize);
  if (!st.ok()) return st;
  FileHeader h;
  st = FileHeader::Read(bytes, &h);
  if (!st.ok()) return st;
  if (h.changeCounter > committed_.changeCounter) {
    *changed = true;
    DropCache();
    dirty_.clear();
    freed_.clear();
    header_ = h;
    NormalizeBlocks();
    committed_ = header_;
    newFile_ = false;
    headerChanged_ = false;
  }
  return Status::Ok();
}

void Pager::NormalizeBlocks() {
  // An empty block may name any place; put it where it keeps the blocks in order.
  for (uint32_t n = 1; n < kBlockCount; ++n) {
    if (header_.blockStart[n] == header_.blockEnd[n]) {
      header_.blockStart[n] = header_.blockEnd[n] = LowerEnd(n);
    }
  }
}

void Pager::DropCache() {
  cache_.Clear();
  dirty_.clear();
}

uint32_t Pager::BlockOf(uint32_t ref) const {
  for (uint32_t n = 1; n < kBlockCount; ++n) {
    uint32_t s = header_.blockStart[n], e = header_.blockEnd[n];
    if (ref >= s && ref < e) return (ref - s) % n == 0 ? n : 0;
  }
  return 0;
}

Status Pager::ReadPage(uint32_t ref, std::unique_ptr<CachedPage>* out) {
  uint32_t units = BlockOf(ref);
  if (units == 0) return Status::Corrupt(Check::PageNotInBlock);
  uint64_t offset = PageOffset(ref);
  auto redirected = redirect_.find(offset);
  uint64_t readAt = redirected == redirect_.end() ? offset : redirected->second;
  std::vector<uint8_t> image(size_t(units) * kUnitSize);
  Status st = ReadBlocks(readAt, image.data(), image.size());
  if (!st.ok()) return st;
  auto page = std::make_unique<CachedPage>();
  st = ParsePage(image.data(), image.size(), uint32_t(offset), &page->page);
  if (!st.ok()) return st;
  page->units = units;
  *out = std::move(page);
  return Status::Ok();
}

Status Pager::GetPage(uint32_t ref, CachedPage** page) {
  if (CachedPage* cached = cache_.Find(ref)) {
    cache_.Touch(cached);
    *page = cached;
    return Status::Ok();
  }
  if (IsProvisional(ref)) return Status::Corrupt(Check::PageNotInBlock);
  std::unique_ptr<CachedPage> loaded;
  Status st = ReadPage(ref, &loaded);
  if (!st.ok()) return st;
  *page = cache_.Add(ref, std::move(loaded));
  return Status::Ok();
}

CachedPage* Pager::NewPage(uint8_t level) {
  auto page = std::make_unique<CachedPage>();
  page->page.level = level;
  page->dirty = true;
  CachedPage* p = cache_.Add(nextProvisional_++, std::move(page));
  dirty_.insert(p);
  return p;
}

void Pager::MarkDirty(CachedPage* page) {
  page->encodedValid = false;
  cache_.MarkDirty(page);
  dirty_.insert(page);
}

void Pager::FreePage(CachedPage* page) {
  if (!IsProvisional(page->ref)) freed_.emplace_back(page->ref, page->units);
  dirty_.erase(page);
  cache_.Remove(page);
}

void Pager::Rollback() {
  DropCache();
  freed_.clear();
  header_ = committed_;
  headerChanged_ = false;
}

Status Pager::Encode(CachedPage* page) {
  if (page->encodedValid) return Status::Ok();
  Status st = EncodePage(page->page, &page->encoded);
  if (!st.ok()) return st;
  page->encodedValid = true;
  return Status::Ok();
}

Status Pager::FindParent(CachedPage* page, CachedPage** parent, size_t* index) {
  if (page->page.records.empty()) return Status::Corrupt(Check::TreeEmptyPage);
  std::string key(page->page.records.front().Key());
  CachedPage* at;
  Status st = GetPage(header_.root, &at);
  if (!st.ok()) return st;
  for (size_t depth = 0; depth <= kMaxPageLevel; ++depth) {
    if (at->page.level <= page->page.level || at->page.records.empty()) break;
    size_t i = ChildIndexFor(at->page, key);
    uint32_t child = at->page.records[i].child;
    if (at->page.level == page->page.level + 1) {
      if (child != page->ref) break;
      *parent = at;
      *index = i;
      return Status::Ok();
    }
    st = GetPage(child, &at);
    if (!st.ok()) return st;
  }
  return Status::Corrupt(Check::TreeParentMissing);
}

Status Pager::Relocate(CachedPage* page, uint32_t newRef) {
  if (page->ref == header_.root) {
    header_.root = newRef;
  } else {
    CachedPage* parent;
    size_t index;
    Status st = FindParent(page, &parent, &index);
    if (!st.ok()) return st;
    parent->page.records[index].child = newRef;
    // The child array lies outside the compressed body: the parent's encoding stays valid.
    cache_.MarkDirty(parent);
    dirty_.insert(parent);
  }
  cache_.Rekey(page, newRef);
  return Status::Ok();
}

Status Pager::MovePageAt(uint32_t from, uint32_t to) {
  CachedPage* page;
  Status st = GetPage(from, &page);
  if (!st.ok()) return st;
  st = Relocate(page, to);
  if (!st.ok()) return st;
  cache_.MarkDirty(page);
  dirty_.insert(page);
  ++pagesMoved_;
  return Status::Ok();
}

Status Pager::ReleaseSlot(uint32_t ref, uint32_t n) {
  pendingFree_.erase(ref);
  uint32_t& start = header_.blockStart[n];
  uint32_t& end = header_.blockEnd[n];
  for (;;) {
    if (ref == start) {
      start += n;
      return Status::Ok();
    }
    uint32_t last = end - n;
    if (ref == last) {
      end -= n;
      return Status::Ok();
    }
    if (pendingFree_.erase(last)) {
      end -= n;
      continue;
    }
    // Keep the block dense: its last page fills the hole.
    Status st = MovePageAt(last, ref);
    if (!st.ok()) return st;
    end -= n;
    return Status::Ok();
  }
}

Status Pager::MakeRoomAbove(uint32_t m, uint32_t need) {
  if (m + 1 >= kBlockCount) return Status::Ok();  // the last block grows into the file's end
  uint32_t k = m + 1;
  for (size_t guard = 0; header_.blockStart[k] - header_.blockEnd[m] < need; ++guard) {
    if (guard > (1u << 24)) return Status::Corrupt(Check::AllocationFailed);
    uint32_t& start = header_.blockStart[k];
    uint32_t& end = header_.blockEnd[k];
    if (start == end) {
      uint32_t d = need - (start - header_.blockEnd[m]);
      Status st = MakeRoomAbove(k, d);
      if (!st.ok()) return st;
      start += d;
      end += d;
    } else {
      // Move the block's first page to its end.
      Status st = MakeRoomAbove(k, k);
      if (!st.ok()) return st;
      st = MovePageAt(start, end);
      if (!st.ok()) return st;
      start += k;
      end += k;
    }
  }
  return Status::Ok();
}

Status Pager::MakeRoomBelow(uint32_t m, uint32_t need, bool* done) {
  *done = false;
  uint64_t used = 0;
  for (uint32_t k = 1; k < m; ++k) used += header_.blockEnd[k] - header_.blockStart[k];
  if (uint64_t(header_.blockStart[m]) < used + need) return Status::Ok();
  while (header_.blockStart[m] - LowerEnd(m) < need) {
    uint32_t k = m - 1;
    if (k == 0) return Status::Ok();
    uint32_t& start = header_.blockStart[k];
    uint32_t& end = header_.blockEnd[k];
    bool ok;
    if (start == end) {
      uint32_t d = need - (header_.blockStart[m] - end);
      if (start - LowerEnd(k) < d) {
        Status st = MakeRoomBelow(k, d, &ok);
        if (!st.ok() || !ok) return st;
      }
      start -= d;
      end -= d;
    } else {
      if (start - LowerEnd(k) < k) {
        Status st = MakeRoomBelow(k, k, &ok);
        if (!st.ok() || !ok) return st;
      }
      // Move the block's last page to its front.
      Status st = MovePageAt(end - k, start - k);
      if (!st.ok()) return st;
      start -= k;
      end -= k;
    }
  }
  *done = true;
  return Status::Ok();
}

Status Pager::Allocate(uint32_t n, uint32_t* ref) {
  if (n == 0 || n > kMaxPageUnits) return Status::Corrupt(Check::PageWriteTooLarge);
  if (header_.blockStart[n] - LowerEnd(n) < n) {
    bool done;
    Status st = MakeRoomBelow(n, n, &done);
    if (!st.ok()) return st;
  }
  if (header_.blockStart[n] - LowerEnd(n) >= n) {
    header_.blockStart[n] -= n;
    *ref = header_.blockStart[n];
    return Status::Ok();
  }
  Status st = MakeRoomAbove(n, n);
  if (!st.ok()) return st;
  *ref = header_.blockEnd[n];
  header_.blockEnd[n] += n;
  if (uint64_t(PageOffset(header_.PagesEnd())) > 0xFFFFFF00ull) {
    return Status::Corrupt(Check::AllocationFailed);
  }
  return Status::Ok();
}

Status Pager::PrepareCommit(std::vector<PageWrite>* writes, FileHeader* newHeader) {
  writes->clear();
  // Release the slots of freed pages.
  pendingFree_.clear();
  for (auto& [ref, units] : freed_) pendingFree_.insert(ref);
  for (auto& [ref, units] : freed_) {
    if (!pendingFree_.count(ref)) continue;
    Status st = ReleaseSlot(ref, units);
    if (!st.ok()) return st;
  }
  freed_.clear();
  pendingFree_.clear();
  // Place every changed page whose size changed or that is new; moving pages to make room
  // may change more pages, so repeat until all fit their slots.
  for (bool placedAny = true; placedAny;) {
    placedAny = false;
    std::vector<CachedPage*> pages(dirty_.begin(), dirty_.end());
    std::sort(pages.begin(), pages.end(),
              [](const CachedPage* a, const CachedPage* b) { return a->ref < b->ref; });
    for (CachedPage* page : pages) {
      if (!dirty_.count(page)) continue;
      Status st = Encode(page);
      if (!st.ok()) return st;
      if (!IsProvisional(page->ref) && page->units == page->encoded.units) continue;
      if (!IsProvisional(page->ref)) {
        uint32_t oldRef = page->ref, oldUnits = page->units;
        st = Relocate(page, nextProvisional_++);
        if (!st.ok()) return st;
        st = ReleaseSlot(oldRef, oldUnits);
        if (!st.ok()) return st;
      }
      uint32_t ref;
      st = Allocate(page->encoded.units, &ref);
      if (!st.ok()) return st;
      st = Relocate(page, ref);
      if (!st.ok()) return st;
      page->units = page->encoded.units;
      placedAny = true;
    }
  }
  for (CachedPage* page : dirty_) {
    PageWrite w;
    w.ref = page->ref;
    ComposePageImage(page->page, page->encoded, uint32_t(PageOffset(page->ref)), &w.image);
    writes->push_back(std::move(w));
  }
  std::sort(writes->begin(), writes->end(),
            [](const PageWrite& a, const PageWrite& b) { return a.ref < b.ref; });
  uint64_t fileSize = 0;
  if (platform::IoError err = file_->Size(&fileSize)) return Status::Io(err);
  uint64_t length = std::max<uint64_t>({fileSize, PageOffset(header_.PagesEnd()), kHeaderSize});
  if (length > 0xFFFFFFFFull) return Status::Corrupt(Check::AllocationFailed);
  *newHeader = header_;
  newHeader->committedLength = newHeader->currentLength = uint32_t(length);
  ++newHeader->changeCounter;
  return Status::Ok();
}

void Pager::FinishCommit(const FileHeader& newHeader) {
  header_ = committed_ = newHeader;
  for (CachedPage* page : dirty_) cache_.MarkClean(page);
  pagesWritten_ += dirty_.size();
  dirty_.clear();
  headerChanged_ = false;
  newFile_ = false;
}

Status Pager::CommitInPlace() {
  if (!HasChanges()) return Status::Ok();
  std::vector<PageWrite> writes;
  FileHeader newHeader;
  Status st = PrepareCommit(&writes, &newHeader);
  if (!st.ok()) return st;
  for (const PageWrite& w : writes) {
    st = WriteBlocks(PageOffset(w.ref), w.image.data(), w.image.size());
    if (!st.ok()) return st;
  }
  if (platform::IoError err = file_->Flush()) return Status::Io(err);
  st = WriteHeader(newHeader);
  if (!st.ok()) return st;
  if (platform::IoError err = file_->Flush()) return Status::Io(err);
  FinishCommit(newHeader);
  return Status::Ok();
}

}  // namespace mivo::wmk
