// The ordered buffer of a view whose order matches no key. Each record is added with its
// sort key (the encoded values of its order items, order_buffer_key.h), its record pointer
// and optionally a payload of fixed size (the record image, so the view can deliver without
// reading the file again). Finish() sorts by the key bytes, ties by record pointer (record
// order), and leaves the pointers and payloads in that order for the view to walk in either
// direction.
//
// Memory stays bounded: when the entries held exceed the budget they are sorted and written
// to a temporary file as one run; Finish() merges the runs (in several passes when there are
// many). The final pointers and payloads stay in memory while they fit the budget, else they
// go to temporary files read back through a small block cache. Temporary files are unlinked
// as soon as they are made, so nothing is left behind on any exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/views/expression.h"

namespace mivo::views {

// Compares the first `count` values of two order-value lists as comparisons in expressions
// do: item by item with CompareExprValues, reversed for a descending item.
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
  // Default budget for the entries held in memory and for the final sequence kept there.
  static constexpr size_t kDefaultMemoryBytes = size_t{64} << 20;

  // `payloadBytes`: bytes kept with every record (0: none). `runEntries`: entries held
  // before a run is written (0: as many as fit in `memoryBytes`).
  explicit OrderBuffer(size_t payloadBytes = 0, size_t runEntries = 0,
                       size_t memoryBytes = kDefaultMemoryBytes);
  ~OrderBuffer();
  OrderBuffer(const OrderBuffer&) = delete;
  OrderBuffer& operator=(const OrderBuffer&) = delete;

  // Adds a record; `payload` holds PayloadBytes() bytes (ignored when that is 0). False when
  // a temporary file could not be written (see Error()).
  bool Add(std::string_view key, uint32_t pointer, const void* payload = nullptr);
  // Sorts and merges. False on a temporary-file failure.
  bool Finish();

  size_t PayloadBytes() const { return payloadBytes_; }
  // After Finish(): the number of records, the pointer and the payload at an index (false
  // past the end or on a read failure of a temporary file).
  uint64_t Size() const { return size_; }
  bool At(uint64_t index, uint32_t* pointer);
  bool PayloadAt(uint64_t index, void* payload);
  // The index of a record pointer in the sequence, or -1.
  int64_t IndexOf(uint32_t pointer);

  // Runs written to temporary files so far (0 when everything fitted in memory).
  size_t RunsWritten() const { return runsWritten_; }
  // The errno value of the last temporary-file failure, 0 for none.
  int Error() const { return error_; }

 private:
  struct Held;
  struct Run;
  class Sequence;

  bool Spill();
  void SortHeld();
  bool Emit(const char* key, size_t keySize, const char* payload, Run* out);
  bool MergeRuns(std::vector<std::unique_ptr<Run>> inputs, Run* out);
  bool Fail(int error);

  size_t payloadBytes_;
  size_t runEntries_;
  size_t memoryBytes_;
  // Entries held: key (with the pointer appended) and payload in `arena_`.
  std::string arena_;
  std::vector<Held> held_;
  std::vector<std::unique_ptr<Run>> runs_;
  std::unique_ptr<Sequence> pointers_;
  std::unique_ptr<Sequence> payloads_;
  uint64_t size_ = 0;
  size_t runsWritten_ = 0;
  int error_ = 0;
  bool finished_ = false;
};

}  // namespace mivo::views
