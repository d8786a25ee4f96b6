// Opening, creating and closing a table: the disk file's name, the physical file, the table's
// name record, its stored definition compared with the declaration, its character tables.
#include <filesystem>

#include "runtime/core/error_state.h"
#include "runtime/files/access_mode.h"
#include "runtime/files/os_error.h"
#include "runtime/files/wmk/driver_instance.h"
#include "runtime/files/wmk/file_name.h"
#include "runtime/files/wmk/record_kinds.h"

namespace mivo::wmk {

using files::ArgBlock;

namespace {

// Turns an empty text into no value, so that an absent picture or external name is stored as
// missing rather than as an empty text.
DefinitionText OptionalText(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// Only these three field types get a string size and picture in the definition.
bool IsStringType(FieldType type) {
  return type == FieldType::String || type == FieldType::CString || type == FieldType::PString;
}

// Used both for the directory test in DiskPath and for the disk path it returns.
std::string ToSlashes(std::string text) {
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  return text;
}

// The write flag comes from the access mode. Bits 0x30 give the denial: 0 when both are clear, 1
// when only 0x20 is set, and 2 for 0x10 or 0x30. For example, mode 0x22 masks to 0x20 and gives
// denial 1.
OpenRequest RequestOf(int32_t mode) {
  OpenRequest request;
  request.write = files::MayWrite(mode);
  const int32_t deny = mode & 0x30;
  request.denial = deny == 0 ? 0 : deny == 0x20 ? 1 : 2;
  return request;
}

}  // namespace

// Builds the definition from the declaration. FindTable compares it with the stored one, and
// CreateTable writes it. Each field's index is its 1-based position in the record type.
TableDefinition WmkInstance::DeclaredDefinition() const {
  TableDefinition d;
  d.recordSize = uint16_t(file_.recordSize);
  const auto& fields = file_.recordType->fields;
  for (size_t i = 0; i < fields.size(); ++i) {
    const files::FieldDescriptor& f = fields[i];
    FieldDef def;
    def.type = uint8_t(f.type);
    def.offset = uint16_t(f.offset);
    def.label = f.label;
    // An undimensioned field counts as one element, and a dimensioned one never counts as fewer
    // than one.
    def.elements = uint16_t(f.dims.empty() ? 1 : std::max<uint32_t>(1, f.Elements()));
    def.size = uint16_t(f.size);
    def.flags = f.over != 0 ? kFieldOver : 0;
    def.index = uint16_t(i + 1);
    if (f.type == FieldType::Decimal || f.type == FieldType::PDecimal) {
      def.digits = f.digits;
      def.places = f.places;
    }
    if (IsStringType(f.type)) {
      def.stringSize = uint16_t(f.elementSize);
      def.picture = OptionalText(f.picture);
    }
    d.fields.push_back(std::move(def));
  }
  // The memo size is capped to fit 16 bits, so a memo of 70000 is stored as 65535.
  for (uint8_t m = 0; m < file_.memoCount; ++m) {
    const files::MemoDescriptor& memo = file_.memos[m];
    MemoDef def;
    def.externalName = OptionalText(memo.externalName);
    def.label = memo.label;
    def.size = uint16_t(std::min<uint32_t>(memo.size, 0xFFFF));
    def.flags = uint16_t((memo.IsBinary() ? kMemoBinary : 0) | (memo.IsBlob() ? kMemoBlob : 0));
    d.memos.push_back(std::move(def));
  }
  for (uint8_t k = 0; k < file_.keyCount; ++k) {
    const files::KeyDescriptor& key = file_.keys[k];
    KeyDef def;
    def.externalName = OptionalText(key.externalName);
    def.label = key.label;
    def.attributes = uint8_t(key.attributes & 0xFF);
    for (int32_t c : key.components) {
      KeyComponent component;
      // Components are 1-based field numbers, negative when descending. So -3 becomes field 2 with
      // the descending flag, and 3 becomes field 2 without it.
      component.field = uint16_t((c < 0 ? -c : c) - 1);
      component.flags = c < 0 ? kComponentDescending : 0;
      def.components.push_back(component);
    }
    d.keys.push_back(std::move(def));
  }
  return d;
}

// The name text, or the label when the name text is empty, is split into a disk file and a table
// name. The callback tells the splitter whether a folder part names an existing directory. The
// table name is written out only when `table` is given.
std::string WmkInstance::DiskPath(std::string* table) const {
  std::string name = file_.NameText();
  if (name.empty()) name = file_.label;
  SplitName split = SplitTableName(name, [](const std::string& folder) {
    std::error_code ec;
    return std::filesystem::is_directory(ToSlashes(folder), ec);
  });
  if (table != nullptr) *table = split.table;
  return ToSlashes(split.diskFile);
}

int WmkInstance::Open(ArgBlock& args) {
  if (open_) return errors::FileAlreadyOpen;
  // With no name text, the open fails when a name was given but came out empty, or when there is
  // no label to fall back on.
  if (file_.NameText().empty() && (file_.name.Present() || file_.label.empty())) {
    return errors::InvalidFilename;
  }
  diskPath_ = DiskPath(&tableName_);
  if (diskPath_.empty()) return errors::InvalidFilename;
  const OpenRequest request = RequestOf(args.mode);
  // The owner's revealed text is passed as the key only when the file is marked encrypted and has
  // an owner; otherwise the key is empty.
  const bool encrypted = (file_.attributes & files::FileAttr::Encrypt) != 0 && file_.HasOwner();
  Check corruption = Check::None;
  int error = PhysicalFile::Acquire(diskPath_, request,
                                    encrypted ? file_.Owner().Reveal() : std::string_view(),
                                    &physical_, &corruption);
  if (error != 0) {
    // A file-system error comes with the failed check in `corruption`, which StatusError records
    // on `args`. The code from Acquire is still what is returned.
    if (error == errors::FileSystemError) {
      Status st = Status::Corrupt(corruption);
      StatusError(st, args);
    }
    physical_.reset();
    return error;
  }
  mode_ = args.mode;
  mayWrite_ = request.write;
  exclusive_ = files::IsExclusive(args.mode);
  open_ = true;
  // Acquire has registered this instance as an opener, so the count must be taken back if the
  // table cannot be found.
  counted_ = true;
  // The table lookup runs as a read-only operation. On failure the instance is unwound under the
  // file's mutex: the opener is unregistered, the physical file is let go, and `corrupt_` is
  // cleared so a later Open starts afresh.
  error = Operate(args, false, [&] { return FindTable(args); });
  if (error != 0) {
    open_ = false;
    std::lock_guard<std::recursive_mutex> guard(physical_->Mutex());
    physical_->NoteOpener(request, -1);
    counted_ = false;
    physical_.reset();
    corrupt_ = Check::None;
    return error;
  }
  current_ = 0;
  start_ = Start::None;
  order_ = Order::Records;
  return 0;
}

// The name record gives the table number. The definition is gathered from its chunks and must
// equal the declaration. Then the character tables are loaded. A missing name gives FileNotFound,
// a differing definition gives InvalidRecordDeclaration, and missing or unreadable tables count as
// corruption.
int WmkInstance::FindTable(ArgBlock& args) {
  RecordTree tree(&physical_->Pages());
  TreeCursor cursor;
  Status st = tree.Get(TableNameKey(tableName_), &cursor);
  if (st.kind == Status::Kind::NotFound) return errors::FileNotFound;
  if (!st.ok()) return StatusError(st, args);
  ParsedRecord parsed;
  st = ParseRecord(cursor.Key(), cursor.Data(), false, &parsed);
  if (!st.ok()) return StatusError(st, args);
  table_ = parsed.table;
  std::string stream;
  // Chunks are read as 0, 1, 2 and so on, appended in order, and the stream ends at the first
  // missing number.
  for (uint32_t chunk = 0; chunk < 0x10000; ++chunk) {
    st = tree.Get(DefinitionChunkKey(table_, uint16_t(chunk)), &cursor);
    if (st.kind == Status::Kind::NotFound) break;
    if (!st.ok()) return StatusError(st, args);
    stream.append(cursor.Data());
  }
  TableDefinition stored;
  st = ReadDefinition(stream, &stored);
  if (!st.ok()) return StatusError(st, args);
  if (!(stored == definition_)) return errors::InvalidRecordDeclaration;
  st = tree.Get(CharacterTablesKey(table_), &cursor);
  if (st.kind == Status::Kind::NotFound) return StatusError(Status::Corrupt(Check::CharacterTables), args);
  if (!st.ok()) return StatusError(st, args);
  if (!ParseRecord(cursor.Key(), cursor.Data(), false, &parsed).ok() ||
      !CharacterTables::FromBlock(parsed.oem, parsed.value, &tables_).ok()) {
    return StatusError(Status::Corrupt(Check::CharacterTables), args);
  }
  return 0;
}

// Every change goes through `log`, so the caller can take a half-made table back. Errors are
// reported on a scratch argument block.
int WmkInstance::CreateTable(RecordTree& tree, ChangeLog& log) {
  ArgBlock scratch;
  // A table of this name is replaced: every record of the old one goes.
  TreeCursor cursor;
  Status st = tree.Get(TableNameKey(tableName_), &cursor);
  if (st.ok()) {
    ParsedRecord parsed;
    st = ParseRecord(cursor.Key(), cursor.Data(), false, &parsed);
    if (!st.ok()) return StatusError(st, scratch);
    const std::string prefix = TablePrefix(parsed.table);
    // Each pass seeks again from the prefix, because the key just erased is gone. The loop ends
    // when the first key at or after the prefix no longer begins with it. That end test comes
    // before the error test, so NotFound is not treated as a failure.
    for (;;) {
      st = tree.Find(prefix, RecordTree::Seek::AtOrAfter, &cursor);
      if (st.kind == Status::Kind::NotFound || !cursor.Key().starts_with(prefix)) break;
      if (!st.ok()) return StatusError(st, scratch);
      st = log.Erase(std::string(cursor.Key()));
      if (!st.ok()) return StatusError(st, scratch);
    }
    st = log.Erase(TableNameKey(tableName_));
  } else if (st.kind == Status::Kind::NotFound) {
    st = Status::Ok();
  }
  if (!st.ok()) return StatusError(st, scratch);
  uint32_t number = 0;
  // The new table takes a fresh number from the page store rather than the replaced table's
  // number.
  st = physical_->Pages().NextNumber(&number);
  if (!st.ok()) return StatusError(st, scratch);
  table_ = number;
  st = log.Insert(TableNameKey(tableName_), TableNameData(table_));
  const std::vector<std::string> chunks = DefinitionChunks(WriteDefinition(definition_));
  for (size_t i = 0; st.ok() && i < chunks.size(); ++i) {
    st = log.Insert(DefinitionChunkKey(table_, uint16_t(i)), chunks[i]);
  }
  const bool oem = (file_.attributes & files::FileAttr::Oem) != 0;
  tables_ = CharacterTables::Default(oem);
  if (st.ok()) {
    st = log.Insert(CharacterTablesKey(table_),
                    CharacterTablesData(oem, std::string_view(reinterpret_cast<const char*>(
                                                                  tables_.Block().data()),
                                                              tables_.Block().size())));
  }
  // Counts start at zero: one statistics record for the data records and one for each key. The
  // keys are numbered from kFirstKeyNumber.
  if (st.ok()) st = log.Insert(StatisticsKey(table_, kKindDataRecord), StatisticsData(0, 0));
  for (size_t k = 0; st.ok() && k < definition_.keys.size(); ++k) {
    st = log.Insert(StatisticsKey(table_, uint8_t(kFirstKeyNumber + k)), StatisticsData(0, 0));
  }
  return StatusError(st, scratch);
}

int WmkInstance::CreateFile(ArgBlock& args) {
  if (open_) return errors::FileAlreadyOpen;
  if (file_.NameText().empty() && (file_.name.Present() || file_.label.empty())) {
    return errors::InvalidFilename;
  }
  diskPath_ = DiskPath(&tableName_);
  platform::FileSystem& fs = platform::CurrentFileSystem();
  // The disk file is made only when absent. Besides success, an error code of 80 from the open is
  // also let through.
  if (!fs.Exists(diskPath_)) {
    std::unique_ptr<platform::File> made;
    platform::IoError err = fs.Open(diskPath_, platform::OpenMode::ReadWrite,
                                    platform::CreateMode::CreateNew, &made);
    if (err != 0 && err != 80) return files::OpenErrorCode(err);
  }
  // CREATE always asks for writing with no denial.
  const OpenRequest request{true, 0};
  const bool encrypted = (file_.attributes & files::FileAttr::Encrypt) != 0 && file_.HasOwner();
  Check corruption = Check::None;
  int error = PhysicalFile::Acquire(diskPath_, request,
                                    encrypted ? file_.Owner().Reveal() : std::string_view(),
                                    &physical_, &corruption);
  if (error != 0) {
    if (error == errors::FileSystemError) StatusError(Status::Corrupt(corruption), args);
    physical_.reset();
    return error;
  }
  open_ = true;
  mayWrite_ = true;
  mode_ = files::AccessMode::ShareDefault;
  counted_ = true;
  // If making the table fails, the log's undo takes back whatever was inserted or erased before
  // the operation ends.
  error = Operate(args, true, [&] {
    RecordTree tree(&physical_->Pages());
    ChangeLog log(&tree);
    int failed = CreateTable(tree, log);
    if (failed != 0) log.Undo();
    return failed;
  });
  // CREATE leaves the file closed.
  Close();
  return error;
}

// A local shared pointer keeps the physical file, and with it the mutex, alive while the guard
// holds it after `physical_` is reset. The steps run in order: stop streaming, end any
// transaction, drop holds and the table lock, release change locks, then unregister as an opener.
int WmkInstance::Close() {
  if (!open_) return 0;
  ArgBlock scratch;
  std::shared_ptr<PhysicalFile> keep = physical_;
  {
    std::lock_guard<std::recursive_mutex> guard(keep->Mutex());
    if (streaming_) {
      streaming_ = false;
      --keep->streaming;
      // The last streamer, when no transaction is enlisted, runs an empty writing operation so
      // that the streamed changes are committed, then drops the update lock.
      if (keep->streaming == 0 && keep->enlisted == 0) {
        Operate(scratch, true, [] { return 0; });
        keep->DropUpdateLock();
      }
    }
    if (inTransaction_) EndTransaction();
    ReleaseAllLocks();
    // Change locks are released only when nothing is enlisted, nobody streams and the pages hold
    // no pending changes.
    if (keep->enlisted == 0 && keep->streaming == 0 && !keep->Pages().HasChanges()) {
      keep->ReleaseChangeLocks();
    }
    if (counted_) {
      keep->NoteOpener(RequestOf(mode_), -1);
      counted_ = false;
    }
    open_ = false;
    physical_.reset();
  }
  current_ = 0;
  // Reset after the guard is gone, since this may be the last owner of the physical file.
  keep.reset();
  return 0;
}

}  // namespace mivo::wmk
