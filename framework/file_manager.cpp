// The file manager's set-up, per-thread state, opening and closing, keys, names, errors,
// validation and the saved copies of buffers and file states.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "framework/error_manager.h"
#include "framework/file_manager.h"
#include "runtime/core/error_state.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/core/runtime_thread.h"
#include "runtime/files/state_properties.h"
#include "runtime/files/statements.h"
#include "runtime/views/expression.h"

namespace mivo {
namespace {

constexpr const char* kModule = "abfile";

// Returns at most the first `width` characters of `text` as an owned string, so text shorter than
// `width` comes back whole.
std::string Cut(std::string_view text, size_t width) {
  return std::string(text.substr(0, std::min(text.size(), width)));
}

}  // namespace

int32_t FileThreadNumber() {
  if (const int number = RunningThreadNumber(); number > 0) return number;
  // Threads the window engine does not run get numbers of their own, above its 64.
  static std::atomic<int32_t> next{1000};
  // Each thread draws its number once, on its first call, and keeps it for its lifetime: the first
  // unknown thread gets 1000, the next 1001, and so on.
  thread_local const int32_t own = next++;
  return own;
}

// --- Set-up ----------------------------------------------------------------------------------

void FileManager::Init(files::FileDescriptor& file, ErrorClass& errors) {
  // The manager always keeps the declared file, not a thread's copy; per-thread descriptors are
  // reached later through Current().
  File = &file.Declared();
  Errors = &errors;
  // Each Init starts with empty thread, key, buffer and saved-state queues, replacing any left
  // from an earlier Init.
  Info = std::make_unique<std::map<int32_t, FileThreadState>>();
  Keys = std::make_unique<std::vector<FileKey>>();
  Buffers = std::make_unique<std::vector<SavedBuffer>>();
  Saved = std::make_unique<std::vector<SavedFileState>>();
  Create = 1;
  LazyOpen = 1;
  LockRecover = 10;
  OpenMode = 0x42;
  PrimaryKey = 0;
  HasAutoInc = 0;
  SkipHeldRecords = 0;
  FileNameValue = Cut(File->NameText(), kNameWidth);
  current_ = nullptr;
  currentKey_ = -1;
  // Registration comes last, once every queue exists, because the global map hands this manager to
  // other code.
  GlobalFilesManager().AddFileMapping(*this);
}

void FileManager::AddKey(files::KeyDescriptor& key, std::string_view description,
                         uint8_t autoInc) {
  MIVO_ASSERT(kModule, Keys != nullptr, "FileManager has not been correctly initialized");
  FileKey row;
  row.Key = &key;
  row.Description = Cut(description, kDescriptionWidth);
  row.AutoInc = autoInc;
  // Dups and NoCase are copied from the key's attributes so later code need not query the
  // descriptor again.
  row.Dups = key.Has(files::KeyAttr::Dup) ? 1 : 0;
  row.NoCase = key.Has(files::KeyAttr::NoCase) ? 1 : 0;
  row.Fields = std::make_unique<std::vector<KeyComponent>>();
  for (const int32_t component : key.components) {
    KeyComponent c;
    // A negative component number marks a descending component: -3 gives field 3 with Ascend 0,
    // while 3 gives field 3 ascending.
    c.FieldNumber = component < 0 ? -component : component;
    c.Ascend = component < 0 ? 0 : 1;
    const files::FieldDescriptor& field = File->FieldAt(c.FieldNumber);
    // Only text fields of a case-blind key are wrapped in UPPER(...); numeric components keep
    // their bare label even in a NoCase key.
    c.FieldName = row.NoCase && IsTextType(field.type) ? "UPPER(" + field.label + ")"
                                                        : field.label;
    row.Fields->push_back(std::move(c));
  }
  if (autoInc != 0) HasAutoInc = 1;
  Keys->push_back(std::move(row));
  // PrimaryKey is the 1-based position of the key just added: a primary key added third sets it to
  // 3, and 0 means none was added.
  if (key.Has(files::KeyAttr::Primary)) PrimaryKey = static_cast<uint8_t>(Keys->size());
}

void FileManager::Kill() {
  // File doubles as the "initialised" flag, so a second Kill, or a Kill before Init, returns here.
  if (File == nullptr) return;
  GlobalFilesManager().RemoveFileMapping(*this);
  // Fields are unbound before File is cleared, because UnbindFields walks File's record type.
  UnbindFields();
  Info.reset();
  Keys.reset();
  Buffers.reset();
  Saved.reset();
  current_ = nullptr;
  currentKey_ = -1;
  File = nullptr;
}

FileManager::~FileManager() {
  // A manager that was never killed must not stay in the global map.
  if (File != nullptr) {
    GlobalFilesManager().RemoveFileMapping(File);
    UnbindFields();
  }
}

// --- Thread state, names, errors ---------------------------------------------------------------

void FileManager::SetThread() {
  MIVO_ASSERT(kModule, Info != nullptr, "FileManager has not been correctly initialized");
  MIVO_ASSERT(kModule, File != nullptr,
              "FileManager has not been correctly initialized (missing file reference)");
  // A file that is not threaded keeps a single state row under id 1, shared by every thread.
  const int32_t id = File->IsThread() ? FileThreadNumber() : 1;
  auto [it, added] = Info->try_emplace(id);
  // Id is written only when the row is new, so repeated calls find the existing row untouched.
  if (added) it->second.Id = id;
  MIVO_ASSERT(kModule, it != Info->end(), "Unable to add thread specific file information");
  current_ = &it->second;
  // Each switch of thread state also points the error handler at this file's name.
  if (Errors != nullptr) Errors->SetFile(GetName());
}

FileThreadState& FileManager::State() {
  // SetThread runs on first use, so State() never returns a null row.
  if (current_ == nullptr) SetThread();
  return *current_;
}

std::string FileManager::GetName() const {
  // A non-empty FileName overrides the declared name; otherwise the name cut to 256 characters at
  // Init is used.
  return FileName.empty() ? FileNameValue : FileName;
}

void FileManager::SetError(uint16_t id) {
  Errors->SetErrors();
  State().LastError = static_cast<uint8_t>(id);
}

// Throws whatever message SetError last recorded for the calling thread's state row.
uint8_t FileManager::Throw() { return Errors->TakeError(State().LastError); }

uint8_t FileManager::Throw(uint16_t id) {
  SetError(id);
  return Throw();
}

uint8_t FileManager::ThrowMessage(uint16_t id, std::string_view text) {
  return Errors->ThrowMessage(id, text);
}

uint8_t* FileManager::RecordAddress() {
  // A declared buffer is used only when set and distinct from the declared record; otherwise the
  // running thread's record is returned.
  if (Buffer.address != nullptr && Buffer.address != File->record) return Buffer.address;
  return File->Record();
}

uint32_t FileManager::RecordSize() const {
  // A non-zero declared size wins over the file's own record size, matching the choice made by
  // RecordAddress.
  return Buffer.size != 0 ? Buffer.size : File->recordSize;
}

// --- Binding -----------------------------------------------------------------------------------

void FileManager::BindFields() {
  files::FileDescriptor& file = Current();
  ExpressionBindings& bindings = GlobalExpressionBindings();
  const auto& fields = file.recordType->fields;
  for (size_t i = 0; i < fields.size(); ++i) {
    // Group fields and unlabeled fields get no binding; field numbers are 1-based, hence i + 1.
    if (fields[i].type == FieldType::Group || fields[i].label.empty()) continue;
    bindings.Bind(fields[i].label, file.Field(static_cast<int>(i + 1)));
  }
}

void FileManager::UnbindFields() {
  ExpressionBindings& bindings = GlobalExpressionBindings();
  // Unlike BindFields, this walks the declared file's record type, and group fields are not
  // skipped here.
  for (const files::FieldDescriptor& field : File->recordType->fields) {
    if (field.label.empty()) continue;
    FieldRef bound;
    // Only names that still refer into one of this file's buffers are dropped.
    if (bindings.Find(field.label, &bound) && bound.size == field.size) bindings.Unbind(field.label);
  }
}

// --- Opening and closing -------------------------------------------------------------------------

uint8_t FileManager::Open() { return OpenServer(true, false); }
// TryOpen differs from Open only in letting OpenFile return LevelNotify instead of throwing.
uint8_t FileManager::TryOpen() { return OpenServer(false, false); }

uint8_t FileManager::OpenServer(bool handleError, bool force) {
  SetThread();
  GlobalFilesManager().NoteOpen(*this);
  BindFields();
  SetThread();  // NoteOpen may have used another manager's state
  FileThreadState& state = State();
  // The physical open happens only when forced, or when the file is not lazy and this thread has
  // not opened it yet; a lazy file is physically opened later by UseFile.
  if (force || (!LazyOpen && state.Opened == 0)) {
    if (const uint8_t result = OpenFile(handleError); result != 0) return result;
  }
  MIVO_ASSERT(kModule, state.Opened < std::numeric_limits<uint16_t>::max(),
              "Unable to store thread specific file information");
  // The nesting count rises on every call, even when no physical open took place, and Close undoes
  // one level each.
  ++state.Opened;
  return 0;
}

uint8_t FileManager::OpenFile(bool handleError) {
  files::FileDescriptor& file = *File;
  int32_t mode = OpenMode;
  // Only the first attempt may recover from a failure and loop again; a second failure of any kind
  // reaches the OpenFailed path.
  for (int attempt = 1;; ++attempt) {
    files::Open(file, mode);
    // An access-denied open first sends Recover with LockRecover's value and reopens once within
    // the same attempt, before the mode-downgrade retry below is considered.
    if (ERRORCODE() == errors::AccessDenied) {
      files::Send(file, "Recover=" + std::to_string(LockRecover));
      files::Open(file, mode);
    }
    const int code = ERRORCODE();
    // FileAlreadyOpen counts as success, and the thread's state is reset as for a fresh open.
    if (code == 0 || code == errors::FileAlreadyOpen) {
      FileThreadState& state = State();
      state.Used = 1;
      state.AtEOF = 0;
      state.AutoIncDone = 0;
      return 0;
    }
    const bool retry = attempt < 2;
    if (retry && code == errors::AccessDenied && files::MayWrite(mode)) {
      // Only the upper four bits of the mode are kept for the second attempt, and the
      // access-denied message is raised even then.
      mode &= 0xF0;
      Throw(msg::AccessDenied);  // shown by TryOpen too
      continue;
    }
    // A missing file is created when Create is set, and the loop then retries the open.
    if (retry && code == errors::FileNotFound && Create) {
      files::Create(file);
      if (ERRORCODE() != 0) {
        SetError(msg::CreateFailed);
        return handleError ? Throw() : LevelNotify;
      }
      continue;
    }
    if (retry && code == errors::KeyMustBeRebuilt) {
      SetError(msg::RebuildKey);
      // Without error handling the rebuild is not attempted at all; the caller only gets
      // LevelNotify.
      if (!handleError) return LevelNotify;
      Throw();
      files::Build(file);
      if (ERRORCODE() != 0) return Throw(msg::RebuildFailed);
      continue;
    }
    SetError(msg::OpenFailed);
    return handleError ? Throw() : LevelNotify;
  }
}

uint8_t FileManager::Close() {
  SetThread();
  GlobalFilesManager().NoteClose(*this);
  SetThread();
  FileThreadState& state = State();
  if (state.Opened > 0) {
    --state.Opened;
    // The physical close happens only when the last nesting level closes and the file was really
    // opened; a lazy file never used is simply forgotten.
    if (state.Opened == 0 && state.Used) {
      files::Close(*File);
      state.Used = 0;
    }
  }
  return 0;
}

uint8_t FileManager::UseFile(uint8_t level) {
  SetThread();
  // Level 4 skips the usage note, so only levels other than 4 are recorded in the global usage
  // status.
  if (level != 4) {
    GlobalFilesManager().NoteUsage(*this, level);
    SetThread();
  }
  FileThreadState& state = State();
  if (LazyOpen && !state.Used) {
    // Using a lazy file that this thread never opened is an error, not an implicit open.
    if (state.Opened == 0) return Throw(msg::UseClosedFile);
    // The record buffer is saved before the physical open and put back afterwards, so the caller
    // sees the same buffer contents after the open as before.
    uint16_t handle = SaveBuffer();
    const uint8_t result = OpenFile(true);
    RestoreBuffer(handle, nullptr, 1);
    return result;
  }
  return 0;
}

uint8_t FileManager::GetEOF() {
  SetThread();
  return State().AtEOF;
}

// --- Validation ----------------------------------------------------------------------------------

uint8_t FileManager::ValidateField(int32_t) { return 0; }

uint8_t FileManager::ValidateFields(int32_t low, int32_t high, int32_t* failed) {
  // With an alias set, validation runs entirely through the aliased manager and this manager's
  // ValidateField is never called.
  if (AliasedFile != nullptr) return ValidateThroughAlias(low, high, failed);
  // The range is inclusive and stops at the first field whose check returns non-zero, reporting
  // that field's id through `failed`.
  for (int32_t id = low; id <= high; ++id) {
    if (const uint8_t result = ValidateField(id); result != 0) {
      if (failed != nullptr) *failed = id;
      return result;
    }
  }
  return 0;
}

uint8_t FileManager::ValidateRecord(int32_t* failed) {
  // Fields are numbered from 1, so the whole record is 1 to the field count.
  return ValidateFields(1, static_cast<int32_t>(File->recordType->fields.size()), failed);
}

uint8_t FileManager::ValidateThroughAlias(int32_t low, int32_t high, int32_t* failed) {
  FileManager& other = *AliasedFile;
  // The alias's own buffer is saved first, overwritten with this record for validation, and
  // restored afterwards; only the shorter of the two sizes is copied.
  uint16_t saved = other.SaveBuffer();
  std::memcpy(other.RecordAddress(), RecordAddress(), std::min(RecordSize(), other.RecordSize()));
  const uint8_t result = other.ValidateFields(low, high, failed);
  other.RestoreBuffer(saved, nullptr, 1);
  return result;
}

// --- Keys ------------------------------------------------------------------------------------------

FileKey& FileManager::KeyRow(const files::KeyDescriptor& key) {
  MIVO_ASSERT(kModule, Keys != nullptr, "FileManager has not been correctly initialized");
  // Keys are matched by descriptor address; as a side effect a match becomes the current key.
  for (size_t i = 0; i < Keys->size(); ++i) {
    if ((*Keys)[i].Key == &key) {
      currentKey_ = static_cast<int>(i);
      return (*Keys)[i];
    }
  }
  // An unknown key ends in an assertion rather than a return value.
  AssertionFailed(kModule, __LINE__, "Key does not exist in this file");
}

void FileManager::SetKey(const files::KeyDescriptor& key) { KeyRow(key); }

int32_t FileManager::GetComponents(const files::KeyDescriptor& key) {
  return static_cast<int32_t>(KeyRow(key).Fields->size());
}

const KeyComponent& FileManager::Component(const files::KeyDescriptor& key, int32_t component) {
  FileKey& row = KeyRow(key);
  // Component numbers are 1-based: for a two-part key, 1 and 2 are valid, while 0 and 3 assert.
  if (component < 1 || static_cast<size_t>(component) > row.Fields->size()) {
    AssertionFailed(kModule, __LINE__,
                    "Key does not have component of this number :" + std::to_string(component));
  }
  return (*row.Fields)[static_cast<size_t>(component - 1)];
}

FieldRef FileManager::GetField(const files::KeyDescriptor& key, int32_t component) {
  return Current().Field(Component(key, component).FieldNumber);
}

std::string FileManager::GetFieldName(const files::KeyDescriptor& key, int32_t component) {
  return Component(key, component).FieldName;
}

std::string FileManager::KeyToOrder(const files::KeyDescriptor* key, uint8_t start) {
  if (key == nullptr) return {};
  const FileKey& row = KeyRow(*key);
  std::string order;
  // Both start 0 and start 1 begin at the first component. For components A ascending and B
  // descending, start 1 gives "A,-B" and start 2 gives "-B".
  for (size_t i = start == 0 ? 0 : start - 1u; i < row.Fields->size(); ++i) {
    const KeyComponent& c = (*row.Fields)[i];
    if (!order.empty()) order += ',';
    if (!c.Ascend) order += '-';
    order += c.FieldName;
  }
  return Cut(order, kOrderWidth);
}

void FileManager::SetExtreme(const FieldRef& field, bool highest) {
  // The lowest value is whatever ClearField writes; only the highest needs per-type handling.
  if (!highest) {
    ClearField(field);
    return;
  }
  auto* bytes = static_cast<uint8_t*>(field.address);
  switch (field.type) {
    case FieldType::String:
      std::memset(bytes, 0xFF, field.size);
      break;
    case FieldType::CString:
      // A C string keeps its final byte as the terminator: size 5 gives four 0xFF bytes then 0.
      if (field.size > 0) {
        std::memset(bytes, 0xFF, field.size - 1);
        bytes[field.size - 1] = 0;
      }
      break;
    case FieldType::PString:
      if (field.size > 0) {
        // The first byte of a Pascal string holds the length, so size 5 stores 4 followed by four
        // 0xFF bytes.
        bytes[0] = static_cast<uint8_t>(field.size - 1);
        std::memset(bytes + 1, 0xFF, field.size - 1);
      }
      break;
    case FieldType::Byte: FieldFromText(field, "255"); break;
    case FieldType::Short: FieldFromText(field, "32767"); break;
    case FieldType::UShort: FieldFromText(field, "65535"); break;
    case FieldType::ULong: FieldFromText(field, "4294967295"); break;
    case FieldType::Long:
    case FieldType::Date:
    case FieldType::Time: FieldFromText(field, "2147483647"); break;
    case FieldType::SReal: FieldFromText(field, "3.4e38"); break;
    case FieldType::Real: FieldFromText(field, "1.7e308"); break;
    case FieldType::Decimal:
    case FieldType::PDecimal: {
      // Integer digits are digits minus places: digits 5 and places 2 give "999.99", while digits
      // 2 and places 2 give no integer digits and so "0.99".
      const unsigned whole = field.digits > field.places ? field.digits - field.places : 0;
      std::string nines(whole == 0 ? 1 : whole, '9');
      if (whole == 0) nines = "0";
      if (field.places > 0) nines += "." + std::string(field.places, '9');
      FieldFromText(field, nines);
      break;
    }
    default:
      std::memset(bytes, 0xFF, field.size);
      break;
  }
}

void FileManager::ClearKey(const files::KeyDescriptor& key, uint8_t lowComp, uint8_t highComp,
                           uint8_t high) {
  const FileKey& row = KeyRow(key);
  const size_t count = row.Fields->size();
  // lowComp 0 is read as 1, and highComp is clipped to the component count, so the default 255
  // reaches the last component; a lowComp above the count clears nothing.
  const size_t first = lowComp == 0 ? 1 : lowComp;
  const size_t last = std::min<size_t>(highComp, count);
  for (size_t i = first; i <= last; ++i) {
    const KeyComponent& c = (*row.Fields)[i - 1];
    // Ascending components sort last at their highest value, descending ones at their lowest.
    SetExtreme(Current().Field(c.FieldNumber), (high != 0) == (c.Ascend != 0));
  }
}

uint8_t FileManager::KeyNumber(const files::KeyDescriptor* key) const {
  // A null key means file order and maps to 0; real keys are numbered from 1 in the order they
  // were added.
  if (key == nullptr) return 0;
  for (size_t i = 0; i < Keys->size(); ++i) {
    if ((*Keys)[i].Key == key) return static_cast<uint8_t>(i + 1);
  }
  AssertionFailed(kModule, __LINE__, "Current key not valid");
}

files::KeyDescriptor* FileManager::KeyByNumber(uint8_t number) const {
  // Number 0 or a number past the last key yields null, which callers treat as file order.
  if (number == 0 || number > Keys->size()) return nullptr;
  return (*Keys)[number - 1u].Key;
}

int FileManager::SetSequence(files::KeyDescriptor* key) {
  if (key == nullptr) {
    files::Set(*File);
  } else {
    files::Set(*key);
  }
  return ERRORCODE();
}

// --- Saved buffers ---------------------------------------------------------------------------------

uint16_t FileManager::SaveBuffer() {
  MIVO_ASSERT(kModule, Buffers != nullptr, "Unable to save new buffer contents");
  // Ids continue after the last saved row. The record takes the first id and each memo the next
  // ones: with an empty list and two memos the rows are 1, 2, 3, the handle is 1, and the next
  // save starts at 4.
  int32_t id = Buffers->empty() ? 1 : Buffers->back().Id + 1;
  const int32_t first = id;
  const uint8_t* record = RecordAddress();
  Buffers->push_back({id, std::make_unique<std::vector<uint8_t>>(record, record + RecordSize())});
  files::FileDescriptor& file = Current();
  for (int memo = 1; memo <= file.memoCount; ++memo) {
    ++id;
    Buffers->push_back({id, std::make_unique<std::vector<uint8_t>>(file.MemoBuffer(memo))});
  }
  // The returned handle must fit 16 bits, since callers hold it as uint16_t.
  MIVO_ASSERT(kModule, first <= std::numeric_limits<uint16_t>::max(),
              "Unable to save new buffer contents");
  return static_cast<uint16_t>(first);
}

namespace {

std::vector<SavedBuffer>::iterator FindSaved(std::vector<SavedBuffer>& rows, int32_t id) {
  return std::find_if(rows.begin(), rows.end(), [&](const SavedBuffer& r) { return r.Id == id; });
}

}  // namespace

void FileManager::RestoreBuffer(uint16_t& handle, FileManager* from, uint8_t doRestore) {
  // A zero handle with doRestore 0 is a no-op; a zero handle with doRestore set fails the
  // assertion below.
  if (handle == 0 && !doRestore) return;
  // With `from` set, the rows are taken from that manager's list, but the bytes are copied into
  // this manager's buffer.
  FileManager& owner = from != nullptr ? *from : *this;
  MIVO_ASSERT(kModule, owner.Buffers != nullptr, "Saved buffer storage corrupt");
  std::vector<SavedBuffer>& rows = *owner.Buffers;
  auto it = FindSaved(rows, handle);
  MIVO_ASSERT(kModule, handle != 0 && it != rows.end(), "Restore handle is invalid");
  if (doRestore) {
    // The saved copy must match this manager's current record size, or the copy would overrun or
    // fall short.
    MIVO_ASSERT(kModule, it->Buffer->size() == RecordSize(), "Saved buffer storage corrupt");
    std::memcpy(RecordAddress(), it->Buffer->data(), it->Buffer->size());
  }
  // Rows are erased whether or not they were restored, so doRestore 0 simply discards a saved
  // copy.
  rows.erase(it);
  files::FileDescriptor& file = Current();
  for (int memo = 1; memo <= file.memoCount; ++memo) {
    // Memo rows are found at handle + 1 through handle + memoCount, the layout SaveBuffer writes.
    auto m = FindSaved(rows, handle + memo);
    MIVO_ASSERT(kModule, m != rows.end(),
                "Restore handle is invalid (memo does not appear to have been stored)");
    if (doRestore) file.MemoBuffer(memo) = *m->Buffer;
    rows.erase(m);
  }
  handle = 0;
}

uint8_t FileManager::EqualBuffer(uint16_t& handle) {
  // If the file cannot be used, the buffers count as different.
  if (UseFile(2) != 0) return 0;
  auto it = FindSaved(*Buffers, handle);
  MIVO_ASSERT(kModule, handle != 0 && it != Buffers->end(), "Restore handle is invalid");
  // Unlike RestoreBuffer, the comparison leaves the saved rows in place, so the handle stays
  // valid.
  if (it->Buffer->size() != RecordSize() ||
      std::memcmp(it->Buffer->data(), RecordAddress(), RecordSize()) != 0) {
    return 0;
  }
  files::FileDescriptor& file = Current();
  for (int memo = 1; memo <= file.memoCount; ++memo) {
    auto m = FindSaved(*Buffers, handle + memo);
    MIVO_ASSERT(kModule, m != Buffers->end(),
                "Restore handle is invalid (memo does not appear to have been stored)");
    if (*m->Buffer != file.MemoBuffer(memo)) return 0;
  }
  return 1;
}

// --- Saved file states -------------------------------------------------------------------------------

uint16_t FileManager::SaveFile() {
  SetThread();
  SavedFileState row;
  // The buffer copy is always taken; position, hold and watch are saved only when the file is
  // physically open.
  row.Buffer = SaveBuffer();
  FileThreadState& state = State();
  if (state.Used) {
    // The key, the hold and the watch as the file itself has them, whoever set them.
    const ErrorState before = CurrentErrorState();
    const auto asked = [&](int32_t property) {
      // Properties come back as text and are read as integers; text that is not a number reads as
      // 0.
      return std::atoi(files::GetProperty(*File, property).c_str());
    };
    const int fileKey = asked(files::kPropSequenceKey);
    files::KeyDescriptor* key = nullptr;
    if (fileKey > 0) {
      MIVO_ASSERT(kModule, fileKey <= File->keyCount, "Current key not valid");
      key = &File->Key(fileKey);
      row.Key = KeyNumber(key);  // a key the manager was not given is an assertion
    }
    // With no key driving sequential access, the position is taken in file order; it is cut to 512
    // characters.
    row.Pos = Cut(key != nullptr ? files::Position(*key) : files::Position(*File), kPositionWidth);
    row.WHeld = asked(files::kPropCurrentHeld) != 0 ? 1 : 0;
    row.WWatch = asked(files::kPropCurrentWatched) != 0 ? 1 : 0;
    CurrentErrorState() = before;  // no current record is no failure of the caller's
  }
  row.AutoIncDone = state.AutoIncDone;
  MIVO_ASSERT(kModule, Saved != nullptr, "Saved file storage corrupt");
  // Ids continue after the last saved state, starting at 1 when none remain.
  row.Id = static_cast<uint16_t>(Saved->empty() ? 1 : Saved->back().Id + 1);
  Saved->push_back(row);
  return row.Id;
}

void FileManager::RestoreFile(uint16_t& handle, FileManager* from, uint8_t doRestore) {
  // If the file cannot be used, the call returns with the handle and the saved row left untouched.
  if (UseFile(2) != 0) return;
  FileManager& owner = from != nullptr ? *from : *this;
  MIVO_ASSERT(kModule, owner.Saved != nullptr, "Saved file storage corrupt");
  auto it = std::find_if(owner.Saved->begin(), owner.Saved->end(),
                         [&](const SavedFileState& r) { return r.Id == handle; });
  MIVO_ASSERT(kModule, handle != 0 && it != owner.Saved->end(), "Restore handle is invalid");
  // The row is moved out before erasing it, because erasing invalidates the iterator.
  SavedFileState row = std::move(*it);
  owner.Saved->erase(it);
  FileThreadState& state = State();
  if (doRestore) {
    files::KeyDescriptor* key = KeyByNumber(row.Key);
    if (!row.Pos.empty()) {
      // Put sequential access back at the saved record and read it, so that the next read
      // goes on after it; hold and watch act on the next read, so they come first.
      if (key != nullptr) {
        files::Reset(*key, row.Pos);
      } else {
        files::Reset(*File, row.Pos);
      }
      if (row.WHeld) files::Hold(*File);
      if (row.WWatch) files::Watch(*File);
      files::Next(*File);
    } else if (key != nullptr) {
      files::Set(*key);
    } else {
      files::Set(*File);
    }
    // From inside this method the buffer is restored into the owner's buffer, not this one; the
    // copy below then brings it here.
    owner.RestoreBuffer(row.Buffer, nullptr, 1);
    if (&owner != this) {
      // A state saved by another manager was restored into that manager's buffer: carry it.
      std::memcpy(RecordAddress(), owner.RecordAddress(), std::min(RecordSize(), owner.RecordSize()));
    }
    // The auto-number flag is restored only with doRestore set; otherwise the current flag is
    // kept.
    state.AutoIncDone = row.AutoIncDone;
  } else {
    // Discarding the state also discards its saved buffer and memo rows.
    owner.RestoreBuffer(row.Buffer, nullptr, 0);
  }
  handle = 0;
}

}  // namespace mivo
