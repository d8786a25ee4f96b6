// The WMK driver's trace log: one line per operation of a file, with the file's declaration
// before its first line and record or key dumps after the operations that read, write or
// position by a record, when the trace runs with details.
//
// A driver instance asks for its log when it is created and keeps it:
//   trace_ = TraceLog::ForFile(file);            // null while tracing is off
//   bool Tracing() const override { return trace_ != nullptr; }
//   void Trace(OpCode op, const ArgBlock& args, int error, duration elapsed) override {
//     trace_->Operation(file, op, args, error, elapsed, currentRecord, keyValue, keyLength);
//   }
// Drivers that report through one program-wide hook use ComposeTraceBlock (trace_hook.h).
//
// The line: "NAME(LABEL[,KEY[n]] r) " left-justified in 18 characters, where n is the key's
// number in the file (from 1) and r the record the operation worked on, which is the file's
// current record after it (0 when there is none; RECORDS gives its count); then
// "File Error: " and the driver's text for error 90, "Error: " and the error's text for
// another error, each followed by a blank; then "Time Taken: s.hh secs" and CR LF.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/files/wmk/trace_file.h"
#include "runtime/files/wmk/trace_settings.h"

namespace mivo::files {
class FileDescriptor;
struct KeyDescriptor;
struct ArgBlock;
enum class OpCode : int32_t;
}  // namespace mivo::files

namespace mivo::wmk::trace {

// What the driver tells the log of one operation.
struct TracedOperation {
  files::OpCode op{};
  const files::KeyDescriptor* key = nullptr;  // key operations: the key
  int keyNumber = 0;                          // its number in the file, from 1
  int64_t number = 0;  // the record the operation worked on (the current record after it),
                       // or its count for RECORDS; 0 when there is none
  int error = 0;                              // the operation's error code (-1: nothing)
  std::string_view driverErrorText;           // the driver's text, shown for error 90
  std::chrono::steady_clock::duration elapsed{};
  // SETkeykey, SETkeykeyptr: the key value the operation starts from. Without one, the
  // dump shows the key's component fields as they stand in the record buffer.
  const void* keyValue = nullptr;
  size_t keyLength = 0;
  // The record image to dump after a record operation (recordSize bytes); null: the file's
  // record buffer.
  const uint8_t* recordImage = nullptr;
};

// The text of one traced operation: the declaration first when `withDeclaration`, the line,
// and with `details` the record or key dump the operation calls for. Empty for codes 87, 91.
std::string ComposeTraceBlock(const files::FileDescriptor& file, const TracedOperation& operation,
                              bool details, bool withDeclaration);

class TraceLog {
 public:
  // The log for a file whose instance is being created: reads the trace settings; null when
  // tracing is off.
  static std::unique_ptr<TraceLog> ForFile(const files::FileDescriptor& file);

  explicit TraceLog(TraceSettings settings);
  TraceLog(const TraceLog&) = delete;
  TraceLog& operator=(const TraceLog&) = delete;

  const TraceSettings& Settings() const { return settings_; }

  // Appends the trace of one operation on `file` (a THREAD file's copy of the running thread:
  // its record and memo buffers are dumped). Codes 87 and 91 are not traced.
  void Operation(const files::FileDescriptor& file, const TracedOperation& operation);
  // The same from the common path's arguments (key, key number and driver text from `args`).
  void Operation(const files::FileDescriptor& file, files::OpCode op, const files::ArgBlock& args,
                 int error, std::chrono::steady_clock::duration elapsed, int64_t number,
                 const void* keyValue = nullptr, size_t keyLength = 0);

  // The text Operation() appends, without writing it; the declaration counts as written
  // only once Operation() wrote it.
  std::string Compose(const files::FileDescriptor& file, const TracedOperation& operation) const;

  // The operation's line alone, with its CR LF.
  static std::string FormatLine(const files::FileDescriptor& file,
                                const TracedOperation& operation);

 private:
  TraceSettings settings_;
  TraceFile file_;
  bool declarationWritten_ = false;
};

// True for the operations after which a detailed trace dumps the record buffer.
bool DumpsRecord(files::OpCode op);
// True for the operations after which a detailed trace dumps the starting key value.
bool DumpsKeyValue(files::OpCode op);

}  // namespace mivo::wmk::trace
