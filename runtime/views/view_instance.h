// The state of an open view (created when the view is first used, freed by CLOSE) and its
// operations: properties, positioning, reading in order through a key walk or the ordered
// buffer, joins, the operations passed to the primary file, and the view trace.
//
// The ordered buffer is filled once per rebuild (a change of order or filter, a reset, or
// FLUSH): one pass over the primary file encodes each accepted record's order values into a
// sort key. Over a file open for writing the buffer keeps record pointers only, and each
// delivery reads the record afresh by its pointer, so it reflects later changes, deleted
// records are skipped, the filter is checked again and the file's current record is the one
// delivered (PUT or DELETE on the file act on it). Over a file open for reading only (and
// without memos) the buffer keeps the record images as well and delivers from them without
// reading the file again: the records as they were when sorted, until FLUSH or a change of
// order or filter sorts afresh. The primary file's own current record is then left where
// the sorting pass ended; operations on the view that act on the current record (HOLD,
// RELEASE, PUT, DELETE) first make the delivered record current, and from a WATCH on until
// the view is opened again it reads by pointer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/files/driver.h"
#include "runtime/views/expression.h"
#include "runtime/views/order_buffer.h"
#include "runtime/views/order_buffer_key.h"
#include "runtime/views/view_access_path.h"
#include "runtime/views/view_joins.h"
#include "runtime/views/view_trace.h"

namespace mivo::views {

class View;

class ViewInstance final : public files::DriverInstance {
 public:
  explicit ViewInstance(View& view);
  ~ViewInstance() override;

  bool IsOpen() const override { return open_; }
  int Run(files::OpCode op, files::ArgBlock& args) override;
  bool Tracing() const override { return trace_.on; }
  void Trace(files::OpCode op, const files::ArgBlock& args, int error,
             std::chrono::steady_clock::duration elapsed) override;

 private:
  enum class Start : uint8_t { FromEnd, Locate, AtRecord };

  // --- Properties
  int SetProperty(files::ArgBlock& args);
  int GetProperty(files::ArgBlock& args);
  int SetFilter(std::string_view text, files::ArgBlock& args);
  int SetOrder(std::string_view text, files::ArgBlock& args);

  // --- Positioning
  void StartAt(Start start, uint32_t pointer = 0);
  int SetView(int32_t items);
  int ResetToPrimary();
  int ResetToPosition(std::string_view position);

  // --- Reading
  int Read(bool forward, files::ArgBlock& args);
  int Skip(int32_t count, files::ArgBlock& args);
  int BuildCursor();
  int FillBuffer();
  // Buffered over candidates: reads each candidate by its pointer.
  int FillBufferFrom(const std::vector<uint32_t>& candidates);
  // Buffered: the primary record in the buffer added when it passes; 0, -2 (skipped) or an
  // error.
  int AddToBuffer(std::vector<ExprValue>& values, std::string& sortKey);
  // False when the candidates leave out the primary record just read.
  bool IsCandidate();
  int ReadByKey(bool forward);
  int ReadFromBuffer(bool forward);
  int Seek(bool walkForward);
  int ReadByPointer(uint32_t pointer, files::ArgBlock& args);
  // Joins and filter for the primary record in the buffer: 0 deliver, -2 skip, or an error.
  int Accept();
  void Delivered();
  void CountRead();
  // Buffered: loads entry `index` into the record buffers (from its image or the file);
  // false when gone.
  bool LoadEntry(int64_t index);
  // Buffered: the sort key of the first `items` order values of the record buffers now.
  std::string CurrentKey(size_t items);
  // Buffered: the first index whose key is not below (`strict`: above) `key`, an encoding of
  // the first `items` order values.
  int64_t BufferBound(const std::string& key, size_t items, bool strict);
  // Delivering from images: makes the delivered record the primary file's current record.
  int SyncPrimary();
  std::vector<bool> Directions() const;

  // --- Passing on
  int PassToPrimary(files::OpCode op, files::ArgBlock& args);
  int PrimaryOutcome();

  View& view_;
  files::FileDescriptor& primary_;  // the declared primary file (statements find its copy)
  ExpressionBindings bindings_;
  bool open_ = false;
  int32_t mode_ = 0;

  std::string filterText_;
  Expression filter_;
  std::string orderText_;
  std::vector<OrderItem> order_;
  size_t runLimit_ = 0;
  int32_t bufferSettings_[4] = {0, 0, 0, 0};
  ViewTraceSettings trace_;
  int64_t readsAtStart_ = 0;

  // The cursor: rebuilt on the next read after a change of order or filter, a reset or FLUSH.
  bool rebuild_ = true;
  bool flushRequested_ = false;
  JoinEvaluator joins_;
  AccessPath path_;
  std::unique_ptr<OrderBuffer> buffer_;
  std::unique_ptr<SortKeyEncoder> encoder_;
  bool fromImages_ = false;       // buffered: deliver the images kept in the buffer
  bool watched_ = false;          // WATCH asked for: read by pointer from now on
  bool primarySynced_ = true;     // the primary's current record is the one delivered
  Start start_ = Start::FromEnd;
  bool startPending_ = true;      // the next read starts from start_
  size_t locateItems_ = 0;
  OwnedOrderValues locateValues_;
  std::string locateRecord_;      // the primary's buffer at SET(view, n)
  uint32_t startPointer_ = 0;
  bool entered_ = false;          // the key walk has met the range
  int64_t bufferIndex_ = -1;      // buffered: index of the current record
  uint32_t current_ = 0;          // the record pointer last delivered, 0 for none
  int64_t recordsRead_ = 0;
  int64_t readsTotal_ = 0;        // for the trace: never reset
  int64_t recordsDelivered_ = 0;
  // The candidates of the view's source, as a set of pointers, when the cursor walks the
  // file and skips the records that are none; empty when not restricted so.
  std::vector<bool> candidateSet_;
};

}  // namespace mivo::views
