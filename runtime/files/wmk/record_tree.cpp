// The record tree over the pager.
#include "runtime/files/wmk/record_tree.h"

#include <algorithm>
#include <cassert>

namespace mivo::wmk {

namespace {

// Size bounds at which a page is cut, counted as by Page::SizeBound.
constexpr size_t kSplitAbove = 15094;       // a page's size bound over this always splits
constexpr size_t kSplitAboveMany = 4096;    // ... over this when it holds more than 20 records
constexpr size_t kManyRecords = 20;
constexpr size_t kThinBelow = 1024;         // a page smaller than this looks for a partner
constexpr size_t kJoinUpTo = 3072;          // ... and joins it when both fit this together
// Marks that no position holds the newest record.
constexpr size_t kNone = size_t(-1);

// A page with fewer than two records never splits, however large it is, because there is nothing
// to cut it between.
bool NeedsSplit(const Page& p) {
  if (p.records.size() < 2) return false;
  size_t bound = p.SizeBound();
  return bound > kSplitAbove || (bound > kSplitAboveMany && p.records.size() > kManyRecords);
}

// What one record adds to its page's size bound.
size_t RecordBound(const Page& p, const PageRecord& r) { return r.bytes.size() + 5 + (p.level ? 4 : 0); }

// The page's size bound, computed once and then kept up to date by the changes below.
size_t BoundOf(CachedPage* page) {
  // Computes the bound once and caches it. The assert checks in debug builds that the incremental
  // updates kept the cache exact.
  if (!page->boundKnown) {
    page->bound = uint32_t(page->page.SizeBound());
    page->boundKnown = true;
  }
  assert(page->bound == page->page.SizeBound());
  return page->bound;
}

// When the bound is not known, nothing is added; the next BoundOf recomputes it. RecordBound uses
// the page's level, so the call must come while the level still applies: index records add 4 bytes
// for their child reference.
void AddToBound(CachedPage* page, const PageRecord& r) {
  if (page->boundKnown) page->bound += uint32_t(RecordBound(page->page, r));
}

void SubtractFromBound(CachedPage* page, const PageRecord& r) {
  if (page->boundKnown) page->bound -= uint32_t(RecordBound(page->page, r));
}

// Used after bulk changes (a split, a merge, a level change) where adding up per-record changes is
// not worth it.
void ForgetBound(CachedPage* page) { page->boundKnown = false; }

// Same rule as NeedsSplit(const Page&), using the cached bound.
bool NeedsSplit(CachedPage* page) {
  const Page& p = page->page;
  if (p.records.size() < 2) return false;
  size_t bound = BoundOf(page);
  return bound > kSplitAbove || (bound > kSplitAboveMany && p.records.size() > kManyRecords);
}

// Applies the split rule to records [from, to) as if they stood alone on a page with its header.
// SplitPoint uses it to see whether the records left after cutting off one record would fit.
bool NeedsSplitRange(const Page& p, size_t from, size_t to) {
  size_t n = to - from;
  if (n < 2) return false;
  size_t bound = kPageHeaderSize;
  for (size_t i = from; i < to; ++i) bound += p.records[i].bytes.size() + 5 + (p.level ? 4 : 0);
  return bound > kSplitAbove || (bound > kSplitAboveMany && n > kManyRecords);
}

// Where to cut a full page: after the last record when the newest record was added at the
// end (ascending loads fill pages completely), before it when added at the front, otherwise
// in the middle by bytes.
size_t SplitPoint(const Page& p, size_t inserted) {
  // For example, four records of 100 bytes each in the middle case: each counts 105, for a total
  // of 420. `acc` reaches 105, then 210, and stops because 210 * 2 is not below 420. So j = 2, and
  // two records stay on the left.
  size_t n = p.records.size();
  // The newest record came last: the right page gets only that record, provided the rest fits
  // alone.
  if (inserted == n - 1 && !NeedsSplitRange(p, 0, n - 1)) return n - 1;
  // The newest record came first: the left page keeps only that record.
  if (inserted == 0 && !NeedsSplitRange(p, 1, n)) return 1;
  size_t total = 0;
  for (const PageRecord& r : p.records) total += r.bytes.size() + 5;
  size_t acc = 0, j = 0;
  while (j < n && acc * 2 < total) acc += p.records[j++].bytes.size() + 5;
  // The clamp keeps at least one record on each side.
  return std::clamp<size_t>(j, 1, n - 1);
}

// The shortest prefix of `right` that sorts after `left` (left < right).
std::string ShortSeparator(std::string_view left, std::string_view right) {
  // For example, "apple" and "apricot" share "ap", so the result is "apr". If `left` is a prefix
  // of `right`, the result is `left` plus one byte of `right`.
  size_t c = 0;
  while (c < left.size() && c < right.size() && left[c] == right[c]) ++c;
  return std::string(right.substr(0, std::min(c + 1, right.size())));
}

// The key of an index page's first record only has to route to the page itself: descents
// take the first child for every key below the second record. When the first child has gone
// (JoinAfterErase), the next record's separator moves into first place and may lie above
// keys that later reach that child. Before the first child is split, that key is lowered to
// the child's own first key, so that the new separator after it keeps the page in order.
// `childFirst` routes to the child (and so to the page) and sorts before `separator`.
void LowerFirstSeparator(CachedPage* parent, size_t index, std::string_view separator,
                         std::string_view childFirst) {
  // Only the first child's separator needs lowering, and only when it does not already sort below
  // the new separator.
  if (index != 0) return;
  PageRecord& first = parent->page.records[0];
  if (first.Key() < separator) return;
  SubtractFromBound(parent, first);
  first.bytes.assign(childFirst);
  first.keyLength = uint16_t(first.bytes.size());
  AddToBound(parent, first);
}

}  // namespace

// On first use, this creates an empty leaf as the root and records it in the header.
Status RecordTree::Root(CachedPage** root) {
  if (pager_->Header().root == kNoRoot) {
    CachedPage* page = pager_->NewPage(0);
    pager_->MutableHeader().root = page->ref;
    pager_->NoteHeaderChange();
    *root = page;
    return Status::Ok();
  }
  Status st = pager_->GetPage(pager_->Header().root, root);
  return st;
}

// Fills `path` from root to leaf with the child index taken at each index page. The leaf's index
// is an unused 0. The depth limit stops a cycle of pages from looping forever, and each child must
// sit exactly one level below its parent.
Status RecordTree::Descend(std::string_view key, std::vector<Step>* path) {
  path->clear();
  path->reserve(8);  // room for any tree of a real file: one allocation per descent
  CachedPage* at;
  Status st = pager_->GetPage(pager_->Header().root, &at);
  if (!st.ok()) return st;
  for (;;) {
    if (path->size() > kMaxPageLevel) return Status::Corrupt(Check::TreeDepth);
    if (at->page.IsLeaf()) {
      path->push_back({at, 0});
      return Status::Ok();
    }
    size_t i = ChildIndexFor(at->page, key);
    path->push_back({at, i});
    CachedPage* child;
    st = pager_->GetPage(at->page.records[i].child, &child);
    if (!st.ok()) return st;
    if (child->page.level + 1 != at->page.level) return Status::Corrupt(Check::TreeChildLevel);
    at = child;
  }
}

// Follows the first or, with `last`, the last child down to a leaf. It appends to `path` without
// clearing it, so StepLeaf can continue an existing path.
Status RecordTree::DescendEdge(CachedPage* at, bool last, std::vector<Step>* path) {
  for (;;) {
    if (path->size() > kMaxPageLevel) return Status::Corrupt(Check::TreeDepth);
    if (at->page.IsLeaf()) {
      path->push_back({at, 0});
      return Status::Ok();
    }
    size_t i = last ? at->page.records.size() - 1 : 0;
    path->push_back({at, i});
    CachedPage* child;
    Status st = pager_->GetPage(at->page.records[i].child, &child);
    if (!st.ok()) return st;
    if (child->page.level + 1 != at->page.level) return Status::Corrupt(Check::TreeChildLevel);
    at = child;
  }
}

// Drops the leaf and climbs to the nearest ancestor that has a sibling child in the wanted
// direction. It then descends that subtree's near edge (its first child when moving forward).
// Returns NotFound with `path` empty when no leaf lies further on.
Status RecordTree::StepLeaf(std::vector<Step>* path, bool forward) {
  path->pop_back();
  while (!path->empty()) {
    Step& top = path->back();
    size_t n = top.page->page.records.size();
    if (forward ? top.index + 1 < n : top.index > 0) {
      top.index += forward ? 1 : size_t(-1);
      CachedPage* child;
      Status st = pager_->GetPage(top.page->page.records[top.index].child, &child);
      if (!st.ok()) return st;
      if (child->page.level + 1 != top.page->page.level) return Status::Corrupt(Check::TreeChildLevel);
      return DescendEdge(child, !forward, path);
    }
    path->pop_back();
  }
  return Status::Of(Status::Kind::NotFound);
}

Status RecordTree::Find(std::string_view key, Seek how, TreeCursor* cursor) {
  cursor->valid = false;
  if (pager_->Header().root == kNoRoot) return Status::Of(Status::Kind::NotFound);
  std::vector<Step> path;
  Status st = Descend(key, &path);
  if (!st.ok()) {
    Done();
    return st;
  }
  // For an exact key, Before and AtOrBefore aim one slot below LowerBound or UpperBound. That slot
  // may be -1, or it may equal the size, which sends the loop to the neighbouring leaf; empty
  // leaves are stepped over the same way.
  bool forward = how == Seek::AtOrAfter || how == Seek::After;
  const Page* leaf = &path.back().page->page;
  ptrdiff_t pos;
  switch (how) {
    case Seek::AtOrAfter: pos = ptrdiff_t(leaf->LowerBound(key)); break;
    case Seek::After: pos = ptrdiff_t(leaf->UpperBound(key)); break;
    case Seek::AtOrBefore: pos = ptrdiff_t(leaf->UpperBound(key)) - 1; break;
    default: pos = ptrdiff_t(leaf->LowerBound(key)) - 1; break;
  }
  for (size_t guard = 0; st.ok(); ++guard) {
    if (pos >= 0 && size_t(pos) < leaf->records.size()) break;
    st = StepLeaf(&path, forward);
    if (!st.ok()) break;
    leaf = &path.back().page->page;
    pos = forward ? 0 : ptrdiff_t(leaf->records.size()) - 1;
  }
  if (st.ok()) {
    const PageRecord& r = leaf->records[size_t(pos)];
    // A step that does not lead past the key means pages out of order: a damaged file, in
    // which stepping on would go round in circles.
    int order = CompareKeys(r.Key(), key);
    if ((how == Seek::After && order <= 0) || (how == Seek::Before && order >= 0)) {
      Done();
      return Status::Corrupt(Check::PageOrder);
    }
    cursor->record = r.bytes;
    cursor->keyLength = r.keyLength;
    cursor->valid = true;
  }
  Done();
  return st;
}

// An exact lookup: the nearest record at or after `key` must carry that very key.
Status RecordTree::Get(std::string_view key, TreeCursor* cursor) {
  Status st = Find(key, Seek::AtOrAfter, cursor);
  if (st.ok() && cursor->Key() != key) {
    cursor->valid = false;
    return Status::Of(Status::Kind::NotFound);
  }
  return st;
}

// Starts at the rightmost leaf and steps backward past empty ones. An empty root leaf ends in
// NotFound.
Status RecordTree::Last(TreeCursor* cursor) {
  cursor->valid = false;
  if (pager_->Header().root == kNoRoot) return Status::Of(Status::Kind::NotFound);
  CachedPage* root;
  Status st = pager_->GetPage(pager_->Header().root, &root);
  std::vector<Step> path;
  if (st.ok()) st = DescendEdge(root, true, &path);
  while (st.ok() && path.back().page->page.records.empty()) st = StepLeaf(&path, false);
  if (st.ok()) {
    const PageRecord& r = path.back().page->page.records.back();
    cursor->record = r.bytes;
    cursor->keyLength = r.keyLength;
    cursor->valid = true;
  }
  Done();
  return st;
}

// Limits are checked and duplicates rejected before the page changes. `pos` goes to Rebalance so
// that a split can cut next to the newest record.
Status RecordTree::Insert(std::string_view key, std::string_view data) {
  if (key.size() > kMaxKeySize || key.size() + data.size() > kMaxStoredRecord) {
    return Status::Of(Status::Kind::TooLarge);
  }
  CachedPage* root;
  Status st = Root(&root);
  std::vector<Step> path;
  if (st.ok()) st = Descend(key, &path);
  if (!st.ok()) {
    Done();
    return st;
  }
  CachedPage* leaf = path.back().page;
  size_t pos = leaf->page.LowerBound(key);
  if (pos < leaf->page.records.size() && leaf->page.records[pos].Key() == key) {
    Done();
    return Status::Of(Status::Kind::Duplicate);
  }
  PageRecord record;
  record.bytes.reserve(key.size() + data.size());
  record.bytes.append(key).append(data);
  record.keyLength = uint16_t(key.size());
  AddToBound(leaf, record);
  leaf->page.records.insert(leaf->page.records.begin() + ptrdiff_t(pos), std::move(record));
  pager_->MarkDirty(leaf);
  st = Rebalance(&path, pos);
  Done();
  return st;
}

Status RecordTree::DescendToExact(std::string_view key, std::vector<Step>* path, size_t* pos) {
  Status st = Descend(key, path);
  if (!st.ok()) return st;
  const Page& leaf = path->back().page->page;
  *pos = leaf.LowerBound(key);
  if (*pos >= leaf.records.size() || leaf.records[*pos].Key() != key) {
    return Status::Of(Status::Kind::NotFound);
  }
  return st;
}

// The key and keyLength stay; only the bytes after the key change. The record may grow, so
// Rebalance runs, or it may shrink, so JoinAfterErase runs.
Status RecordTree::Replace(std::string_view key, std::string_view data) {
  if (key.size() + data.size() > kMaxStoredRecord) return Status::Of(Status::Kind::TooLarge);
  if (pager_->Header().root == kNoRoot) return Status::Of(Status::Kind::NotFound);
  std::vector<Step> path;
  size_t pos = 0;
  Status st = DescendToExact(key, &path, &pos);
  if (!st.ok()) {
    Done();
    return st;
  }
  CachedPage* leaf = path.back().page;
  PageRecord& r = leaf->page.records[pos];
  SubtractFromBound(leaf, r);
  r.bytes.resize(key.size());
  r.bytes.append(data);
  AddToBound(leaf, r);
  pager_->MarkDirty(leaf);
  st = Rebalance(&path, pos);
  if (st.ok()) st = JoinAfterErase(&path);
  Done();
  return st;
}

// Removing the record can empty or thin the leaf, so JoinAfterErase follows.
Status RecordTree::Erase(std::string_view key) {
  if (pager_->Header().root == kNoRoot) return Status::Of(Status::Kind::NotFound);
  std::vector<Step> path;
  size_t pos = 0;
  Status st = DescendToExact(key, &path, &pos);
  if (!st.ok()) {
    Done();
    return st;
  }
  CachedPage* leaf = path.back().page;
  SubtractFromBound(leaf, leaf->page.records[pos]);
  leaf->page.records.erase(leaf->page.records.begin() + ptrdiff_t(pos));
  pager_->MarkDirty(leaf);
  st = JoinAfterErase(&path);
  Done();
  return st;
}

// Cuts `child` until it fits, inserting each new right page after it in `parent` (at index + 1).
// The right part is split on its own recursively. `inserted` follows the newest record into
// whichever half got it and becomes kNone in the other.
Status RecordTree::SplitUntilFits(CachedPage* parent, size_t index, CachedPage* child,
                                  size_t inserted) {
  while (NeedsSplit(child)) {
    Page& p = child->page;
    size_t j = SplitPoint(p, inserted);
    CachedPage* right = pager_->NewPage(p.level);
    right->page.records.assign(std::make_move_iterator(p.records.begin() + ptrdiff_t(j)),
                               std::make_move_iterator(p.records.end()));
    p.records.resize(j);
    ForgetBound(child);
    // Leaves take the shortest key that separates the two sides. Index pages reuse the right
    // page's first key, which already routes.
    std::string separator = p.IsLeaf()
                                ? ShortSeparator(p.records.back().Key(), right->page.records.front().Key())
                                : std::string(right->page.records.front().Key());
    // Must run before the new separator goes in, so that the parent stays in order.
    LowerFirstSeparator(parent, index, separator, p.records.front().Key());
    PageRecord entry;
    entry.keyLength = uint16_t(separator.size());
    entry.bytes = std::move(separator);
    entry.child = right->ref;
    AddToBound(parent, entry);
    parent->page.records.insert(parent->page.records.begin() + ptrdiff_t(index + 1), std::move(entry));
    pager_->MarkDirty(parent);
    pager_->MarkDirty(child);
    size_t insertedRight = inserted != kNone && inserted >= j ? inserted - j : kNone;
    Status st = SplitUntilFits(parent, index + 1, right, insertedRight);
    if (!st.ok()) return st;
    inserted = inserted != kNone && inserted < j ? inserted : kNone;
  }
  return Status::Ok();
}

// Works from the leaf up. After a child splits, the parent's newest record is the separator just
// after the child taken, so the parent's own split can cut there.
Status RecordTree::Rebalance(std::vector<Step>* path, size_t inserted) {
  for (size_t d = path->size(); d-- > 0;) {
    CachedPage* page = (*path)[d].page;
    size_t before = d > 0 ? (*path)[d - 1].page->page.records.size() : 0;
    if (d > 0) {
      Status st = SplitUntilFits((*path)[d - 1].page, (*path)[d - 1].index, page, inserted);
      if (!st.ok()) return st;
      // The parent's newest records sit just after the child taken.
      inserted = (*path)[d - 1].page->page.records.size() != before ? (*path)[d - 1].index + 1 : kNone;
      continue;
    }
    // The root: it keeps its reference and grows a level, its records moving to a new child.
    while (NeedsSplit(page)) {
      if (page->page.level >= kMaxPageLevel) return Status::Corrupt(Check::TreeDepth);
      CachedPage* child = pager_->NewPage(page->page.level);
      child->page.records = std::move(page->page.records);
      // A moved-from vector is valid but unspecified, so it is cleared explicitly.
      page->page.records.clear();
      ForgetBound(page);
      page->page.level++;
      PageRecord entry;
      entry.child = child->ref;
      page->page.records.push_back(std::move(entry));
      pager_->MarkDirty(page);
      Status st = SplitUntilFits(page, 0, child, inserted);
      if (!st.ok()) return st;
      inserted = kNone;
    }
  }
  return Status::Ok();
}

Status RecordTree::JoinAfterErase(std::vector<Step>* path) {
  // Works from the leaf up. An empty child loses its parent entry and its page. A child below
  // kThinBelow is merged with a sibling when the parent has another child.
  for (size_t d = path->size() - 1; d > 0; --d) {
    CachedPage* child = (*path)[d].page;
    CachedPage* parent = (*path)[d - 1].page;
    size_t i = (*path)[d - 1].index;
    Page& pp = parent->page;
    if (child->page.records.empty()) {
      SubtractFromBound(parent, pp.records[i]);
      pp.records.erase(pp.records.begin() + ptrdiff_t(i));
      pager_->FreePage(child);
      pager_->MarkDirty(parent);
      continue;
    }
    if (BoundOf(child) >= kThinBelow || pp.records.size() < 2) continue;
    // The child is paired with its right sibling, or with its left one when it is the last child.
    // For example, child 3 of four pairs records 2 and 3.
    size_t leftIndex = i + 1 < pp.records.size() ? i : i - 1;
    CachedPage* left;
    CachedPage* right;
    Status st = pager_->GetPage(pp.records[leftIndex].child, &left);
    if (st.ok()) st = pager_->GetPage(pp.records[leftIndex + 1].child, &right);
    if (!st.ok()) return st;
    if (left->page.level != child->page.level || right->page.level != child->page.level) {
      return Status::Corrupt(Check::TreeChildLevel);
    }
    // The merge is built aside so that, if the result is too large, both pages stay as they were.
    Page merged;
    merged.level = left->page.level;
    merged.records.reserve(left->page.records.size() + right->page.records.size());
    for (const PageRecord& r : left->page.records) merged.records.push_back(r);
    for (const PageRecord& r : right->page.records) merged.records.push_back(r);
    if (!merged.IsLeaf()) {
      // The right page's first separator becomes the one its parent held for it.
      PageRecord& first = merged.records[left->page.records.size()];
      first.bytes = std::string(pp.records[leftIndex + 1].Key());
      first.keyLength = uint16_t(first.bytes.size());
    }
    // The merged page must neither need a split nor exceed kJoinUpTo; otherwise the two pages are
    // left alone.
    if (NeedsSplit(merged) || merged.SizeBound() > kJoinUpTo) continue;
    left->page.records = std::move(merged.records);
    ForgetBound(left);
    pager_->MarkDirty(left);
    SubtractFromBound(parent, pp.records[leftIndex + 1]);
    pp.records.erase(pp.records.begin() + ptrdiff_t(leftIndex + 1));
    pager_->FreePage(right);
    pager_->MarkDirty(parent);
  }
  // A root index page with a single child takes over that child's records.
  CachedPage* root = (*path)[0].page;
  // The root keeps its reference while taking over the records and level of its only child,
  // repeated until it has several children or is a leaf.
  while (root->page.level > 0 && root->page.records.size() == 1) {
    CachedPage* child;
    Status st = pager_->GetPage(root->page.records[0].child, &child);
    if (!st.ok()) return st;
    if (child->page.level + 1 != root->page.level) return Status::Corrupt(Check::TreeChildLevel);
    root->page.records = std::move(child->page.records);
    root->page.level = child->page.level;
    ForgetBound(root);
    pager_->FreePage(child);
    pager_->MarkDirty(root);
  }
  // An index root left with no records becomes an empty leaf.
  if (root->page.level > 0 && root->page.records.empty()) {
    root->page.level = 0;
    ForgetBound(root);
    pager_->MarkDirty(root);
  }
  return Status::Ok();
}

// Walks the whole tree, counting leaf records into `records` when given.
Status RecordTree::Verify(size_t* records) {
  size_t count = 0;
  Status st = Status::Ok();
  if (pager_->Header().root != kNoRoot) {
    st = VerifyPage(pager_->Header().root, -1, {}, nullptr, 0, &count);
  }
  if (records) *records = count;
  Done();
  return st;
}

// Checks that each page is at the expected level (the root, at -1, may be any), that non-root
// pages are not empty, that keys strictly ascend, and that keys lie in [low, high). An index
// page's first key is exempt from `low`, since it only routes.
Status RecordTree::VerifyPage(uint32_t ref, int level, std::string_view low, const std::string* high,
                              size_t depth, size_t* records) {
  if (depth > kMaxPageLevel) return Status::Corrupt(Check::TreeDepth);
  CachedPage* at;
  Status st = pager_->GetPage(ref, &at);
  if (!st.ok()) return st;
  // Copy what is needed: loading children may drop this page from the cache.
  Page page = at->page;
  if (level >= 0 && page.level != level) return Status::Corrupt(Check::TreeChildLevel);
  if (level >= 0 && page.records.empty()) return Status::Corrupt(Check::TreeEmptyPage);
  for (size_t i = 0; i < page.records.size(); ++i) {
    std::string_view key = page.records[i].Key();
    if (i > 0 && !(page.records[i - 1].Key() < key)) return Status::Corrupt(Check::PageOrder);
    bool checkLow = page.IsLeaf() || i > 0;
    if ((checkLow && key < low) || (high && !(key < *high))) return Status::Corrupt(Check::PageOrder);
  }
  if (page.IsLeaf()) {
    *records += page.records.size();
    return Status::Ok();
  }
  for (size_t i = 0; i < page.records.size(); ++i) {
    // The first child inherits the page's low bound and every other child takes its own separator.
    // Each child's high bound is the next separator, or the page's own high bound for the last
    // child.
    std::string childLow(i == 0 ? low : page.records[i].Key());
    std::string childHigh;
    const std::string* h = high;
    if (i + 1 < page.records.size()) {
      childHigh = std::string(page.records[i + 1].Key());
      h = &childHigh;
    }
    st = VerifyPage(page.records[i].child, page.level - 1, childLow, h, depth + 1, records);
    if (!st.ok()) return st;
  }
  return Status::Ok();
}

}  // namespace mivo::wmk
