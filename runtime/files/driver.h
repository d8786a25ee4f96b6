// The driver interface: the argument block of an operation, the driver's per-file instance,
// the driver descriptor and the common path that every driver's entry runs.
//
// A driver plugs in with three things:
//   1. a class derived from DriverInstance (one object per file descriptor) that runs the
//      operations, and optionally checks before and finishes after each one and writes a trace;
//   2. a FileDriver that builds such an instance from a file's declaration;
//   3. an entry function that hands every call to RunOperation with the driver's descriptor:
//        int32_t MyEntry(OpCode op, FileDescriptor* file, ArgBlock* args) {
//          return RunOperation(MyDescriptor(), op, file, args);
//        }
// and registers them with InstallDriver() (driver_registry.h).
#pragma once

#include <bitset>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/files/file_descriptor.h"
#include "runtime/files/op_codes.h"

namespace mivo::files {

// The arguments of one operation, in the order the statement gives them (an operation uses
// only those its statement has; the others keep their defaults), and its results.
struct ArgBlock {
  // --- Arguments ---
  KeyDescriptor* key = nullptr;        // the key of key-first operations, GET(file,key), SET(file,key)
  KeyDescriptor* secondKey = nullptr;  // SET(key,key), SET(key,key,pointer): the key again
  int32_t mode = 0;                    // OPEN, SHARE: access mode (access_mode.h)
  int32_t pointer = 0;                 // GET/SET/PUT with a record pointer
  int32_t seconds = 0;                 // HOLD, LOCK, LOGOUT with a time
  int32_t count = 0;                   // SKIP: records to skip
  int32_t property = 0;                // property operations: the property number
  int32_t index = 0;                   // property operations: the array index
  int32_t blob = 0;                    // BLOB and NULL operations: memo or field number, from 1
  int32_t numbers[4] = {0, 0, 0, 0};   // BUFFER: its four numbers
  std::string_view text;     // position string, SEND text, new name (COPY, RENAME), property
                             // value, BUILD's component list
  std::string_view filter;   // BUILD with a filter
  void* data = nullptr;      // the "len" forms and BLOB transfers: the caller's bytes
  uint32_t length = 0;       //   and how many

  // --- Results ---
  int32_t value = 0;          // the operation's value (a count, a flag, a length ...)
  std::string resultText;     // the text of text-returning operations
  int driverError = 0;        // FILEERRORCODE() for a driver-specific failure
  std::string driverErrorText;  // FILEERROR() for it
  std::string driverErrorTitle;  // the caption of a message box that reports it (may be empty)

  // --- Filled by the common path ---
  int keyNumber = 0;  // key-first operations: the key's number in the file, from 1
};

// The driver's state for one file descriptor (for a THREAD file: for one thread's copy).
// Discarding it (deleting it) must free everything it holds and close what it opened.
class DriverInstance {
 public:
  virtual ~DriverInstance();

  // True while the file is open (OPEN or SHARE succeeded, no CLOSE since).
  virtual bool IsOpen() const = 0;
  // Runs before every operation unless the file skips it; a result other than 0 refuses the
  // operation with that error.
  virtual int PreCheck(OpCode op, ArgBlock& args);
  // Runs the operation: returns its error code (0 on success, -1 for nothing to report) and
  // leaves its value and text in `args`.
  virtual int Run(OpCode op, ArgBlock& args) = 0;
  // Tracing: asked after every operation; when on, Trace() writes the line.
  virtual bool Tracing() const;
  virtual void Trace(OpCode op, const ArgBlock& args, int error,
                     std::chrono::steady_clock::duration elapsed);
  // Runs after every operation (`error` is its error so far); its result counts only when the
  // operation itself reported none.
  virtual int PostStep(OpCode op, ArgBlock& args, int error);

  // The instance is discarded when the current operation ends.
  void MarkForDiscard() { discard_ = true; }
  bool MarkedForDiscard() const { return discard_; }
  // The error of the last operation on this instance (-1 stored as 0).
  int LastError() const { return lastError_; }

 private:
  friend int32_t RunOperation(const DriverDescriptor&, OpCode, FileDescriptor*, ArgBlock*);
  bool discard_ = false;
  int lastError_ = 0;
};

// Builds instances from declarations.
class FileDriver {
 public:
  virtual ~FileDriver();
  // Builds the instance for `file` from its declaration. Returns 0 (and the instance) or an
  // error code; a partly built instance left on error is discarded by the caller.
  virtual int CreateInstance(FileDescriptor& file, std::unique_ptr<DriverInstance>* instance) = 0;
};

// What the runtime knows of a driver.
struct DriverDescriptor {
  static constexpr size_t kNameSize = 20;
  char name[kNameSize] = {};  // as used in DRIVER('...'), NUL-padded
  std::string description;    // "Wendmark (WMK)"
  std::string shortName;      // another name declarations may use ("WMK"), or empty
  DriverEntry entry = nullptr;
  FileDriver* driver = nullptr;
  std::vector<OpCode> operations;    // in the driver's own order
  std::vector<FieldType> fieldTypes;  // in the driver's own order

  // Builds a descriptor; the name is cut to 20 bytes and NUL-padded.
  static DriverDescriptor Make(std::string_view name, std::string description,
                               std::string shortName, std::vector<OpCode> operations,
                               std::vector<FieldType> fieldTypes);

  std::string_view Name() const;
  bool Supports(OpCode op) const {
    const auto code = static_cast<int32_t>(op);
    return code >= 0 && code < kOpCodeCount && supported_.test(static_cast<size_t>(code));
  }
  bool SupportsType(FieldType type) const;
  // 0 when every field of the file's record (and every memo) has a type the driver accepts,
  // else 79 "Unsupported Data Type In File".
  int CheckFieldTypes(const FileDescriptor& file) const;

 private:
  std::bitset<kOpCodeCount> supported_;
};

// The common path of one operation, the same for every driver.
int32_t RunOperation(const DriverDescriptor& driver, OpCode op, FileDescriptor* file,
                     ArgBlock* args);

}  // namespace mivo::files
