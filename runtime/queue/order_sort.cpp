// Sorting a queue order's entry array: top-down merge sort with a bisection short-cut.
//
// Each range [first, last] is sorted by sorting [first, middle] and [middle + 1, last]
// (middle = (first + last) / 2), then finding by bisection the first element of the left
// half that belongs after the right half's first element. When there is none the range is
// in order; otherwise the merge starts there, moving runs from either half while they stay
// in order against the other half's head.
#include "runtime/queue/order_sort.h"

#include <cstdlib>
#include <cstring>

namespace mivo {
namespace {

class MergeSorter {
 public:
  MergeSorter(QueueEntry** entries, QueueEntry** temp, const KeyComparer& comparer)
      : a_(entries), temp_(temp), comparer_(comparer) {}

  void Sort(size_t first, size_t last) {
    if (first >= last) return;
    size_t middle = first + (last - first) / 2;
    Sort(first, middle);
    Sort(middle + 1, last);
    QueueEntry* head = a_[middle + 1];
    size_t low = first;
    size_t high = middle + 1;
    while (low < high) {
      size_t probe = low + (high - low) / 2;
      if (comparer_.Compare(a_[probe], head) > 0) {
        high = probe;
      } else {
        low = probe + 1;
      }
    }
    if (low > middle) return;
    Merge(low, middle, last);
  }

 private:
  // Merges [from, middle] (whose first element belongs after a_[middle + 1]) with
  // [middle + 1, last]. The left part moves to the temporary array; the right part's
  // remainder is already in place when the left part runs out.
  void Merge(size_t from, size_t middle, size_t last) {
    size_t leftCount = middle + 1 - from;
    std::memcpy(temp_, a_ + from, leftCount * sizeof(QueueEntry*));
    size_t i = 0;
    size_t j = middle + 1;
    size_t k = from;
    for (;;) {
      do {
        Prefetch(j + kAhead <= last ? a_[j + kAhead] : nullptr);
        a_[k++] = a_[j++];
      } while (j <= last && comparer_.Compare(a_[j], temp_[i]) < 0);
      if (j > last) break;
      do {
        Prefetch(i + kAhead < leftCount ? temp_[i + kAhead] : nullptr);
        a_[k++] = temp_[i++];
      } while (i < leftCount && comparer_.Compare(temp_[i], a_[j]) <= 0);
      if (i == leftCount) return;
    }
    std::memcpy(a_ + k, temp_ + i, (leftCount - i) * sizeof(QueueEntry*));
  }

  // Entries are scattered in memory: fetching the ones a run will reach next hides part of
  // the wait for them.
  static constexpr size_t kAhead = 4;
  static void Prefetch(const QueueEntry* entry) {
    if (entry != nullptr) __builtin_prefetch(entry);
  }

  QueueEntry** a_;
  QueueEntry** temp_;
  const KeyComparer& comparer_;
};

}  // namespace

bool SortEntries(QueueEntry** entries, size_t count, const KeyComparer& comparer) {
  if (count < 2) return true;
  // The left half of a merge is at most half the array, rounded up.
  auto** temp = static_cast<QueueEntry**>(std::malloc((count / 2 + 1) * sizeof(QueueEntry*)));
  if (temp == nullptr) return false;
  MergeSorter(entries, temp, comparer).Sort(0, count - 1);
  std::free(temp);
  return true;
}

}  // namespace mivo
