// Whole-table and whole-file operations: BUILD (keys rebuilt exactly as ADD makes them), EMPTY,
// PACK, COPY, RENAME, REMOVE, FLUSH, STREAM, NAME, BYTES, SEND with its options, the property
// operations and the BLOB operations on the memo buffers.
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>

#include "runtime/core/error_state.h"
#include "runtime/files/change_stamp.h"
#include "runtime/files/os_error.h"
#include "runtime/files/record_filter.h"
#include "runtime/files/state_properties.h"
#include "runtime/files/wmk/byte_order.h"
#include "runtime/files/wmk/driver_instance.h"
#include "runtime/files/wmk/file_name.h"
#include "runtime/files/wmk/key_encoding.h"
#include "runtime/files/wmk/record_kinds.h"

namespace mivo::wmk {

using files::ArgBlock;
using files::OpCode;

namespace {

// Compares after std::toupper in the current C locale. A head longer than the text never matches,
// and an empty head always does.
bool StartsWithNoCase(std::string_view text, std::string_view head) {
  if (text.size() < head.size()) return false;
  for (size_t i = 0; i < head.size(); ++i) {
    if (std::toupper(uint8_t(text[i])) != std::toupper(uint8_t(head[i]))) return false;
  }
  return true;
}

// Returns the first position where `word` occurs in any case, or npos. An empty word matches at 0.
size_t FindNoCase(std::string_view text, std::string_view word) {
  for (size_t i = 0; i + word.size() <= text.size(); ++i) {
    if (StartsWithNoCase(text.substr(i), word)) return i;
  }
  return std::string_view::npos;
}

// Erases every record whose key starts with `prefix` and passes `keep` as false.
Status ErasePrefix(RecordTree& tree, ChangeLog& log, const std::string& prefix,
                   const std::function<bool(std::string_view)>& skip = {}) {
  std::string from = prefix;
  for (;;) {
    TreeCursor cursor;
    Status st = tree.Find(from, RecordTree::Seek::AtOrAfter, &cursor);
    // NotFound means no key lies at or after `from`; like a key outside the prefix, it ends the
    // erase as a success.
    if (st.kind == Status::Kind::NotFound || (st.ok() && !cursor.Key().starts_with(prefix))) {
      return Status::Ok();
    }
    if (!st.ok()) return st;
    if (skip && skip(cursor.Key())) {
      // A kept key is stepped past by seeking from the key with a NUL appended, which is the
      // smallest key that sorts after it.
      from.assign(cursor.Key());
      from.push_back('\0');
      continue;
    }
    st = log.Erase(std::string(cursor.Key()));
    if (!st.ok()) return st;
  }
}

// The filter of the BUILD running on this thread, for RebuildKey; null builds every record.
thread_local files::RecordFilter* buildFilter = nullptr;

// Installs a filter for one scope and restores the previous one on exit, including on early
// returns. Copying is deleted so the restore happens exactly once.
class FilterScope {
 public:
  explicit FilterScope(files::RecordFilter* filter) : saved_(buildFilter) { buildFilter = filter; }
  ~FilterScope() { buildFilter = saved_; }
  FilterScope(const FilterScope&) = delete;
  FilterScope& operator=(const FilterScope&) = delete;

