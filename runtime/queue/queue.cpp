// A queue: entries, cached orders, and the add, get, put, delete and sort operations.
//
// The insertion order always exists and always holds every entry; sorted orders come and
// go (at most kMaxSortedOrders, the least recently used one reused). Entries with equal
// keys keep the order in which they were added, so every sorted order is fully determined
// by its key list and an entry can be found in it by bisection.
#include "runtime/queue/queue.h"

#include <algorithm>
#include <new>

#include "runtime/core/error_state.h"
#include "runtime/queue/order_sort.h"
#include "runtime/queue/queue_order.h"
#include "runtime/values/calendar.h"

namespace mivo {
namespace {

// Orders up to this size take a new entry at its key position at once; a larger order
// takes kInsertBudget such inserts between two reads through it and then collects further
// entries behind its sorted part until it is next used, so that many adds cost one merge
// instead of one array shift each.
constexpr size_t kEagerLimit = 8192;
constexpr uint32_t kInsertBudget = 16;
constexpr uint32_t kChangeSeedFactor = 25781083;

}  // namespace

// changes_ starts from CLOCK() times kChangeSeedFactor, not from 0.
Queue::Queue(void* buffer, uint32_t size, std::vector<FieldRef> fields)
    : buffer_(static_cast<uint8_t*>(buffer)),
      size_(size),
      fields_(std::move(fields)),
      store_(size),
      changes_(static_cast<uint32_t>(CLOCK()) * kChangeSeedFactor) {
  // Two size_-byte halves, one per compared entry, needed only in compressed mode because View
  // reads uncompressed entries in place.
  if (store_.compressed()) scratch_.resize(static_cast<size_t>(size_) * 2);
  // The insertion order is created first and sits at the front, so it is current until a key list
  // is chosen.
  auto insertion = std::make_unique<QueueOrder>();
  insertion_ = insertion.get();
  orders_.push_back(std::move(insertion));
}

Queue::~Queue() { ReleaseEntries(); }

bool Queue::PostAndReturn(int code) {
  PostError(code);
  return code == errors::NoError;
}

bool Queue::IsCurrent(const QueueOrder* order) const {
  return !hasPending_ && orders_.front().get() == order;
}

// The throwaway comparer only validates the keys. A cached match is rotated to the front, keeping
// the rest in order: [A, B, C] with C found becomes [C, A, B]. An empty list matches the insertion
// order's empty keys.
bool Queue::ChooseOrder(const KeyList& keys) {
  KeyComparer probe;
  if (!probe.Resolve(keys, fields_, buffer_, size_)) return false;
  keyOrder_ = !keys.empty();
  if (hasPending_ && pending_ == keys) return true;
  for (size_t i = 0; i < orders_.size(); ++i) {
    if (orders_[i]->keys == keys) {
      std::rotate(orders_.begin(), orders_.begin() + static_cast<std::ptrdiff_t>(i),
                  orders_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      hasPending_ = false;
      return true;
    }
  }
  // An unknown list is only remembered; CurrentOrder builds it on first use.
  pending_ = keys;
  hasPending_ = true;
  return true;
}

// Sorts a copy of the insertion order; ties fall back to sequence, so the result depends only on
// the key list.
bool Queue::BuildPending() {
  KeyComparer comparer;
  comparer.Resolve(pending_, fields_, buffer_, size_);  // checked when the list was chosen
  // Resolve was already checked in ChooseOrder. With an empty scratch_ both pointers are the same,
  // and View ignores them when entries are stored as is.
  comparer.Bind(&store_, scratch_.data(), scratch_.data() + (scratch_.empty() ? 0 : size_));
  std::vector<QueueEntry*> entries;
  std::unique_ptr<QueueOrder> fresh;
  size_t sortedOrders = orders_.size() - 1;
  // Every allocation happens before sorting, and the reserve keeps the insert at the front from
  // throwing, so a failure leaves all orders unchanged.
  try {
    entries = insertion_->entries;
    if (sortedOrders < kMaxSortedOrders) {
      fresh = std::make_unique<QueueOrder>();
      orders_.reserve(orders_.size() + 1);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!SortEntries(entries.data(), entries.size(), comparer)) return false;
  ++sortPasses_;
  size_t index = 0;
  if (fresh) {
    orders_.insert(orders_.begin(), std::move(fresh));
  } else {
    // Reuse the least recently used sorted order; the insertion order is never reused.
    index = orders_.size() - 1;
    // With the insertion order last, the sorted order just before it is reused instead.
    if (orders_[index].get() == insertion_) --index;
    std::rotate(orders_.begin(), orders_.begin() + static_cast<std::ptrdiff_t>(index),
                orders_.begin() + static_cast<std::ptrdiff_t>(index) + 1);
  }
  QueueOrder* order = orders_.front().get();
  order->keys = pending_;
  order->comparer = comparer;
  order->entries.swap(entries);
  order->sortedCount = order->entries.size();
  order->rebuild = false;
  order->insertBudget = kInsertBudget;
  order->cachedIndex = -1;
  order->cachedEntry = nullptr;
  hasPending_ = false;
  return true;
}

bool Queue::Resort(QueueOrder* order) {
  if (!SortEntries(order->entries.data(), order->entries.size(), order->comparer)) return false;
  ++sortPasses_;
  order->sortedCount = order->entries.size();
  order->rebuild = false;
  return true;
}

// Each use refills insertBudget, so a large order gets another kInsertBudget eager inserts after
// every read through it.
QueueOrder* Queue::CurrentOrder() {
  if (hasPending_ && !BuildPending()) return nullptr;
  QueueOrder* order = orders_.front().get();
  if (order->rebuild && !Resort(order)) return nullptr;
  order->insertBudget = kInsertBudget;
  return order;
}

// The cached index is trusted only after checking that it is in range and still holds this entry.
int64_t Queue::Find(QueueOrder* order, const QueueEntry* entry) {
  auto& entries = order->entries;
  int64_t found = -1;
  if (order->cachedEntry == entry && order->cachedIndex >= 0 &&
      order->cachedIndex < static_cast<int64_t>(entries.size()) &&
      entries[static_cast<size_t>(order->cachedIndex)] == entry) {
    return order->cachedIndex;
  }
  size_t scanFrom = 0;
  if (order->sorted()) {
    size_t low = 0;
    size_t high = order->sortedCount;
    // Lower bound over the sorted part; Compare is 0 only for the same entry, so low lands on the
    // entry when it is there.
    while (low < high) {
      size_t probe = low + (high - low) / 2;
      if (order->comparer.Compare(entries[probe], entry) < 0) {
        low = probe + 1;
      } else {
        high = probe;
      }
    }
    if (low < order->sortedCount && entries[low] == entry) found = static_cast<int64_t>(low);
    scanFrom = order->sortedCount;
  }
  // Falls back to a linear scan of the unsorted tail, which is the whole array for the insertion
  // order.
  if (found < 0) {
    auto it = std::find(entries.begin() + static_cast<std::ptrdiff_t>(scanFrom), entries.end(), entry);
    if (it != entries.end()) found = it - entries.begin();
  }
  if (found >= 0) {
    order->cachedIndex = found;
    order->cachedEntry = entry;
  }
  return found;
}

// Once rebuild is set, or after a large order spends its budget (8192 entries or more, 16
// inserts), entries are only appended until Resort sorts everything.
int64_t Queue::PlaceByKey(QueueOrder* order, QueueEntry* entry) {
  auto& entries = order->entries;
  bool large = entries.size() >= kEagerLimit;
  if (order->rebuild || (large && order->insertBudget == 0)) {
    entries.push_back(entry);
    order->rebuild = true;
    return -1;
  }
  if (large) --order->insertBudget;
  // Upper bound: the entry goes after every entry comparing at or below it. No tail exists while
  // rebuild is clear, so sortedCount becomes the full size.
  size_t low = 0;
  size_t high = entries.size();
  while (low < high) {
    size_t probe = low + (high - low) / 2;
    if (order->comparer.Compare(entries[probe], entry) > 0) {
      high = probe;
    } else {
      low = probe + 1;
    }
  }
  entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(low), entry);
  order->sortedCount = entries.size();
  order->cachedIndex = static_cast<int64_t>(low);
  order->cachedEntry = entry;
  return static_cast<int64_t>(low);
}

// Grows every order by doubling before anything changes, so AddEntry's inserts cannot throw midway
// and leave the orders holding different entries.
bool Queue::ReserveOneMore() {
  try {
    for (auto& order : orders_) {
      auto& entries = order->entries;
      if (entries.size() == entries.capacity()) {
        entries.reserve(entries.empty() ? 16 : entries.size() * 2);
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool Queue::AddEntry(bool atPosition, int64_t position) {
  // Reserves before Create, so a failed reserve leaves no entry behind.
  if (!ReserveOneMore()) return PostAndReturn(errors::InsufficientMemory);
  QueueEntry* entry = store_.Create(buffer_, nextSequence_);
  if (entry == nullptr) return PostAndReturn(errors::InsufficientMemory);
  ++nextSequence_;
  for (auto& holder : orders_) {
    QueueOrder* order = holder.get();
    if (order != insertion_) {
      // Every sorted order gets the entry, not just the current one.
      PlaceByKey(order, entry);
      continue;
    }
    // The insertion order is current exactly when no sorted order is.
    auto& entries = order->entries;
    size_t index = entries.size();
    if (atPosition && !keyOrder_) {
      // The clamp maps position 0 to index 0 and, with 5 entries, position 99 to index 5, which
      // appends.
      index = static_cast<size_t>(std::clamp<int64_t>(position, 1, static_cast<int64_t>(index) + 1) - 1);
    }
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(index), entry);
    order->cachedIndex = static_cast<int64_t>(index);
    order->cachedEntry = entry;
  }
  last_ = entry;
  ++changes_;
  return PostAndReturn(errors::NoError);
}

bool Queue::Add() { return AddEntry(false, 0); }

bool Queue::AddAt(int64_t position) { return AddEntry(true, position); }

bool Queue::AddByKey(const KeyList& keys) {
  if (!ChooseOrder(keys)) return PostAndReturn(errors::InvalidFieldType);
  return AddEntry(false, 0);
}

// CurrentOrder may build or re-sort first. An out-of-range position reports EntryNotFound and
// leaves the buffer unchanged.
bool Queue::Get(int64_t position) {
  QueueOrder* order = CurrentOrder();
  if (order == nullptr) return PostAndReturn(errors::InsufficientMemory);
  if (position < 1 || position > static_cast<int64_t>(order->entries.size())) {
    return PostAndReturn(errors::EntryNotFound);
  }
  auto index = static_cast<size_t>(position - 1);
  QueueEntry* entry = order->entries[index];
  store_.Load(entry, buffer_);
  last_ = entry;
  order->cachedIndex = static_cast<int64_t>(index);
  order->cachedEntry = entry;
  return PostAndReturn(errors::NoError);
}

bool Queue::Put() {
  if (last_ == nullptr) return PostAndReturn(errors::EntryNotFound);
  // First decide, on the stored image, which orders the new key values move it in; then
  // find it there while the stored copy still holds the old values.
  struct Move {
    QueueOrder* order;
    int64_t index;
  };
  Move moves[kMaxSortedOrders + 1];
  int moveCount = 0;
  const uint8_t* stored = store_.View(last_, scratch_.data(), size_);
  for (auto& holder : orders_) {
    QueueOrder* order = holder.get();
    // Orders whose key fields are unchanged keep the entry where it is.
    if (order->sorted() && order->comparer.CompareRecords(stored, buffer_) != 0) {
      moves[moveCount++] = Move{order, -1};
    }
  }
  // Each bisection in Find compares against the stored key values, so positions are looked up
  // before Replace overwrites them.
  for (int i = 0; i < moveCount; ++i) moves[i].index = Find(moves[i].order, last_);
  // A failed Replace happens before any order is touched.
  if (!store_.Replace(last_, buffer_)) return PostAndReturn(errors::InsufficientMemory);
  for (int i = 0; i < moveCount; ++i) {
    QueueOrder* order = moves[i].order;
    if (moves[i].index < 0) continue;  // cannot happen: every order holds every entry
    auto index = static_cast<size_t>(moves[i].index);
    order->entries.erase(order->entries.begin() + static_cast<std::ptrdiff_t>(index));
    // Keeps the boundary between the sorted part and the appended tail.
    if (index < order->sortedCount) --order->sortedCount;
    PlaceByKey(order, last_);
  }
  ++changes_;
  return PostAndReturn(errors::NoError);
}

bool Queue::PutByKey(const KeyList& keys) {
  if (!ChooseOrder(keys)) return PostAndReturn(errors::InvalidFieldType);
  return Put();
}

bool Queue::Delete() {
  if (last_ == nullptr) return PostAndReturn(errors::EntryNotFound);
  // The entry is removed from every order before its storage is released.
  for (auto& holder : orders_) {
    QueueOrder* order = holder.get();
    int64_t found = Find(order, last_);
    if (found < 0) continue;
    auto index = static_cast<size_t>(found);
    order->entries.erase(order->entries.begin() + static_cast<std::ptrdiff_t>(index));
    if (index < order->sortedCount) --order->sortedCount;
    order->cachedIndex = -1;
    order->cachedEntry = nullptr;
  }
  store_.Release(last_);
  last_ = nullptr;
  ++changes_;
  return PostAndReturn(errors::NoError);
}

// In compressed mode the stored forms live outside the slots, so each entry is released through
// the insertion order, which holds every entry, before ReleaseAll.
void Queue::ReleaseEntries() {
  if (store_.compressed()) {
    for (QueueEntry* entry : insertion_->entries) store_.Release(entry);
  }
  store_.ReleaseAll();
}

void Queue::Free() {
  ReleaseEntries();
  // Swapping with an empty vector frees the capacity as well.
  std::vector<QueueEntry*>().swap(insertion_->entries);
  insertion_->cachedIndex = -1;
  insertion_->cachedEntry = nullptr;
  // Moves the insertion order to the front so that resize(1) keeps it and drops every sorted
  // order.
  for (size_t i = 0; i < orders_.size(); ++i) {
    if (orders_[i].get() == insertion_) {
      std::swap(orders_[0], orders_[i]);
      break;
    }
  }
  orders_.resize(1);
  hasPending_ = false;
  keyOrder_ = false;
  last_ = nullptr;
  ++changes_;
  PostError(errors::NoError);
}

// Only chooses the order; a new one is sorted on its first use.
bool Queue::Sort(const KeyList& keys) {
  if (!ChooseOrder(keys)) return PostAndReturn(errors::InvalidFieldType);
  ++changes_;
  return PostAndReturn(errors::NoError);
}

// Counts the insertion order because it holds every entry.
uint32_t Queue::Records() const { return static_cast<uint32_t>(insertion_->entries.size()); }

int64_t Queue::Pointer() {
  if (last_ == nullptr) return 0;
  QueueOrder* order = CurrentOrder();
  if (order == nullptr) {
    PostError(errors::InsufficientMemory);
    return 0;
  }
  // When Find returns -1 the result is 0.
  return Find(order, last_) + 1;
}

int64_t Queue::StoredLength(int64_t position) {
  QueueOrder* order = CurrentOrder();
  if (order == nullptr || position < 1 || position > static_cast<int64_t>(order->entries.size())) {
    return -1;
  }
  return store_.StoredLength(order->entries[static_cast<size_t>(position - 1)]);
}

}  // namespace mivo
