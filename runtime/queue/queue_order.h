// One order of a queue: its entries in key order (or in insertion order), its key list and
// the position of the entry last accessed through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/queue/key_compare.h"
#include "runtime/queue/key_list.h"

namespace mivo {

struct QueueOrder {
  KeyList keys;             // empty for the insertion order
  KeyComparer comparer;     // resolved from keys
  std::vector<QueueEntry*> entries;
  // entries[0, sortedCount) are in key order; entries added behind them wait for the
  // next sort. The order must be sorted again before use while rebuild is set.
  size_t sortedCount = 0;
  bool rebuild = false;
  // Eager key-position inserts left before further adds only append (see Queue).
  uint32_t insertBudget = 0;
  // The pointer cache: where `cachedEntry` was last seen, -1 when unknown.
  int64_t cachedIndex = -1;
  const QueueEntry* cachedEntry = nullptr;

  bool sorted() const { return !keys.empty(); }
};

}  // namespace mivo
