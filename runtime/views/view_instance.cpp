// The view's operations over its files.
#include "runtime/views/view_instance.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "runtime/core/error_state.h"
#include "runtime/files/os_error.h"
#include "runtime/files/statements.h"
#include "runtime/views/view.h"
#include "runtime/views/view_collation.h"

namespace mivo::views {

namespace {

using files::OpCode;

// An empty text counts as blank too, so setting an empty filter clears it.
bool IsBlank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// Groups and unlabelled fields are skipped. Files are bound in Files() order, so a bare name that
// appears in several files refers to the primary's field, or else to the first joined file that
// has it. A label without a colon is bound only as it stands.
void BindFields(files::FileDescriptor& declared, ExpressionBindings* bindings) {
  files::FileDescriptor& file = declared.Current();
  const auto count = static_cast<int>(file.recordType->fields.size());
  for (int n = 1; n <= count; ++n) {
    const files::FieldDescriptor& field = file.FieldAt(n);
    if (field.type == FieldType::Group || field.label.empty()) continue;
    bindings->Bind(field.label, file.Field(n));
    // The bare name too ("COMPANY" for "DAT:COMPANY"), unless a file bound earlier has it.
    const size_t colon = field.label.find(':');
    FieldRef bound;
    if (colon != std::string::npos && !bindings->Find(field.label.substr(colon + 1), &bound)) {
      bindings->Bind(field.label.substr(colon + 1), file.Field(n));
    }
  }
}

// Big-endian: pointer 0x00010203 becomes the bytes 00 01 02 03.
std::string EncodePosition(uint32_t pointer) {
  std::string text(4, '\0');
  for (int i = 0; i < 4; ++i) text[static_cast<size_t>(i)] = static_cast<char>(pointer >> (24 - 8 * i));
  return text;
}

// The record pointer of a view position: 4 bytes, big-endian; what follows (the padding of a
// fixed-length text) must be blanks or zero bytes. 0 when the text is no position.
uint32_t DecodePosition(std::string_view text) {
  // Pointer 0 also serves as "no position", so a text that decodes to 0 is rejected like a
  // malformed one.
  if (text.size() < 4) return 0;
  for (size_t i = 4; i < text.size(); ++i) {
    if (text[i] != ' ' && text[i] != '\0') return 0;
  }
  uint32_t pointer = 0;
  for (size_t i = 0; i < 4; ++i) pointer = (pointer << 8) | static_cast<uint8_t>(text[i]);
  return pointer;
}

// Candidates of a key-ordered view are read by their pointers and sorted while they are
// few: up to this many, or one record in kCandidateShare of the file; beyond, the key walk
// skips the records that are none (it meets a page's worth of candidates soon).
constexpr size_t kCandidatesReadByPointer = 4096;
// Example: a key-ordered view over 1,000,000 records reads by pointer up to max(4096, 7812) = 7812
// candidates.
constexpr size_t kCandidateShare = 128;

bool IsNotFound(int code) {
  return code == errors::RecordNotAvailable || code == errors::RecordNotFound;
}

}  // namespace

// Binds the fields of every file, primary first, so filter and order texts can name them.
ViewInstance::ViewInstance(View& view)
    : view_(view),
      primary_(view.Primary()),
      joins_(view.Declaration(), bindings_) {
  for (files::FileDescriptor* file : view.Declaration().Files()) BindFields(*file, &bindings_);
  trace_ = ReadViewTraceSettings();
}

ViewInstance::~ViewInstance() = default;

// --- Dispatch --------------------------------------------------------------------------------

int ViewInstance::Run(OpCode op, files::ArgBlock& args) {
  // Marks the reads counter so Trace can report the reads made by this operation alone.
  readsAtStart_ = readsTotal_;
  switch (op) {
    case OpCode::OPEN: {
      std::string message;
      // A join that does not compile fails the OPEN, and the view stays closed.
      if (const int error = joins_.Compile(&message); error != 0) {
        args.driverError = error;
        args.driverErrorText = message;
        return error;
      }
      open_ = true;
      mode_ = args.mode;
      watched_ = false;
      rebuild_ = true;
      buffer_.reset();
      // The cursor is built on the first read, starting from the end the read direction gives.
      StartAt(Start::FromEnd);
      return 0;
    }
    // Keeps the filter, order and properties, so reopening reuses them.
    case OpCode::CLOSE:
      open_ = false;
      buffer_.reset();
      return 0;
    // Properties are handled before the open check, so they can be set before OPEN.
    case OpCode::SET_PROPERTY:
      return SetProperty(args);
    case OpCode::GET_PROPERTY:
      return GetProperty(args);
    default:
      break;
  }
  if (!open_) return errors::FileNotOpen;
  switch (op) {
    case OpCode::SETview:
      return SetView(args.count);
    case OpCode::RESETviewfile:
      return ResetToPrimary();
    case OpCode::NEXT:
      return Read(true, args);
    case OpCode::PREVIOUS:
      return Read(false, args);
    case OpCode::SKIP:
      return Skip(args.count, args);
    case OpCode::POSITIONfile:
      // current_ is 0 until a record is delivered, and again after each repositioning.
      if (current_ == 0) return errors::RecordNotAvailable;
      args.resultText = EncodePosition(current_);
      return 0;
    case OpCode::RESETfile:
      return ResetToPosition(args.text);
    case OpCode::REGETfile: {
      const uint32_t pointer = DecodePosition(args.text);
      if (pointer == 0) return errors::RecordNotFound;
      return ReadByPointer(pointer, args);
    }
    case OpCode::GETfileptr:
      if (args.pointer <= 0) return errors::RecordNotFound;
      return ReadByPointer(static_cast<uint32_t>(args.pointer), args);
    // Counts the primary file's records; the filter and joins do not reduce the count.
    case OpCode::RECORDSfile:
      args.value = files::Records(primary_);
      return PrimaryOutcome();
    case OpCode::PUT:
    case OpCode::DELETE:
    case OpCode::HOLDfile:
    case OpCode::HOLDfilesec:
    case OpCode::RELEASE:
    case OpCode::WATCH:
      return PassToPrimary(op, args);
    // Deferred: the next read sorts afresh, keeping the current position.
    case OpCode::FLUSH:
      flushRequested_ = true;
      return 0;
    case OpCode::BUFFER:
      std::copy(args.numbers, args.numbers + 4, bufferSettings_);
      return 0;
    default:
      return errors::UnsupportedFunction;
  }
}

void ViewInstance::Trace(OpCode op, const files::ArgBlock&, int error,
                         std::chrono::steady_clock::duration elapsed) {
  if (error == errors::NoReport) error = ERRORCODE();
  const long reads = trace_.traceIntoFiles ? static_cast<long>(readsTotal_ - readsAtStart_) : -1;
  AppendViewTraceLine(trace_.fileName, FormatViewTraceLine(&view_.Descriptor(), files::OpCodeName(op),
                                                           primary_.label, error, reads, elapsed));
}

// --- Properties ------------------------------------------------------------------------------

int ViewInstance::SetFilter(std::string_view text, files::ArgBlock& args) {
  // The cursor is rebuilt even when the new filter fails to compile.
  rebuild_ = true;
  if (IsBlank(text)) {
    filterText_.clear();
    filter_.Clear();
    return 0;
  }
  filterText_.assign(text);
  if (!filter_.Compile(text, bindings_)) {
    // The filter is dropped: the caller is told and may show that it is ignored.
    args.driverError = kExpressionErrorCode;
    args.driverErrorText = filter_.ErrorMessage();
    filterText_.clear();
    // The view then reads without a filter.
    filter_.Clear();
    return kExpressionErrorCode;
  }
  return 0;
}

int ViewInstance::SetOrder(std::string_view text, files::ArgBlock& args) {
  // Keeps the items parsed before a faulty one, as well as the text, even on error.
  orderText_.assign(text);
  std::string error;
  order_ = ParseOrderText(text, bindings_, &error);
  rebuild_ = true;
  // The old buffer's sort keys no longer apply, so the position returns to the ends.
  buffer_.reset();
  StartAt(Start::FromEnd);
  if (!error.empty()) {
    args.driverError = kExpressionErrorCode;
    args.driverErrorText = error;
    return kExpressionErrorCode;
  }
  return 0;
}

int ViewInstance::SetProperty(files::ArgBlock& args) {
  // Parsed once for the numeric properties: text that is not a number gives 0, and a negative run
  // limit also means 0.
  const long number = std::strtol(std::string(args.text).c_str(), nullptr, 10);
  switch (args.property) {
    case kViewFilterProperty:
      return SetFilter(args.text, args);
    case kViewOrderProperty:
      return SetOrder(args.text, args);
    case kViewRunLimitProperty:
      runLimit_ = number > 0 ? static_cast<size_t>(number) : 0;
      return 0;
    case kViewTraceIntoFilesProperty:
      trace_.traceIntoFiles = number != 0;
      return 0;
    case kViewRecordsReadProperty:
    case kViewRecordsDeliveredProperty:
      return errors::UnsupportedFunction;  // read-only
    default:
      // Unknown properties are accepted and ignored.
      return 0;
  }
}

int ViewInstance::GetProperty(files::ArgBlock& args) {
  switch (args.property) {
    case kViewFilterProperty:
      args.resultText = filterText_;
      break;
    case kViewOrderProperty:
      args.resultText = orderText_;
      break;
    case kViewRunLimitProperty:
      args.resultText = std::to_string(runLimit_);
      break;
    case kViewRecordsReadProperty:
      args.resultText = std::to_string(recordsRead_);
      break;
    case kViewRecordsDeliveredProperty:
      args.resultText = std::to_string(recordsDelivered_);
      break;
    case kViewTraceIntoFilesProperty:
      args.resultText = trace_.traceIntoFiles ? "1" : "0";
      break;
    default:
      args.resultText.clear();
      break;
  }
  return 0;
}

// --- Positioning -----------------------------------------------------------------------------

void ViewInstance::StartAt(Start start, uint32_t pointer) {
  // Only records the start; the seek happens on the next read.
  start_ = start;
  startPointer_ = pointer;
  startPending_ = true;
  current_ = 0;
}

int ViewInstance::SetView(int32_t items) {
  // Example: with two order items, SetView(view, 5) uses 2, and a negative count uses 0, which
  // positions at the ends.
  const size_t n = static_cast<size_t>(std::clamp<int64_t>(items, 0, static_cast<int64_t>(order_.size())));
  if (n == 0) {
    StartAt(Start::FromEnd);
    return 0;
  }
  std::vector<ExprValue> values(n);
  for (size_t i = 0; i < n; ++i) values[i] = order_[i].expression.Evaluate();
  locateValues_.Assign(values.data(), n);
  locateItems_ = n;
  files::FileDescriptor& primary = primary_.Current();
  // The whole record image is saved, so Seek can put the located values back into the key's
  // fields.
  locateRecord_.assign(reinterpret_cast<const char*>(primary.record), primary.recordSize);
  StartAt(Start::Locate);
  return 0;
}

int ViewInstance::ResetToPrimary() {
  const int32_t pointer = files::Pointer(primary_);
  if (ERRORCODE() != 0) return PrimaryOutcome();
  // A pointer of 0 or below means the primary has no current record to start from.
  if (pointer <= 0) return errors::RecordNotAvailable;
  StartAt(Start::AtRecord, static_cast<uint32_t>(pointer));
  return 0;
}

int ViewInstance::ResetToPosition(std::string_view position) {
  const uint32_t pointer = DecodePosition(position);
  if (pointer == 0) return errors::RecordNotFound;
  StartAt(Start::AtRecord, pointer);
  return 0;
}

// --- Reading ---------------------------------------------------------------------------------

void ViewInstance::CountRead() {
  ++recordsRead_;
  ++readsTotal_;
}

void ViewInstance::Delivered() { ++recordsDelivered_; }

std::vector<bool> ViewInstance::Directions() const {
  std::vector<bool> descending;
  for (const OrderItem& item : order_) descending.push_back(item.descending);
  return descending;
}

int ViewInstance::PrimaryOutcome() {
  // The primary file's statement has posted its outcome; an error stays as it posted it.
  return ERRORCODE() == 0 ? errors::NoError : errors::NoReport;
}

// Joins are matched before the filter, so the filter can test joined fields. A nonzero join result
// is returned as is. -2 marks a record the filter rejects, and the callers skip it.
int ViewInstance::Accept() {
  if (!joins_.Empty()) {
    const int joined = joins_.Match();
    if (joined != 0) return joined;
  }
  if (filter_.IsCompiled() && !filter_.IsTrue()) return -2;
  return 0;
}

int ViewInstance::Read(bool forward, files::ArgBlock&) {
  if (rebuild_) {
    if (const int error = BuildCursor(); error != 0) return error;
  } else if (flushRequested_) {
    flushRequested_ = false;
    // Only a buffered view needs re-sorting; a key walk reads the file as it stands.
    if (buffer_ != nullptr) {
      // Sort afresh and go on from the record delivered last.
      const uint32_t keep = current_;
      if (const int error = BuildCursor(); error != 0) return error;
      if (keep != 0) {
        const int64_t index = buffer_->IndexOf(keep);
        if (index >= 0) {
          bufferIndex_ = index;
          startPending_ = false;
          current_ = keep;
        } else {
          StartAt(Start::AtRecord, keep);
        }
      }
    }
  }
  return path_.orderFromKey ? ReadByKey(forward) : ReadFromBuffer(forward);
}

// A count of 0 reads nothing and succeeds. The first failing read stops the skip and returns its
// error.
int ViewInstance::Skip(int32_t count, files::ArgBlock& args) {
  const bool forward = count > 0;
  for (int64_t i = 0; i < std::abs(static_cast<int64_t>(count)); ++i) {
    if (const int error = Read(forward, args); error != 0) return error;
  }
  return 0;
}

// Resets the counters, the buffer and the candidate table, then chooses the path for the current
// order and filter.
int ViewInstance::BuildCursor() {
  rebuild_ = false;
  flushRequested_ = false;
  recordsRead_ = 0;
  recordsDelivered_ = 0;
  buffer_.reset();
  encoder_.reset();
  fromImages_ = false;
  primarySynced_ = true;
  candidateSet_.clear();
  // The source may read the file to bring itself up to date: before the cursor is placed.
  const std::vector<uint32_t>* candidates =
      view_.Candidates() != nullptr ? view_.Candidates()->Candidates() : nullptr;
  path_ = ChooseAccessPath(primary_, order_, order_.size(), &filter_, bindings_);
  if (candidates != nullptr) {
    // Few candidates are read by their pointers and sorted; many are met on the walk (a
    // key walk delivers its first page after a few of them).
    const auto records = static_cast<size_t>(std::max(0, files::Records(primary_)));
    ClearError();
    // Example: with 100,000 records a key-ordered view reads up to max(4096, 781) = 4096
    // candidates by pointer, and a record-ordered one up to 25,000.
    const size_t many = path_.orderFromKey
                            ? std::max(kCandidatesReadByPointer, records / kCandidateShare)
                            : records / 4;  // a pass in record order is cheaper per record
    if (candidates->size() <= many) {
      // Candidates read by pointer arrive out of key order, so the buffer must sort even when a
      // key would have delivered the order.
      path_.orderFromKey = false;
      return FillBufferFrom(*candidates);
    }
    // A membership table indexed by record pointer, sized from the last candidate, which the walk
    // checks through IsCandidate.
    candidateSet_.assign(candidates->empty() ? 1 : size_t(candidates->back()) + 1, false);
    for (const uint32_t pointer : *candidates) candidateSet_[pointer] = true;
  }
  // A key-ordered view reads lazily in Read; any other fills and sorts its whole buffer now.
  if (!path_.orderFromKey) return FillBuffer();
  return 0;
}

// An empty table means no restriction. A pointer outside the table is no candidate. The error
// Pointer may post is cleared so it does not reach the caller.
bool ViewInstance::IsCandidate() {
  if (candidateSet_.empty()) return true;
  const int32_t pointer = files::Pointer(primary_);
  const bool member = ERRORCODE() == 0 && pointer > 0 &&
                      static_cast<size_t>(pointer) < candidateSet_.size() &&
                      candidateSet_[static_cast<size_t>(pointer)];
  ClearError();
  return member;
}

// Places the primary file before the first record of the walk. The walk then reads the records
// with Next or Previous.
int ViewInstance::Seek(bool walkForward) {
  entered_ = false;
  files::FileDescriptor& primary = primary_.Current();
  files::KeyDescriptor* key = path_.key;
  switch (start_) {
    case Start::FromEnd:
      if (key == nullptr) {
        files::Set(primary_);
      } else if (path_.Narrowed() && FillSeekValues(primary_, path_, walkForward)) {
        files::Set(*key, *key);
      } else {
        files::Set(*key);
      }
      break;
    case Start::Locate:
      if (key == nullptr) {
        files::Set(primary_);
        break;
      }
      // Example: key (A,B,C) with one located item takes A from the saved record and sets B and C
      // to their extremes for the walk's direction. The seek then lands before the first record
      // with that A. In record order the located values are ignored.
      std::memcpy(primary.record, locateRecord_.data(),
                  std::min<size_t>(locateRecord_.size(), primary.recordSize));
      for (size_t i = locateItems_; i < key->components.size(); ++i) {
        FillKeyExtreme(primary_, std::abs(key->components[i]), key->components[i] < 0, walkForward);
      }
      files::Set(*key, *key);
      break;
    case Start::AtRecord:
      // Reads the record first so its key values are in the buffer for the seek by key and
      // pointer.
      files::Get(primary_, static_cast<int32_t>(startPointer_));
      if (ERRORCODE() != 0) return PrimaryOutcome();
      if (key == nullptr) {
        files::Set(primary_, static_cast<int32_t>(startPointer_));
      } else {
        files::Set(*key, *key, static_cast<int32_t>(startPointer_));
      }
      break;
  }
  return PrimaryOutcome();
}

int ViewInstance::ReadByKey(bool forward) {
  // A key walked from its end inverts the direction: NEXT on a backward path reads Previous.
  const bool walkForward = forward != path_.backward;
  if (startPending_) {
    if (const int error = Seek(walkForward); error != 0) return error;
    startPending_ = false;
  }
  for (;;) {
    if (walkForward) {
      files::Next(primary_);
    } else {
      files::Previous(primary_);
    }
    if (ERRORCODE() != 0) return PrimaryOutcome();
    CountRead();
    if (path_.Narrowed()) {
      if (!path_.InRange()) {
        // Before the range is entered, records outside it are skipped. After that, the first
        // record outside it ends the walk.
        if (entered_) return errors::RecordNotAvailable;  // past the end of the range
        continue;
      }
      entered_ = true;
    }
    if (!IsCandidate()) continue;
    const int accepted = Accept();
    if (accepted == -2) continue;
    if (accepted != 0) return accepted;
    const int32_t pointer = files::Pointer(primary_);
    if (ERRORCODE() != 0) return PrimaryOutcome();
    // current_ is set only for a delivered record, which POSITION and SyncPrimary rely on.
    current_ = static_cast<uint32_t>(pointer);
    Delivered();
    return 0;
  }
}

int ViewInstance::FillBuffer() {
  files::FileDescriptor& primary = primary_.Current();
  encoder_ = std::make_unique<SortKeyEncoder>(Directions(), PrimaryTextCollation(primary_));
  // Images only over a file that this program cannot change behind the buffer's back.
  fromImages_ = !watched_ && primary.memoCount == 0 && !PrimaryMayWrite(primary_);
  buffer_ = std::make_unique<OrderBuffer>(fromImages_ ? primary.recordSize : 0, runLimit_);
  files::KeyDescriptor* key = path_.key;
  if (key == nullptr) {
    files::Set(primary_);
  } else if (path_.Narrowed() && FillSeekValues(primary_, path_, true)) {
    files::Set(*key, *key);
  } else {
    files::Set(*key);
  }
  if (ERRORCODE() != 0) return PrimaryOutcome();
  entered_ = false;
  std::vector<ExprValue> values(order_.size());
  std::string sortKey;
  // The pass always reads forward; ReadFromBuffer provides both directions. RecordNotAvailable
  // ends it normally.
  for (;;) {
    files::Next(primary_);
    const int code = ERRORCODE();
    if (code == errors::RecordNotAvailable) break;
    if (code != 0) return PrimaryOutcome();
    CountRead();
    if (path_.Narrowed()) {
      if (!path_.InRange()) {
        if (entered_) break;
        continue;
      }
      entered_ = true;
    }
    if (!IsCandidate()) continue;
    // A record the filter rejects (-2) is left out; any other nonzero result aborts the fill.
    if (const int added = AddToBuffer(values, sortKey); added != 0 && added != -2) return added;
  }
  if (!buffer_->Finish()) return files::OsErrorCodeFromErrno(buffer_->Error());
  // The pass ended past the last record: the file has no current record of the view's.
  primarySynced_ = !fromImages_;
  ClearError();
  return 0;
}

int ViewInstance::FillBufferFrom(const std::vector<uint32_t>& candidates) {
  files::FileDescriptor& primary = primary_.Current();
  encoder_ = std::make_unique<SortKeyEncoder>(Directions(), PrimaryTextCollation(primary_));
  fromImages_ = !watched_ && primary.memoCount == 0 && !PrimaryMayWrite(primary_);
  buffer_ = std::make_unique<OrderBuffer>(fromImages_ ? primary.recordSize : 0, runLimit_);
  std::vector<ExprValue> values(order_.size());
  std::string sortKey;
  for (const uint32_t pointer : candidates) {
    files::Get(primary_, static_cast<int32_t>(pointer));
    const int code = ERRORCODE();
    if (IsNotFound(code)) continue;  // deleted since the source learnt of it
    if (code != 0) return PrimaryOutcome();
    CountRead();
    // Pointers are not in key order, so a record outside the range is skipped without ending the
    // pass.
    if (path_.Narrowed() && !path_.InRange()) continue;
    if (const int added = AddToBuffer(values, sortKey); added != 0 && added != -2) return added;
  }
  if (!buffer_->Finish()) return files::OsErrorCodeFromErrno(buffer_->Error());
  // The last candidate read is the file's current record, not one the view delivered.
  primarySynced_ = false;
  ClearError();
  return 0;
}

int ViewInstance::AddToBuffer(std::vector<ExprValue>& values, std::string& sortKey) {
  const int accepted = Accept();
  if (accepted != 0) return accepted;
  const int32_t pointer = files::Pointer(primary_);
  if (ERRORCODE() != 0) return PrimaryOutcome();
  // Order values are evaluated after Accept has matched the joins, so order items can use joined
  // fields.
  for (size_t i = 0; i < order_.size(); ++i) values[i] = order_[i].expression.Evaluate();
  sortKey.clear();
  encoder_->Append(values.data(), values.size(), &sortKey);
  if (!buffer_->Add(sortKey, static_cast<uint32_t>(pointer), primary_.Current().record)) {
    return files::OsErrorCodeFromErrno(buffer_->Error());
  }
  return 0;
}

// Puts an entry's record into the buffers, from its image or by its pointer, and matches the joins
// so order items see joined fields. False when the entry or its record cannot be read.
bool ViewInstance::LoadEntry(int64_t index) {
  uint32_t pointer = 0;
  if (!buffer_->At(static_cast<uint64_t>(index), &pointer)) return false;
  if (fromImages_) {
    if (!buffer_->PayloadAt(static_cast<uint64_t>(index), primary_.Current().record)) return false;
    primarySynced_ = false;
  } else {
    files::Get(primary_, static_cast<int32_t>(pointer));
    if (ERRORCODE() != 0) return false;
  }
  if (!joins_.Empty()) joins_.Match();
  return true;
}

// Encodes the first `items` order values with the same encoder as the stored keys, so string
// comparison follows the view's order.
std::string ViewInstance::CurrentKey(size_t items) {
  std::vector<ExprValue> values(items);
  for (size_t i = 0; i < items; ++i) values[i] = order_[i].expression.Evaluate();
  std::string key;
  encoder_->Append(values.data(), items, &key);
  return key;
}

// A binary search. Non-strict finds the first entry not below `key`; strict finds the first entry
// above it. Example: keys [A,B,B,C] and key B give 1, or 3 when strict. It leaves the last probed
// record in the buffers.
int64_t ViewInstance::BufferBound(const std::string& key, size_t items, bool strict) {
  int64_t low = 0, high = static_cast<int64_t>(buffer_->Size());
  while (low < high) {
    const int64_t mid = low + (high - low) / 2;
    // A record gone since the buffer was filled counts as lying before the bound.
    const int c = LoadEntry(mid) ? CurrentKey(items).compare(key) : -1;
    if (c < 0 || (strict && c == 0)) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

// PUT, DELETE and HOLD act on the primary's current record, which after image reads may not be the
// delivered one. The record is re-read by pointer, then the program's buffer contents are restored
// so its edits are what PUT writes.
int ViewInstance::SyncPrimary() {
  if (primarySynced_ || current_ == 0) return 0;
  // Read the record by its pointer, keeping the buffers as the program has them now.
  files::FileDescriptor& primary = primary_.Current();
  std::string keep(reinterpret_cast<const char*>(primary.record), primary.recordSize);
  files::Get(primary_, static_cast<int32_t>(current_));
  if (ERRORCODE() != 0) return PrimaryOutcome();
  std::memcpy(primary.record, keep.data(), keep.size());
  primarySynced_ = true;
  return 0;
}

int ViewInstance::ReadFromBuffer(bool forward) {
  const auto size = static_cast<int64_t>(buffer_->Size());
  if (startPending_) {
    startPending_ = false;
    switch (start_) {
      case Start::FromEnd:
        // bufferIndex_ stands just before the next entry in the read's direction.
        bufferIndex_ = forward ? -1 : size;
        break;
      case Start::Locate: {
        std::string key;
        encoder_->Append(locateValues_.data(), locateItems_, &key);
        // Example: keys [A,B,B,C] and located key B: forward gives 1-1 = 0, so NEXT delivers index
        // 1. Backward gives 3, so PREVIOUS delivers index 2.
        bufferIndex_ = forward ? BufferBound(key, locateItems_, false) - 1
                               : BufferBound(key, locateItems_, true);
        break;
      }
      case Start::AtRecord: {
        int64_t index = buffer_->IndexOf(startPointer_);
        if (index >= 0) {
          // One step short, so the next read delivers the reset record itself.
          bufferIndex_ = forward ? index - 1 : index + 1;
          break;
        }
        // Not in the buffer (changed since): start where its values would lie.
        files::Get(primary_, static_cast<int32_t>(startPointer_));
        if (ERRORCODE() != 0) return PrimaryOutcome();
        if (!joins_.Empty()) joins_.Match();
        const std::string key = CurrentKey(order_.size());
        bufferIndex_ = forward ? BufferBound(key, order_.size(), false) - 1
                               : BufferBound(key, order_.size(), true);
        break;
      }
    }
  }
  for (;;) {
    bufferIndex_ += forward ? 1 : -1;
    if (bufferIndex_ < 0 || bufferIndex_ >= size) {
      // Pinned at the ends, so reading the other way from the end starts again at the last or
      // first entry.
      bufferIndex_ = bufferIndex_ < 0 ? -1 : size;
      return errors::RecordNotAvailable;
    }
    uint32_t pointer = 0;
    if (!buffer_->At(static_cast<uint64_t>(bufferIndex_), &pointer)) {
      return files::OsErrorCodeFromErrno(buffer_->Error());
    }
    // After a WATCH the records come from the file even if the buffer holds images.
    if (fromImages_ && !watched_) {
      if (!buffer_->PayloadAt(static_cast<uint64_t>(bufferIndex_), primary_.Current().record)) {
        return files::OsErrorCodeFromErrno(buffer_->Error());
      }
      primarySynced_ = false;
      ClearError();
    } else {
      files::Get(primary_, static_cast<int32_t>(pointer));
      const int code = ERRORCODE();
      // A record deleted since the fill is skipped rather than failing the read.
      if (IsNotFound(code)) continue;  // deleted since the buffer was filled
      if (code != 0) return PrimaryOutcome();
      primarySynced_ = true;
      CountRead();
    }
    // The filter and joins are applied again to the record as it is read now.
    const int accepted = Accept();
    if (accepted == -2) continue;
    if (accepted != 0) return accepted;
    current_ = pointer;
    Delivered();
    return 0;
  }
}

// Reads one record directly: only a positive join result fails it, and the filter is not applied.
int ViewInstance::ReadByPointer(uint32_t pointer, files::ArgBlock&) {
  files::Get(primary_, static_cast<int32_t>(pointer));
  if (ERRORCODE() != 0) return PrimaryOutcome();
  CountRead();
  if (!joins_.Empty()) {
    const int joined = joins_.Match();
    if (joined > 0) return joined;
  }
  current_ = pointer;
  primarySynced_ = true;
  return 0;
}

// --- Passing on ------------------------------------------------------------------------------

int ViewInstance::PassToPrimary(OpCode op, files::ArgBlock& args) {
  if (op == OpCode::WATCH) {
    // Also makes later fills and buffer reads use the file instead of images.
    watched_ = true;  // the watched reads must come from the file
  } else if (const int error = SyncPrimary(); error != 0) {
    return error;
  }
  switch (op) {
    case OpCode::PUT:
      files::Put(primary_);
      break;
    case OpCode::DELETE:
      files::Delete(primary_);
      break;
    case OpCode::HOLDfile:
      files::Hold(primary_);
      break;
    case OpCode::HOLDfilesec:
      files::Hold(primary_, args.seconds);
      break;
    case OpCode::RELEASE:
      files::Release(primary_);
      break;
    case OpCode::WATCH:
      files::Watch(primary_);
      break;
    default:
      return errors::UnsupportedFunction;
  }
  return PrimaryOutcome();
}

}  // namespace mivo::views
