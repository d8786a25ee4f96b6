// Sorting a queue order's entry array: a top-down merge sort that skips the merge of two
// halves already in order, so re-sorting a nearly sorted order costs little.
#pragma once

#include <cstddef>

#include "runtime/queue/key_compare.h"

namespace mivo {

// Sorts `count` entries in place by `comparer`. False (entries untouched) when the
// temporary array cannot be allocated.
bool SortEntries(QueueEntry** entries, size_t count, const KeyComparer& comparer);

}  // namespace mivo
