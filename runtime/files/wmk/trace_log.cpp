// Writing trace lines and detail dumps of the WMK driver into its trace file.
#include "runtime/files/wmk/trace_log.h"

#include <cstdio>

#include "runtime/core/error_state.h"
#include "runtime/files/driver.h"
#include "runtime/files/wmk/dump_declaration.h"
#include "runtime/files/wmk/dump_hex.h"
#include "runtime/files/wmk/dump_record.h"

namespace mivo::wmk::trace {

namespace {

using files::FileDescriptor;
using files::KeyDescriptor;
using files::OpCode;

constexpr std::string_view kDriverName = "WENDMARK";

// These two codes are never traced: ComposeTraceBlock gives an empty block for them and Operation
// returns before composing.
bool Traced(OpCode op) { return op != OpCode::Internal87 && op != OpCode::Internal91; }

std::string_view DriverName(const FileDescriptor& file) {
  // The driver's own name when it has a nonempty one, otherwise kDriverName; it is passed to the
  // declaration dump.
  if (file.driver != nullptr && !file.driver->Name().empty()) return file.driver->Name();
  return kDriverName;
}

// The key's component fields as they stand in the record buffer, back to back.
std::string KeyFieldsFromRecord(const FileDescriptor& file, const KeyDescriptor& key) {
  std::string bytes;
  if (!file.recordType || file.record == nullptr) return bytes;
  const auto& fields = file.recordType->fields;
  // Each component is a field number counted from 1 with its sign dropped, so -3 and 3 both select
  // fields[2]. Numbers out of range and fields that would end past recordSize are skipped, so the
  // result can be shorter than the key.
  for (int32_t component : key.components) {
    const size_t number = static_cast<size_t>(component < 0 ? -int64_t{component} : component);
    if (number < 1 || number > fields.size()) continue;
    const auto& field = fields[number - 1];
    // Widened to 64 bits so that offset plus size cannot wrap before it is compared.
    if (uint64_t{field.offset} + field.size > file.recordSize) continue;
    bytes.append(reinterpret_cast<const char*>(file.record + field.offset), field.size);
  }
  return bytes;
}

}  // namespace

// The same codes for which WmkInstance::Trace captures a record image.
bool DumpsRecord(OpCode op) {
  switch (op) {
    case OpCode::ADD: case OpCode::ADDfilelen: case OpCode::APPEND: case OpCode::APPENDlen:
    case OpCode::DELETE: case OpCode::GETfilekey: case OpCode::GETfileptr:
    case OpCode::GETfileptrlen: case OpCode::GETkeyptr: case OpCode::NEXT:
    case OpCode::PREVIOUS: case OpCode::PUT: case OpCode::PUTfileptr:
    case OpCode::PUTfileptrlen: case OpCode::REGETfile: case OpCode::REGETkey:
      return true;
    default:
      return false;
  }
}

bool DumpsKeyValue(OpCode op) { return op == OpCode::SETkeykey || op == OpCode::SETkeykeyptr; }

std::unique_ptr<TraceLog> TraceLog::ForFile(const FileDescriptor& file) {
  TraceSettings settings = TraceSettings::ForFile(file);
  // A null log means tracing is off; nothing is opened in that case.
  if (!settings.on) return nullptr;
  return std::make_unique<TraceLog>(std::move(settings));
}

TraceLog::TraceLog(TraceSettings settings)
    : settings_(std::move(settings)), file_(settings_.fileName) {}

std::string TraceLog::FormatLine(const FileDescriptor& file, const TracedOperation& operation) {
  std::string head = files::OpCodeName(operation.op);
  head.push_back('(');
  head.append(file.label);
  if (operation.key != nullptr) {
    head.push_back(',');
    head.append(operation.key->externalName.empty() ? operation.key->label
                                                    : operation.key->externalName);
    head.append("[").append(std::to_string(operation.keyNumber)).append("]");
  }
  head.push_back(' ');
  head.append(std::to_string(operation.number));
  head.append(") ");
  // Pads the head to 18 characters: "NEXT(CUST 12) " has 14, so it gets 4 blanks. A longer head is
  // left as it is.
  if (head.size() < 18) head.append(18 - head.size(), ' ');

  // A file-system error shows the driver's own text; an error of 0 or NoReport adds no error part.
  if (operation.error == errors::FileSystemError) {
    head.append("File Error: ").append(operation.driverErrorText).push_back(' ');
  } else if (operation.error != 0 && operation.error != errors::NoReport) {
    head.append("Error: ").append(ErrorText(operation.error)).push_back(' ');
  }

  using namespace std::chrono;
  // A negative duration is clamped to zero so that neither seconds nor hundredths can come out
  // negative.
  const auto elapsed = operation.elapsed < steady_clock::duration::zero()
                           ? steady_clock::duration::zero()
                           : operation.elapsed;
  const long seconds = static_cast<long>(duration_cast<std::chrono::seconds>(elapsed).count());
  // Hundredths are truncated: 2.567 s gives 2 seconds and 567 ms, so 56 hundredths, printed
  // "2.56".
  const long hundredths = static_cast<long>(
      duration_cast<milliseconds>(elapsed - std::chrono::seconds(seconds)).count() / 10);
  char time[64];
  std::snprintf(time, sizeof time, "Time Taken: %ld.%02ld secs\r\n", seconds, hundredths);
  head.append(time);
  return head;
}

std::string ComposeTraceBlock(const FileDescriptor& file, const TracedOperation& operation,
                              bool details, bool withDeclaration) {
  std::string block;
  if (!Traced(operation.op)) return block;
  // The declaration comes before the line, and only in a detailed trace when the caller asks for
  // it.
  if (details && withDeclaration) AppendDeclarationDump(&block, file, DriverName(file));
  block.append(TraceLog::FormatLine(file, operation));
  if (!details) return block;
  if (DumpsRecord(operation.op)) {
    AppendRecordDump(&block, file,
                     operation.recordImage != nullptr ? operation.recordImage : file.record);
  } else if (DumpsKeyValue(operation.op) && operation.key != nullptr) {
    if (operation.keyValue != nullptr) {
      AppendKeyDump(&block, file, *operation.key, operation.keyValue, operation.keyLength);
    } else {
      // With no key value passed in, the dump is built from the key's component fields in the
      // record buffer.
      const std::string value = KeyFieldsFromRecord(file, *operation.key);
      AppendKeyDump(&block, file, *operation.key, value.data(), value.size());
    }
  }
  return block;
}

std::string TraceLog::Compose(const FileDescriptor& file, const TracedOperation& operation) const {
  // Until a detailed write succeeds, the declaration is composed again for each operation.
  return ComposeTraceBlock(file, operation, settings_.details, !declarationWritten_);
}

void TraceLog::Operation(const FileDescriptor& file, const TracedOperation& operation) {
  if (!Traced(operation.op)) return;
  const std::string block = Compose(file, operation);
  // The declaration goes before the first line the file actually receives.
  if (file_.Append(block) && settings_.details) declarationWritten_ = true;
}

void TraceLog::Operation(const FileDescriptor& file, OpCode op, const files::ArgBlock& args,
                         int error, std::chrono::steady_clock::duration elapsed,
                         int64_t number, const void* keyValue, size_t keyLength) {
  TracedOperation operation;
  operation.op = op;
  // Only key operations, GETfilekey and SETfilekey carry a key; other codes keep key null, so
  // their line has no key part.
  if (files::TakesKeyFirst(op) || op == OpCode::GETfilekey || op == OpCode::SETfilekey) {
    operation.key = args.key;
    // A zero key number is replaced by the key's own number, so args.keyNumber 0 with key->number
    // 2 gives "[2]". With no key, args.keyNumber is kept as it is.
    operation.keyNumber = args.keyNumber != 0 || args.key == nullptr ? args.keyNumber
                                                                      : args.key->number;
  }
  operation.number = number;
  operation.error = error;
  operation.driverErrorText = args.driverErrorText;
  operation.elapsed = elapsed;
  operation.keyValue = keyValue;
  operation.keyLength = keyLength;
  Operation(file, operation);
}

}  // namespace mivo::wmk::trace
