// The pager: page reads through the cache, page placement in the size blocks, commit images.
#include "runtime/files/wmk/pager.h"

#include <algorithm>
#include <cstring>

#include "runtime/files/wmk/block_layout.h"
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
  // The state the header on disk names: pages in place (a pending commit's map, if one is
  // to be read, is set again by the caller).
  redirect_.clear();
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
  dirtyAtLastLook_ = 0;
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
    Status st = Expand(cached);
    if (!st.ok()) return st;
    cache_.Touch(cached);
    cached->lastUse = ++useClock_;
    *page = cached;
    return Status::Ok();
  }
  if (IsProvisional(ref)) return Status::Corrupt(Check::PageNotInBlock);
  std::unique_ptr<CachedPage> loaded;
  Status st = ReadPage(ref, &loaded);
  if (!st.ok()) return st;
  *page = cache_.Add(ref, std::move(loaded));
  (*page)->lastUse = ++useClock_;
  return Status::Ok();
}

CachedPage* Pager::NewPage(uint8_t level) {
  auto page = std::make_unique<CachedPage>();
  page->page.level = level;
  page->dirty = true;
  CachedPage* p = cache_.Add(nextProvisional_++, std::move(page));
  p->lastUse = ++useClock_;
  dirty_.insert(p);
  return p;
}

void Pager::Trim() {
  cache_.Trim(capacity_);
  // Measuring the changed leaves walks them all: look again only once their number has grown
  // by a quarter (and by 64 pages), so that the looks of a transaction cost a few walks.
  constexpr size_t kLookStep = 64;
  if (dirty_.size() < dirtyAtLastLook_ + std::max(kLookStep, dirtyAtLastLook_ / 4)) return;
  dirtyAtLastLook_ = dirty_.size();
  // A failure leaves the page parsed, as it was: compaction only saves memory.
  (void)CompactColdLeaves();
}

namespace {
// What the parsed form of a leaf costs: its records' bytes and, per record, the record's
// fields and the string's heap block.
constexpr size_t kParsedRecordOverhead = sizeof(PageRecord) + 16;
size_t ParsedBytes(const CachedPage& page) {
  size_t bound = page.boundKnown ? page.bound : page.page.SizeBound();
  return bound + page.page.records.size() * kParsedRecordOverhead;
}
}  // namespace

Status Pager::CompactColdLeaves() {
  std::vector<std::pair<uint64_t, CachedPage*>> leaves;
  size_t total = 0;
  for (CachedPage* page : dirty_) {
    if (page->Compacted() || !page->page.IsLeaf() || page->page.records.empty()) continue;
    total += ParsedBytes(*page);
    leaves.emplace_back(page->lastUse, page);
  }
  if (total <= changedLeafBudget_) return Status::Ok();
  // Down to three quarters, so that the next look finds room again for a while.
  size_t target = changedLeafBudget_ / 4 * 3;
  std::sort(leaves.begin(), leaves.end());
  for (const auto& [use, page] : leaves) {
    if (total <= target) break;
    size_t bytes = ParsedBytes(*page);
    Status st = Compact(page);
    if (!st.ok()) return st;
    total -= bytes;
  }
  return Status::Ok();
}

Status Pager::Compact(CachedPage* page) {
  Status st = Encode(page);
  if (!st.ok()) return st;
  std::vector<uint8_t> image;
  ComposePageImage(page->page, page->encoded, 0, &image);
  page->compact = std::move(image);
  std::vector<PageRecord>().swap(page->page.records);
  std::vector<uint8_t>().swap(page->encoded.body);
  ++pagesCompacted_;
  return Status::Ok();
}

Status Pager::Expand(CachedPage* page) {
  if (!page->Compacted()) return Status::Ok();
  Page parsed;
  Status st = ParsePage(page->compact.data(), page->compact.size(), 0, &parsed);
  if (!st.ok()) return st;
  page->page = std::move(parsed);
  std::vector<uint8_t>().swap(page->compact);
  // The body was given up with the records: encode again at the commit.
  page->encodedValid = false;
  return Status::Ok();
}

void Pager::MarkDirty(CachedPage* page) {
  page->encodedValid = false;
  AddDirty(page);
}

void Pager::AddDirty(CachedPage* page) {
  // A cached page is marked dirty exactly while it is in dirty_: most calls end here.
  if (page->dirty) return;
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
  auto known = parentOf_.find(page->ref);
  if (known != parentOf_.end()) {
    auto [at, i] = known->second;
    if (i < at->page.records.size() && at->page.records[i].child == page->ref &&
        at->page.level == page->page.level + 1) {
      *parent = at;
      *index = i;
      return Status::Ok();
    }
  }
  Status expanded = Expand(page);
  if (!expanded.ok()) return expanded;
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
      // Pages that move are mostly neighbours: their parent is likely to be asked for again.
      NoteChildren(at);
      *parent = at;
      *index = i;
      return Status::Ok();
    }
    st = GetPage(child, &at);
    if (!st.ok()) return st;
  }
  return Status::Corrupt(Check::TreeParentMissing);
}