 private:
  files::RecordFilter* saved_;
};

}  // namespace

// --- BUILD -----------------------------------------------------------------------------------

Status WmkInstance::RebuildKey(ChangeLog& log, int k, int* error) {
  // Read once: the filter belongs to the BUILD that installed it through FilterScope.
  files::RecordFilter* const filter = buildFilter;
  *error = 0;
  RecordTree tree(&physical_->Pages());
  // All existing entries of key k go first, so records the filter now rejects are left without an
  // entry.
  Status st = ErasePrefix(tree, log, KeyEntryPrefix(table_, uint8_t(k)));
  if (!st.ok()) return st;
  std::string prefix = TablePrefix(table_);
  // Data records sort under the table prefix followed by the data-record kind byte, so one seek
  // plus a prefix test walks all of them.
  prefix.push_back(char(kKindDataRecord));
  uint32_t count = 0;
  TreeCursor cursor;
  std::string image;
  st = tree.Find(prefix, RecordTree::Seek::AtOrAfter, &cursor);
  while (st.ok() && cursor.Key().starts_with(prefix)) {
    // The record number is taken from the last four bytes of the data record's key, read
    // big-endian.
    const uint32_t record =
        Get32BE(reinterpret_cast<const uint8_t*>(cursor.Key().data()) + cursor.Key().size() - 4);
    image.assign(cursor.Data());
    // Stored data may differ in length from the record. resize pads with zero bytes or cuts to
    // recordSize, so the filter and KeyValue always see a full record.
    image.resize(file_.recordSize);
    // Conversion works on the copy in `image`, never on the stored data.
    if (tables_.Oem()) {
      ConvertRecordText(definition_, reinterpret_cast<uint8_t*>(image.data()), image.size(), false);
    }
    // A filtered index holds only the records the filter passes.
    if (filter != nullptr && !filter->Matches(image.data())) {
      // A rejected record gets no entry and is not counted; the walk seeks past its key.
      st = tree.Find(std::string(cursor.Key()), RecordTree::Seek::After, &cursor);
      continue;
    }
    const std::string entry =
        EntryKey(k, KeyValue(k, reinterpret_cast<const uint8_t*>(image.data())), record);
    // The key is copied because the next seek needs it after the insert has changed the log.
    const std::string here(cursor.Key());
    Status inserted = log.Insert(entry, BigEndian32(record));
    // A duplicate makes the whole build fail with DuplicateKey, and BuildKeys then undoes the log.
    if (inserted.kind == Status::Kind::Duplicate) {
      *error = errors::DuplicateKey;
      return inserted;
    }
    if (!inserted.ok()) return inserted;
    ++count;
    st = tree.Find(here, RecordTree::Seek::After, &cursor);
  }
  // Ending on NotFound is the normal end of the walk; any other failure is returned.
  if (!st.ok() && st.kind != Status::Kind::NotFound) return st;
  TreeCursor stats;
  uint32_t changes = 0;
  // Statistics data is 8 bytes with the change count at offset 4. A missing or differently sized
  // entry counts changes from 0.
  if (tree.Get(StatisticsKey(table_, uint8_t(k)), &stats).ok() && stats.Data().size() == 8) {
    changes = Get32LE(reinterpret_cast<const uint8_t*>(stats.Data().data()) + 4);
  }
  // Stores the new entry count and raises the stored change count by one, e.g. 5 becomes 6.
  return log.Put(StatisticsKey(table_, uint8_t(k)), StatisticsData(count, changes + 1));
}

int WmkInstance::BuildKeys(OpCode op, ArgBlock& args) {
  std::unique_ptr<files::RecordFilter> filter;
  // Dynamic builds may redefine key k's components and filter. Every check here returns before the
  // definition is changed.
  if (op == OpCode::BUILDdyn || op == OpCode::BUILDdynfilter) {
    // A dynamic index takes its components from the text: "+PRE:A,-PRE:B" (or without signs).
    const int k = args.keyNumber;
    KeyDef& key = definition_.keys[size_t(k - 1)];
    // Only a key with the Index attribute may be given new components.
    if ((file_.keys[k - 1].attributes & files::KeyAttr::Index) == 0) return 76;
    if (op == OpCode::BUILDdynfilter && !args.filter.empty()) {
      // The filter is compiled before anything changes: a filter that does not compile leaves
      // the index and its components as they were.
      const files::RecordFilterCompiler compile = files::GetRecordFilterCompiler();
      // Without an installed filter compiler, no filter can be built.
      if (compile == nullptr) return errors::UnsupportedFunction;
      int error = 0;
      std::string message;
      filter = compile(file_, args.filter, &error, &message);
      if (filter == nullptr) {
        // A compiler that fails without a code is reported as UnsupportedFunction, and its message
        // is passed on in driverErrorText.
        if (error == 0) error = errors::UnsupportedFunction;
        args.driverError = error;
        args.driverErrorText = std::move(message);
        return error;
      }
    }
    // Empty text keeps the key's current components and only rebuilds.
    if (!args.text.empty()) {
      std::vector<KeyComponent> components;
      std::string_view rest = args.text;
      while (!rest.empty()) {
        size_t comma = rest.find(',');
        std::string_view item = rest.substr(0, comma);
        // Splits at commas, and the last item empties `rest`; for example, "+PRE:A,-PRE:B" yields
        // "+PRE:A", then "-PRE:B".
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
        bool descending = false;
        // A leading '-' marks a descending component. '+' and no sign both mean ascending.
        if (!item.empty() && (item.front() == '+' || item.front() == '-')) {
          descending = item.front() == '-';
          item.remove_prefix(1);
        }
        int field = file_.FieldNumber(item);
        // A bare name is retried with the file's prefix, so "A" finds "PRE:A" when the prefix is
        // PRE.
        if (field == 0 && !file_.prefix.empty()) field = file_.FieldNumber(file_.prefix + ":" + std::string(item));
        if (field == 0) return 76;  // "Invalid Index String"
        // Components store field numbers counted from 0.
        components.push_back({uint16_t(field - 1), uint16_t(descending ? kComponentDescending : 0)});
      }
      if (components.empty()) return 76;
      // Components are replaced only after every item has resolved, so one bad item leaves the old
      // definition in place.
      key.components = std::move(components);
    }
  }
  return Operate(args, true, [&] {
    RecordTree tree(&physical_->Pages());
    ChangeLog log(&tree);
    std::vector<int> keys;
    // BUILDfile rebuilds a key only when fullBuild_ is set or its entry count differs from the
    // record count. With 100 records, a key holding 100 entries is skipped and one holding 90 is
    // rebuilt.
    if (op == OpCode::BUILDfile) {
      uint32_t records = 0;
      Status st = ReadCount(kKindDataRecord, &records);
      if (!st.ok()) return StatusError(st, args);
      for (size_t k = 1; k <= definition_.keys.size(); ++k) {
        uint32_t entries = 0;
        st = ReadCount(uint8_t(k), &entries);
        if (!st.ok()) return StatusError(st, args);
        // Without FULLBUILD only keys that lack entries (left by APPEND) are built again.
        if (fullBuild_ || entries != records) keys.push_back(int(k));
      }
    } else {
      keys.push_back(args.keyNumber);
    }
    // The filter is active only for this build. For other ops it is null, so every record gets an
    // entry.
    const FilterScope scope(filter.get());
    for (int k : keys) {
      int error = 0;
      Status st = RebuildKey(log, k, &error);
      if (!st.ok()) {
        // All keys share one log, so one failed key undoes every key rebuilt in this call.
        log.Undo();
        return error != 0 ? error : StatusError(st, args);
      }
    }
    return 0;
  });
}

// --- EMPTY, PACK -------------------------------------------------------------------------------

int WmkInstance::Empty(ArgBlock& args) {
  if (!exclusive_) return errors::ExclusiveAccessRequired;
  return Operate(args, true, [&] {
    RecordTree tree(&physical_->Pages());
    ChangeLog log(&tree);
    const std::string prefix = TablePrefix(table_);
    // Every record of the table goes except those whose kind byte, read at key[4], marks the
    // definition, the character tables or statistics.
    Status st = ErasePrefix(tree, log, prefix, [](std::string_view key) {
      const uint8_t kind = uint8_t(key[4]);
      return kind == kKindDefinition || kind == kKindCharacterTables || kind == kKindStatistics;
    });
    // Statistics of the data records and of each key are reset to zero counts.
    if (st.ok()) st = log.Put(StatisticsKey(table_, kKindDataRecord), StatisticsData(0, 0));
    for (size_t k = 1; st.ok() && k <= definition_.keys.size(); ++k) {
      st = log.Put(StatisticsKey(table_, uint8_t(k)), StatisticsData(0, 0));
    }
    if (!st.ok()) {
      log.Undo();
      return StatusError(st, args);
    }
    // After emptying there is no current record and no start position.
    current_ = 0;
    start_ = Start::None;
    return 0;
  });
}

int WmkInstance::Pack(ArgBlock& args) {
  if (!exclusive_) return errors::ExclusiveAccessRequired;
  return Operate(args, true, [&] {
    Pager& pages = physical_->Pages();
    RecordTree tree(&pages);
    // Every record, in order.
    std::vector<std::pair<std::string, uint16_t>> records;
    TreeCursor cursor;
    Status st = tree.First(&cursor);
    while (st.ok()) {
      records.emplace_back(cursor.record, cursor.keyLength);
      st = tree.Next(&cursor);
    }
    // Any end other than NotFound aborts before a page is freed.
    if (st.kind != Status::Kind::NotFound) return StatusError(st, args);
    // Every page of the tree goes; the records fill new pages in order.
    if (pages.Header().root != kNoRoot) {
      std::vector<uint32_t> refs{pages.Header().root};
      // `refs` grows while it is read: a breadth-first walk collecting every page reachable from
      // the root, leaves included.
      for (size_t i = 0; i < refs.size(); ++i) {
        CachedPage* page;
        st = pages.GetPage(refs[i], &page);
        if (!st.ok()) return StatusError(st, args);
        if (!page->page.IsLeaf()) {
          for (const PageRecord& r : page->page.records) refs.push_back(r.child);
        }
      }
      for (uint32_t ref : refs) {
        CachedPage* page;
        st = pages.GetPage(ref, &page);
        if (!st.ok()) return StatusError(st, args);
        // Pages are freed only after all were found, so no child reference is ever read from a
        // freed page.
        pages.FreePage(page);
      }
      // With the root cleared and the header marked changed, the inserts below rebuild the tree
      // from empty pages in the order read.
      pages.MutableHeader().root = kNoRoot;
      pages.NoteHeaderChange();
    }
    for (const auto& [bytes, keyLength] : records) {
      st = tree.Insert(std::string_view(bytes).substr(0, keyLength),
                       std::string_view(bytes).substr(keyLength));
      if (!st.ok()) return StatusError(st, args);
    }
    return 0;
  });
}

// --- Files -------------------------------------------------------------------------------------

int WmkInstance::CopyFile(ArgBlock& args) {
  if (args.text.empty()) return errors::InvalidFilename;
  std::string table;
  // An open instance uses its own disk path. Otherwise the path is resolved from the name and the
  // table part is discarded.
  const std::string from = open_ ? diskPath_ : DiskPath(&table);
  SplitName target = SplitTableName(args.text, [](const std::string&) { return false; });
  std::string to = target.diskFile;
  // Backslashes in the target become forward slashes.
  for (char& c : to) {
    if (c == '\\') c = '/';
  }
  std::shared_ptr<PhysicalFile> source = physical_;
  // For a closed instance, the physical file is acquired here just for the copy.
  if (!source) {
    Check corruption;
    int error = PhysicalFile::Acquire(from, OpenRequest{false, 0}, {}, &source, &corruption);
    if (error != 0) return error;
    source->NoteOpener(OpenRequest{false, 0}, -1);
  }
  std::lock_guard<std::recursive_mutex> guard(source->Mutex());
  // The copy gets equal lengths when this program's last commit can be settled first (an
  // unsettled copy is still whole: its opener recovers it).
  source->Settle(CurrentLockWaits().updateMs);
  int lockError = 0;
  // The copy runs between Enter and Leave, and Leave runs on both paths.
  Status st = source->Enter(false, &lockError);
  int error = 0;
  if (st.ok()) {
    std::unique_ptr<platform::File> out;
    platform::IoError err = platform::CurrentFileSystem().Open(
        to, platform::OpenMode::ReadWrite, platform::CreateMode::CreateAlways, &out);
    uint64_t size = 0;
    if (err == 0) err = source->Os().Size(&size);
    // Copies in 64 KiB chunks up to the size read first, stopping early on a read that returns 0
    // bytes.
    std::vector<uint8_t> buffer(1 << 16);
    for (uint64_t at = 0; err == 0 && at < size;) {
      size_t got = 0;
      err = source->Os().ReadAt(at, buffer.data(), buffer.size(), &got);
      if (err == 0 && got == 0) break;
      if (err == 0) err = out->WriteAt(at, buffer.data(), got);
      // `at` advances by the bytes actually read, so a short read continues from the right offset.
      at += got;
    }
    if (err == 0) err = out->Flush();
    if (err != 0) error = files::OsErrorCode(err);
  } else {
    error = lockError != 0 ? lockError : StatusError(st, args);
  }
  source->Leave();
  return error;
}

namespace {
// A disk file that no one else has open: tried by denying everyone else everything.
int CheckUnused(const std::string& path) {
  // A file this process already has open fails before the disk is touched.
  if (PhysicalFile::FindOpen(path)) return errors::FileAlreadyOpen;
  std::unique_ptr<platform::File> probe;
  platform::IoError err = platform::CurrentFileSystem().Open(
      path, platform::OpenMode::ReadOnly, platform::CreateMode::OpenExisting, &probe);
  if (err != 0) return files::OpenErrorCode(err);
  if (probe->Share(platform::ShareMode::DenyAll) != 0) return errors::AccessDenied;
  return 0;
}
}  // namespace

int WmkInstance::RenameFile(ArgBlock& args) {
  // Only a closed instance may rename its file.
  if (open_) return errors::FileAlreadyOpen;
  if (args.text.empty()) return errors::InvalidFilename;
  std::string table;
  const std::string from = DiskPath(&table);
  if (int error = CheckUnused(from)) return error;
  std::string to = SplitTableName(args.text, [](const std::string&) { return false; }).diskFile;
  for (char& c : to) {
    if (c == '\\') c = '/';
  }
  platform::IoError err = platform::CurrentFileSystem().Rename(from, to);
  return err == 0 ? 0 : files::OsErrorCode(err);
}

int WmkInstance::RemoveFile(ArgBlock&) {
  // Only a closed instance may remove its file, and only when no one else has it open.
  if (open_) return errors::FileAlreadyOpen;
  std::string table;
  const std::string path = DiskPath(&table);
  if (int error = CheckUnused(path)) return error;
  platform::IoError err = platform::CurrentFileSystem().Remove(path);
  return err == 0 ? 0 : files::OpenErrorCode(err);
}

int WmkInstance::FlushOp(ArgBlock& args) {
  if (!open_) return errors::FileNotOpen;
  // The stream ends and its changes are committed before another thread may use the file.
  std::lock_guard<std::recursive_mutex> guard(physical_->Mutex());
  // Ends this instance's stream. The update lock is dropped only when no transaction (enlisted)
  // and no other stream on the file still needs it.
  if (streaming_) {
    streaming_ = false;
    --physical_->streaming;
    if (physical_->enlisted == 0 && physical_->streaming == 0) physical_->DropUpdateLock();
  }
  return Operate(args, true, [&] {
    // Settling commits held changes, waiting up to updateMs, before the OS flush.
    Status st = physical_->Settle(CurrentLockWaits().updateMs);
    if (!st.ok()) return StatusError(st, args);
    if (platform::IoError err = physical_->Os().Flush()) return files::OsErrorCode(err);
    return 0;
  });
}

int WmkInstance::StreamOp(ArgBlock& args) {
  // When already streaming or unable to write, nothing is done and the call succeeds.
  if (streaming_ || !mayWrite_) return 0;
  std::unique_lock<std::recursive_mutex> guard(physical_->Mutex());
  // One thread's changes at a time stay in memory: another thread's stream or transaction
  // ends first.
  if (physical_->KeptByAnotherThread() &&
      !physical_->AwaitOtherThreads(guard, CurrentLockWaits().updateMs)) {
    return errors::AccessDenied;
  }
  // The update lock is held for the stream's lifetime; FlushOp releases it when the last stream
  // ends.
  int error = physical_->HoldUpdateLock(CurrentLockWaits().updateMs);
  if (error != 0) return error;
  (void)args;
  streaming_ = true;
  // The first stream on the file records its thread as streamThread; later ones only raise the
  // count.
  if (physical_->streaming++ == 0) physical_->streamThread = std::this_thread::get_id();
  return 0;
}

int WmkInstance::NameOp(ArgBlock& args) {
  args.resultText = file_.NameText();
  // Falls back to the label when the name text is empty.
  if (args.resultText.empty()) args.resultText = file_.label;
  return 0;
}

int WmkInstance::BytesOp(ArgBlock& args) {
  return Operate(args, false, [&] {
    uint64_t size = 0;
    if (platform::IoError err = physical_->Os().Size(&size)) return files::OsErrorCode(err);
    // The size is clamped to the int32 maximum; for example, a 3 GB file reports 2147483647.
    args.value = int32_t(std::min<uint64_t>(size, 0x7FFFFFFF));
    return 0;
  });
}

// --- SEND ------------------------------------------------------------------------------------

int WmkInstance::Send(ArgBlock& args) {
  const std::string_view text = args.text;
  // REGISTER must match exactly and in case, unlike the other commands, and always answers "1".
  if (text == "REGISTER") {
    if (!open_) MarkForDiscard();
    args.resultText = "1";
    return 0;
  }
  if (StartsWithNoCase(text, "FULLBUILD")) {
    // The result is the setting before any change. "=ON" in any case sets it, any other text after
    // '=' clears it, and no '=' only reads it.
    args.resultText = fullBuild_ ? "ON" : "OFF";
    std::string_view rest = text.substr(9);
    if (!rest.empty() && rest.front() == '=') fullBuild_ = StartsWithNoCase(rest.substr(1), "ON");
    return 0;
  }
  if (StartsWithNoCase(text, "FLAGS")) {
    if (!open_) return errors::FileNotOpen;
    args.resultText = std::to_string(driverFlags_);
    std::string_view rest = text.substr(5);
    if (!rest.empty() && rest.front() == '=') {
      uint32_t value = 0;
      // Digits are read up to the first non-digit, so "FLAGS=12x" sets 12 and "FLAGS=" sets 0.
      for (char c : rest.substr(1)) {
        if (c < '0' || c > '9') break;
        value = value * 10 + uint32_t(c - '0');
      }
      driverFlags_ = value;
    }
    return 0;
  }
  // PNM= and TCF are found anywhere in the text, not just at its start. The name runs from after
  // "PNM=" to the end of the text.
  if (size_t at = FindNoCase(text, "PNM="); at != std::string_view::npos) {
    if (!open_) return errors::FileNotOpen;
    std::string name(text.substr(at + 4));
    // Upper-cased through the file's own tables so the lookup key matches how names are stored.
    for (char& c : name) c = char(tables_.Upper(uint8_t(c)));
    return Operate(args, false, [&] {
      RecordTree tree(&physical_->Pages());
      TreeCursor cursor;
      Status st = tree.Get(TableNameKey(name), &cursor);
      // Answers with the found key minus its first byte. NotFound returns 0 without setting
      // resultText.
      if (st.ok()) args.resultText.assign(cursor.Key().substr(1));
      return st.ok() || st.kind == Status::Kind::NotFound ? 0 : StatusError(st, args);
    });
  }
  if (size_t at = FindNoCase(text, "TCF"); at != std::string_view::npos) {
    std::string_view rest = text.substr(at + 3);
    if (!rest.empty() && rest.front() == '=') {
      // With '=', the control file name is swapped and the call's answer is returned. Otherwise
      // the current name is returned.
      args.resultText = SwapControlFileName(std::string(rest.substr(1)));
    } else {
      args.resultText = ControlFileName();
    }
    return 0;
  }
  // Unknown commands succeed without setting a result.
  return 0;
}

// --- Properties and BLOBs ----------------------------------------------------------------------

int WmkInstance::Property(OpCode op, ArgBlock& args) {
  // Properties are kept per instance; key properties under the key's number.
  const int32_t scope = (op == OpCode::GETPROPERTYkey || op == OpCode::SETPROPERTYkey)
                            ? args.keyNumber * 0x10000 + args.index
                            : args.index;
  // Key properties are scoped as keyNumber·0x10000 + index, e.g. key 2 index 3 gives 131075, while
  // file properties use the index alone. Blob uses negative numbers, so the scopes stay apart.
  const auto id = std::make_pair(args.property, scope);
  if (op == OpCode::GET_PROPERTY) {
    // The state of sequential access is answered from the instance itself.
    const bool current = current_ != 0;
    switch (args.property) {
      case files::kPropSequenceKey:
        args.resultText = std::to_string(order_ == Order::Key ? orderKey_ : 0);
        return 0;
      case files::kPropCurrentHeld:
        // Answers "1" only when a current record exists and it is the held one.
        args.resultText = current && held_ == current_ ? "1" : "0";
        return 0;
      case files::kPropCurrentWatched:
        args.resultText = current && watched_ && watchRecord_ == current_ ? "1" : "0";
        return 0;
      case files::kPropChangeStamp:
        return ChangeStamp(args);
      default: break;
    }
  }
  // Both SET variants store the text as given and return no result.
  if (op == OpCode::SET_PROPERTY || op == OpCode::SETPROPERTYkey) {
    properties_[id] = std::string(args.text);
    return 0;
  }
  auto it = properties_.find(id);
  // An unset property reads as empty text.
  args.resultText = it == properties_.end() ? std::string() : it->second;
  return 0;
}

int WmkInstance::ChangeStamp(ArgBlock& args) {
  // The change counter of the last commit seen (read afresh from the header). Changes held
  // in memory (a transaction, STREAM) make every answer new until they are committed.
  static std::atomic<uint64_t> uncommitted{0};
  return Operate(args, false, [&] {
    Pager& pages = physical_->Pages();
    args.resultText = std::to_string(pages.Header().changeCounter);
    // For example, counter 17 with changes held answers "17+1", then "17+2", so successive answers
    // always differ until a commit.
    if (pages.HasChanges()) args.resultText += "+" + std::to_string(++uncommitted);
    return 0;
  });
}

int WmkInstance::Blob(OpCode op, ArgBlock& args) {
  // BLOB numbers run from 1 to memoCount; anything else returns 78.
  if (args.blob < 1 || args.blob > int(file_.memoCount)) return 78;
  std::vector<uint8_t>& buffer = file_.memoBuffers[size_t(args.blob - 1)];
  const files::MemoDescriptor& memo = file_.memos[args.blob - 1];
  switch (op) {
    case OpCode::BLOB_SIZE:
      args.value = int32_t(buffer.size());
      return 0;
    case OpCode::BLOB_YIELD: {
      // Copies at most `length` bytes. With null `data` nothing is copied, yet the count is still
      // reported.
      const size_t n = std::min<size_t>(args.length, buffer.size());
      if (n > 0 && args.data != nullptr) std::memcpy(args.data, buffer.data(), n);
      args.value = int32_t(n);
      return 0;
    }
    case OpCode::BLOB_TAKE: {
      const uint8_t* data = static_cast<const uint8_t*>(args.data);
      // Null data is taken as empty content.
      size_t n = data == nullptr ? 0 : args.length;
      // A fixed-size memo is cut to its size and then padded with its fill byte. The value reports
      // bytes taken, e.g. size 10 and 4 bytes give a 10-byte buffer and value 4.
      if (!memo.IsBlob() && memo.size > 0) n = std::min<size_t>(n, memo.size);
      buffer.assign(data, data + n);
      if (!memo.IsBlob() && memo.size > 0) buffer.resize(memo.size, memo.FillByte());
      args.value = int32_t(n);
      return 0;
    }
    case OpCode::BLOB_GET_PROP: {
      // BLOB properties live in the shared property map under the negated BLOB number.
      auto it = properties_.find({args.property, -args.blob});
      // std::atoi reads non-numeric text as 0.
      args.value = it == properties_.end() ? 0 : std::atoi(it->second.c_str());
      return 0;
    }
    case OpCode::BLOB_SET_PROP: {
      std::string& slot = properties_[{args.property, -args.blob}];
      // SET answers with the previous value before storing the new one.
      args.resultText = slot;
      slot = std::string(args.text);
      return 0;
    }
    default: return errors::UnsupportedFunction;
  }
}

}  // namespace mivo::wmk
