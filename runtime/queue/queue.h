// A queue: an in-memory table of records of one layout. The program fills the record
// buffer, adds copies of it, reads entries back by position or by key, changes and deletes
// them, and sorts the table by any list of fields.
//
// Positions are 1-based in the current order: the insertion order, or one of up to 16
// cached sorted orders (kept most recently used first, built the first time they are
// needed). Every operation posts its outcome to the thread's error state: 0, or 30 "Entry
// Not Found", 8 "Insufficient Memory", 75 "Invalid Field Type Descriptor". The queries
// Records, Pointer and Changes post nothing unless they fail. A queue is used by one thread
// at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "runtime/queue/entry_store.h"
#include "runtime/queue/key_list.h"
#include "runtime/values/field.h"

namespace mivo {

struct QueueOrder;

class Queue {
 public:
  static constexpr int kMaxSortedOrders = 16;

  // A queue over `buffer` (`size` bytes). `fields` is the layout: references into the
  // buffer; field numbers in key lists count from 1 in this list.
  Queue(void* buffer, uint32_t size, std::vector<FieldRef> fields);
  ~Queue();
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;

  // Appends a copy of the buffer; while a sorted order is current, inserts it at its key
  // position instead.
  bool Add();
  // Inserts a copy at `position` of the insertion order (below 1 counts as 1, beyond the
  // end as the end); while a sorted order is current, at its key position.
  bool AddAt(int64_t position);
  // Makes `keys` current and inserts a copy at its key position.
  bool AddByKey(const KeyList& keys);
  // Copies the entry at `position` into the buffer; on failure the buffer is unchanged.
  bool Get(int64_t position);
  // Replaces the entry last read (or added) with the buffer and moves it in every order
  // whose key fields changed.
  bool Put();
  bool PutByKey(const KeyList& keys);
  // Removes the entry last read (or added).
  bool Delete();
  // Removes every entry and every sorted order; the insertion order becomes current.
  void Free();
  // Makes the order of `keys` current: a cached one at once, a new one when first needed.
  // An empty list selects the insertion order.
  bool Sort(const KeyList& keys);

  uint32_t Records() const;
  // The position of the entry last read (or added) in the current order; 0 when none.
  int64_t Pointer();
  // The change counter: grows by one with every add, put, delete, free and sort.
  uint32_t Changes() const { return changes_; }

  // True while a sorted order is current (or chosen and not yet built).
  bool keyOrder() const { return keyOrder_; }
  // How many times an order has been sorted, built or rebuilt.
  uint64_t sortPasses() const { return sortPasses_; }
  // The 32-bit length prefix of the stored entry at `position` (0 = stored as is, and
  // always for records below 128 bytes); -1 for no such entry.
  int64_t StoredLength(int64_t position);

 private:
  // Chooses the order for `keys`: the pending one, a cached one, or a new pending list.
  bool ChooseOrder(const KeyList& keys);
  // The current order, built or re-sorted first when needed; nullptr when memory runs out.
  QueueOrder* CurrentOrder();
  bool BuildPending();
  bool Resort(QueueOrder* order);
  bool Prepare(QueueOrder* order);
  // The index of `entry` in `order`, through the pointer cache or a search; -1 when absent.
  int64_t Find(QueueOrder* order, const QueueEntry* entry);
  // Places `entry` in a sorted order at its key position or, for a large order that is
  // not being read, behind the sorted part until its next use. Returns the index, or -1.
  int64_t PlaceByKey(QueueOrder* order, QueueEntry* entry);
  bool ReserveOneMore();
  bool AddEntry(bool atPosition, int64_t position);
  bool IsCurrent(const QueueOrder* order) const;
  void ReleaseEntries();
  void ResetOrders();
  bool PostAndReturn(int code);

  uint8_t* buffer_;
  uint32_t size_;
  std::vector<FieldRef> fields_;
  EntryStore store_;
  std::vector<uint8_t> scratch_;  // two key-prefix buffers for comparing compressed entries
  std::vector<std::unique_ptr<QueueOrder>> orders_;  // most recently used first
  QueueOrder* insertion_ = nullptr;
  KeyList pending_;
  bool hasPending_ = false;
  bool keyOrder_ = false;
  uint32_t changes_;
  uint64_t nextSequence_ = 1;
  QueueEntry* last_ = nullptr;  // the entry last read, added or put
  uint64_t sortPasses_ = 0;
};

}  // namespace mivo