void Pager::NoteChildren(CachedPage* parent) {
  const auto& records = parent->page.records;
  for (size_t i = 0; i < records.size(); ++i) parentOf_[records[i].child] = {parent, i};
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
    parentOf_.erase(page->ref);
    parentOf_[newRef] = {parent, index};
    // The child array lies outside the compressed body: the parent's encoding stays valid.
    AddDirty(parent);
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
  AddDirty(page);
  ++pagesMoved_;
  return Status::Ok();
}

Status Pager::CompactBlock(uint32_t n, const std::vector<uint32_t>& holes) {
  // `holes` are ascending slots of the block that no page occupies any more. Holes at either
  // end shrink the block; every other hole takes the block's last page.
  uint32_t& start = header_.blockStart[n];
  uint32_t& end = header_.blockEnd[n];
  size_t lo = 0, hi = holes.size();
  while (lo < hi) {
    if (holes[hi - 1] == end - n) {
      end -= n;
      --hi;
    } else if (holes[lo] == start) {
      start += n;
      ++lo;
    } else {
      Status st = MovePageAt(end - n, holes[lo]);
      if (!st.ok()) return st;
      end -= n;
      ++lo;
    }
  }
  return Status::Ok();
}

Status Pager::GrowBlocks(const std::array<uint32_t, kBlockCount>& extra, SlotsBySize* newSlots) {
  BlockPlan plan = PlanBlockGrowth(header_, extra);
  if (PageOffset(0) + plan.pagesEnd * kUnitSize > 0xFFFFFF00ull) {
    return Status::Corrupt(Check::AllocationFailed);
  }
  // From the top down, so that every page moves into room the blocks above have left.
  for (uint32_t n = kBlockCount - 1; n >= 1; --n) {
    const BlockMove& b = plan.blocks[n];
    uint32_t start = header_.blockStart[n], end = header_.blockEnd[n];
    bool all = uint64_t(b.moved) * n == uint64_t(end) - start;
    for (uint32_t i = 0; i < b.moved; ++i) {
      uint32_t to = all ? start + b.shift + i * n : end + i * n;
      Status st = MovePageAt(start + i * n, to);
      if (!st.ok()) return st;
    }
    uint32_t oldEnd = start == end ? b.start : end + b.shift;
    std::vector<uint32_t>& slots = (*newSlots)[n];
    for (uint32_t ref = b.start; ref < b.start + b.front; ref += n) slots.push_back(ref);
    for (uint32_t ref = oldEnd; ref < b.end; ref += n) slots.push_back(ref);
    header_.blockStart[n] = b.start;
    header_.blockEnd[n] = b.end;
  }
  return Status::Ok();
}

Status Pager::PlacePages(SlotsBySize* freeSlots, PagesBySize* pages) {
  std::array<uint32_t, kBlockCount> extra{};
  bool grow = false;
  for (uint32_t n = 1; n < kBlockCount; ++n) {
    std::vector<uint32_t>& holes = (*freeSlots)[n];
    std::vector<CachedPage*>& want = (*pages)[n];
    std::sort(holes.begin(), holes.end());
    for (uint32_t ref : holes) {
      if (ref < header_.blockStart[n] || ref >= header_.blockEnd[n] || (ref - header_.blockStart[n]) % n) {
        return Status::Corrupt(Check::PageNotInBlock);
      }
    }
    // Freed slots go to new pages of their size first. Holes inside the block are taken
    // before those at its ends, which the block can simply give up.
    size_t low = 0, high = holes.size();
    while (low < high && holes[low] == header_.blockStart[n] + low * n) ++low;
    while (high > low && holes[high - 1] == header_.blockEnd[n] - (holes.size() - high + 1) * n) --high;
    std::vector<uint32_t> order(holes.begin() + low, holes.begin() + high);
    order.insert(order.end(), holes.begin() + high, holes.end());
    order.insert(order.end(), holes.begin(), holes.begin() + low);
    size_t given = std::min(order.size(), want.size());
    for (size_t i = 0; i < given; ++i) {
      Status st = Relocate(want[i], order[i]);
      if (!st.ok()) return st;
      want[i]->units = n;
    }
    want.erase(want.begin(), want.begin() + given);
    std::vector<uint32_t> left(order.begin() + given, order.end());
    std::sort(left.begin(), left.end());
    Status st = CompactBlock(n, left);
    if (!st.ok()) return st;
    holes.clear();
    extra[n] = uint32_t(want.size() * n);
    grow = grow || !want.empty();
  }
  if (!grow) return Status::Ok();
  SlotsBySize slots;
  Status st = GrowBlocks(extra, &slots);
  if (!st.ok()) return st;
  for (uint32_t n = 1; n < kBlockCount; ++n) {
    std::vector<CachedPage*>& want = (*pages)[n];
    if (slots[n].size() != want.size()) return Status::Corrupt(Check::AllocationFailed);
    for (size_t i = 0; i < want.size(); ++i) {
      st = Relocate(want[i], slots[n][i]);
      if (!st.ok()) return st;
      want[i]->units = n;
    }
    want.clear();
  }
  return Status::Ok();
}

