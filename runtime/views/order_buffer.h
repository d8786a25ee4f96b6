// The ordered buffer of a view whose order matches no key: records are added with the values
// of their order items and their record pointer; Finish() sorts them (stable: records with
// equal values keep the order they were added in) and leaves the record pointers in that
// order for the view to walk in either direction.
//
// Memory stays bounded: when the entries held exceed the run limit they are sorted and
// written to a temporary file as one run; Finish() merges the runs (in several passes when
// there are many). Only the final sequence of 4-byte pointers is kept, in memory while it
// fits the budget, else in a temporary file read through a small block cache. Temporary
// files are unlinked as soon as they are made, so nothing is left behind on any exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/views/expression.h"

namespace mivo::views {

// Compares the first `count` values of two order-value lists as the view orders them:
// item by item with CompareExprValues, reversed for a descending item.
int CompareOrderValues(const ExprValue* a, const ExprValue* b, size_t count,
                       const std::vector<bool>& descending);

// A list of order values that owns its texts (ExprValue texts point into evaluation buffers
// that the next evaluation overwrites).
class OwnedOrderValues {
 public:
  void Assign(const ExprValue* values, size_t count);
  const ExprValue* data() const { return values_.data(); }
  size_t size() const { return values_.size(); }

 private:
  std::vector<ExprValue> values_;
  std::vector<std::string> texts_;
};

class OrderBuffer {
 public:
  // Default budget for the entries held in memory and for a pointer sequence kept there.
  static constexpr size_t kDefaultMemoryBytes = size_t{32} << 20;

  // `descending`: one flag per order item. `runEntries`: entries held before a run is written
  // (0: as many as fit in `memoryBytes`).
  OrderBuffer(std::vector<bool> descending, size_t runEntries = 0,
              size_t memoryBytes = kDefaultMemoryBytes);
  ~OrderBuffer();
  OrderBuffer(const OrderBuffer&) = delete;
  OrderBuffer& operator=(const OrderBuffer&) = delete;

  // Adds a record. False when a temporary file could not be written (see Error()).
  bool Add(const ExprValue* values, uint32_t pointer);
  // Sorts and merges. False on a temporary-file failure.
  bool Finish();

  // After Finish(): the number of records and the pointer at an index (false on a read
  // failure of the temporary file).
  uint64_t Size() const { return size_; }
  bool At(uint64_t index, uint32_t* pointer);
  // The index of a record pointer in the sequence, or -1.
  int64_t IndexOf(uint32_t pointer);

  // Runs written to temporary files so far (0 when everything fitted in memory).
  size_t RunsWritten() const { return runsWritten_; }
  // The errno value of the last temporary-file failure, 0 for none.
  int Error() const { return error_; }

 private:
  struct Run;
  class Sequence;

  bool Spill();
  void SortHeld();
  bool MergeRuns(std::vector<std::unique_ptr<Run>> inputs, bool final, std::unique_ptr<Run>* out);
  bool Fail(int error);

  std::vector<bool> descending_;
  size_t runEntries_;
  size_t memoryBytes_;
  // Entries held: encoded values in `arena_`, one offset per entry in `held_`.
  std::string arena_;
  std::vector<uint64_t> held_;
  uint64_t sequenceNumber_ = 0;
  std::vector<std::unique_ptr<Run>> runs_;
  std::unique_ptr<Sequence> sequence_;
  uint64_t size_ = 0;
  size_t runsWritten_ = 0;
  int error_ = 0;
  bool finished_ = false;
};

}  // namespace mivo::views