Status Pager::PrepareCommit(std::vector<uint32_t>* refs, FileHeader* newHeader) {
  refs->clear();
  // Parent references found while placing stay valid only while no page leaves the cache.
  struct ForgetParents {
    std::unordered_map<uint32_t, std::pair<CachedPage*, size_t>>& map;
    ~ForgetParents() { map.clear(); }
  } forget{parentOf_};
  parentOf_.clear();
  SlotsBySize freeSlots;
  for (auto& [ref, units] : freed_) {
    if (units == 0 || units > kMaxPageUnits) return Status::Corrupt(Check::PageNotInBlock);
    freeSlots[units].push_back(ref);
  }
  freed_.clear();
  // Place every changed page that is new or whose size in units changed; moving pages to
  // make room changes more pages (never their size, unless a page read from the file encodes
  // differently now), so repeat until every page fits its slot.
  for (;;) {
    PagesBySize toPlace;
    bool any = false;
    std::vector<CachedPage*> pages(dirty_.begin(), dirty_.end());
    std::sort(pages.begin(), pages.end(),
              [](const CachedPage* a, const CachedPage* b) { return a->ref < b->ref; });
    for (CachedPage* page : pages) {
      Status st = Encode(page);
      if (!st.ok()) return st;
      uint32_t units = page->encoded.units;
      if (units == 0 || units > kMaxPageUnits) return Status::Corrupt(Check::PageWriteTooLarge);
      if (!IsProvisional(page->ref) && page->units == units) continue;
      if (!IsProvisional(page->ref)) {
        freeSlots[page->units].push_back(page->ref);
        st = Relocate(page, nextProvisional_++);
        if (!st.ok()) return st;
      }
      toPlace[units].push_back(page);
      any = true;
    }
    if (!any && std::all_of(freeSlots.begin(), freeSlots.end(), [](const auto& v) { return v.empty(); })) {
      break;
    }
    for (auto& list : toPlace) {
      std::sort(list.begin(), list.end(),
                [](const CachedPage* a, const CachedPage* b) { return a->ref < b->ref; });
    }
    Status st = PlacePages(&freeSlots, &toPlace);
    if (!st.ok()) return st;
  }
  for (CachedPage* page : dirty_) refs->push_back(page->ref);
  std::sort(refs->begin(), refs->end());
  uint64_t fileSize = 0;
  if (platform::IoError err = file_->Size(&fileSize)) return Status::Io(err);
  uint64_t length = std::max<uint64_t>({fileSize, PageOffset(header_.PagesEnd()), kHeaderSize});
  if (length > 0xFFFFFFFFull) return Status::Corrupt(Check::AllocationFailed);
  *newHeader = header_;
  newHeader->committedLength = newHeader->currentLength = uint32_t(length);
  ++newHeader->changeCounter;
  return Status::Ok();
}

Status Pager::ComposeWrite(uint32_t ref, std::vector<uint8_t>* image) {
  CachedPage* page = cache_.Find(ref);
  if (page == nullptr || !page->dirty || !page->encodedValid) {
    return Status::Corrupt(Check::PageNotInBlock);
  }
  uint32_t offset = uint32_t(PageOffset(ref));
  if (page->Compacted()) {
    *image = page->compact;
    Put32LE(image->data(), offset);
  } else {
    ComposePageImage(page->page, page->encoded, offset, image);
  }
  return Status::Ok();
}

void Pager::FinishCommit(const FileHeader& newHeader) {
  header_ = committed_ = newHeader;
  pagesWritten_ += dirty_.size();
  std::vector<CachedPage*> cold;
  for (CachedPage* page : dirty_) {
    cache_.MarkClean(page);
    if (page->Compacted()) cold.push_back(page);
  }
  dirty_.clear();
  dirtyAtLastLook_ = 0;
  // Compacted pages were not used for a while: they leave the cache with the commit.
  for (CachedPage* page : cold) cache_.Remove(page);
  headerChanged_ = false;
  newFile_ = false;
}

Status Pager::CommitInPlace() {
  if (!HasChanges()) return Status::Ok();
  std::vector<uint32_t> refs;
  FileHeader newHeader;
  Status st = PrepareCommit(&refs, &newHeader);
  if (!st.ok()) return st;
  std::vector<uint8_t> image;
  for (uint32_t ref : refs) {
    st = ComposeWrite(ref, &image);
    if (st.ok()) st = WriteBlocks(PageOffset(ref), image.data(), image.size());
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
