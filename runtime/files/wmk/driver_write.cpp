// Writing records: ADD and APPEND (with the full undo of a refused ADD), PUT, DELETE, the
// statistics counts, memo chunks, the WATCH check and the record lock of a change (kept until
// the change is committed or rolled back).
#include <cstring>

#include "runtime/core/error_state.h"
#include "runtime/files/wmk/byte_order.h"
#include "runtime/files/wmk/driver_instance.h"
#include "runtime/files/wmk/key_encoding.h"
#include "runtime/files/wmk/memo_chunks.h"
#include "runtime/files/wmk/record_kinds.h"

namespace mivo::wmk {

using files::ArgBlock;

// --- ChangeLog -------------------------------------------------------------------------------

Status ChangeLog::Insert(std::string_view key, std::string_view data) {
  // Every successful change records how to reverse it: an insert is undone by an erase (nullopt),
  // and a replace or erase by restoring the old data.
  Status st = tree_->Insert(key, data);
  if (st.ok()) undo_.emplace_back(std::string(key), std::nullopt);
  return st;
}

Status ChangeLog::Replace(std::string_view key, std::string_view data) {
  TreeCursor old;
  // The old data is captured first; if the key is missing, nothing changes and NotFound is
  // returned.
  Status st = tree_->Get(key, &old);
  if (!st.ok()) return st;
  st = tree_->Replace(key, data);
  if (st.ok()) undo_.emplace_back(std::string(key), std::string(old.Data()));
  return st;
}

Status ChangeLog::Put(std::string_view key, std::string_view data) {
  Status st = Replace(key, data);
  // Replace when the key exists, otherwise insert.
  return st.kind == Status::Kind::NotFound ? Insert(key, data) : st;
}

Status ChangeLog::Erase(std::string_view key) {
  TreeCursor old;
  Status st = tree_->Get(key, &old);
  if (!st.ok()) return st;
  st = tree_->Erase(key);
  if (st.ok()) undo_.emplace_back(std::string(key), std::string(old.Data()));
  return st;
}

// Reverses the changes newest first. It keeps the first error but still tries the remaining
// entries, then empties the log.
Status ChangeLog::Undo() {
  Status first;
  for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) {
    Status st;
    if (!it->second) {
      st = tree_->Erase(it->first);
    } else {
      st = tree_->Replace(it->first, *it->second);
      // A key that is no longer present is inserted back with its old data.
      if (st.kind == Status::Kind::NotFound) st = tree_->Insert(it->first, *it->second);
    }
    if (!st.ok() && first.ok()) first = st;
  }
  undo_.clear();
  return first;
}

// --- Counts and memos --------------------------------------------------------------------------

Status WmkInstance::ReadCount(uint8_t kind, uint32_t* count) {
  *count = 0;
  // The count is the first four bytes of the statistics data, little-endian.
  RecordTree tree(&physical_->Pages());
  TreeCursor cursor;
  Status st = tree.Get(StatisticsKey(table_, kind), &cursor);
  if (st.kind == Status::Kind::NotFound) return Status::Ok();
  if (!st.ok()) return st;
  if (cursor.Data().size() != kStatisticsDataSize) return Status::Corrupt(Check::RecordKind);
  *count = Get32LE(reinterpret_cast<const uint8_t*>(cursor.Data().data()));
  return Status::Ok();
}

// Reads the count and the change counter, applies delta and writes both back through the log, so a
// failed change undoes it too.
Status WmkInstance::AdjustCount(ChangeLog& log, uint8_t kind, int delta) {
  RecordTree tree(&physical_->Pages());
  TreeCursor cursor;
  uint32_t count = 0, changes = 0;
  Status st = tree.Get(StatisticsKey(table_, kind), &cursor);
  if (st.ok()) {
    if (cursor.Data().size() != kStatisticsDataSize) return Status::Corrupt(Check::RecordKind);
    const uint8_t* data = reinterpret_cast<const uint8_t*>(cursor.Data().data());
    count = Get32LE(data);
    changes = Get32LE(data + 4);
  } else if (st.kind != Status::Kind::NotFound) {
    return st;
  }
  int64_t next = int64_t(count) + delta;
  // The count is clamped at zero; for example, count 0 with delta -1 gives -1, which is stored as
  // 0.
  count = next < 0 ? 0 : uint32_t(next);
  // The change counter goes up on every call, even with delta 0.
  return log.Put(StatisticsKey(table_, kind), StatisticsData(count, changes + 1));
}

Status WmkInstance::WriteMemos(ChangeLog& log, uint32_t record) {
  for (size_t m = 0; m < definition_.memos.size(); ++m) {
    const std::vector<uint8_t>& buffer = file_.memoBuffers[m];
    std::string_view value(reinterpret_cast<const char*>(buffer.data()), buffer.size());
    const std::vector<std::string> chunks = MemoToChunks(value, definition_.memos[m].IsBlob());
    // The chunk index is stored as a uint16_t, so at most 0x10000 chunks (indexes 0 to 65535) fit.
    if (chunks.size() > 0x10000) return Status::Of(Status::Kind::TooLarge);
    for (size_t c = 0; c < chunks.size(); ++c) {
      // Insert assumes that no chunks exist yet; PUT erases the old chunks first.
      Status st = log.Insert(MemoChunkKey(table_, record, uint8_t(kFirstMemoNumber + m), uint16_t(c)),
                             chunks[c]);
      if (!st.ok()) return st;
    }
  }
  return Status::Ok();
}

Status WmkInstance::EraseMemos(ChangeLog& log, uint32_t record) {
  if (definition_.memos.empty()) return Status::Ok();
  RecordTree tree(&physical_->Pages());
  const std::string prefix = MemoPrefix(table_, record);
  // Each pass searches from the prefix again, because the erase changes the tree under the
  // previous cursor.
  for (;;) {
    TreeCursor cursor;
    Status st = tree.Find(prefix, RecordTree::Seek::AtOrAfter, &cursor);
    if (st.kind == Status::Kind::NotFound || (st.ok() && !cursor.Key().starts_with(prefix))) {
      return Status::Ok();
    }
    if (!st.ok()) return st;
    st = log.Erase(std::string(cursor.Key()));
    if (!st.ok()) return st;
  }
}

// Returns a copy of the record buffer in stored form; the buffer itself is not converted.
std::string WmkInstance::StoredImage() const {
  std::string image(reinterpret_cast<const char*>(file_.record), file_.recordSize);
  if (tables_.Oem()) {
    ConvertRecordText(definition_, reinterpret_cast<uint8_t*>(image.data()), image.size(), true);
  }
  return image;
}

// --- ADD, APPEND -------------------------------------------------------------------------------

int WmkInstance::Add(ArgBlock& args, bool withKeys) {
  // APPEND passes withKeys false and builds no key entries; PUT and DELETE accept the missing
  // entries later.
  RecordTree tree(&physical_->Pages());
  ChangeLog log(&tree);
  uint32_t record = 0;
  Status st = physical_->Pages().NextNumber(&record);
  if (!st.ok()) return StatusError(st, args);
  // Every insert and count change made so far is undone before the error is reported.
  auto fail = [&](const Status& failed) {
    log.Undo();
    return StatusError(failed, args);
  };
  st = log.Insert(DataRecordKey(table_, record), StoredImage());
  if (st.ok()) st = AdjustCount(log, kKindDataRecord, 1);
  if (st.ok()) st = WriteMemos(log, record);
  if (!st.ok()) return fail(st);
  if (withKeys) {
    // Each key entry's data is the record number in big-endian form, which Step and GetByKey read
    // back with Be32.
    const std::string number = BigEndian32(record);
    for (size_t k = 1; k <= definition_.keys.size(); ++k) {
      st = log.Insert(EntryKey(int(k), KeyValue(int(k), file_.record), record), number);
      if (st.ok()) st = AdjustCount(log, uint8_t(k), 1);
      if (!st.ok()) return fail(st);
    }
  }
  current_ = record;
  currentImage_.assign(reinterpret_cast<const char*>(file_.record), file_.recordSize);
  args.value = int32_t(record);
  return 0;
}

// --- PUT, DELETE -------------------------------------------------------------------------------

int WmkInstance::LockForChange(uint32_t record) {
  // A record already locked for a change needs no further checks.
  if (physical_->ChangeLocked(record)) return 0;
  // A record held by this instance skips the owner and number-lock checks.
  if (held_ != record) {
    auto& owners = physical_->NumberOwners();
    auto it = owners.find(record);
    if (it != owners.end() && it->second != this) return errors::AccessDenied;
    if (physical_->NeedsWriterLock() && physical_->LockNumber(record) != 0) {
      return errors::AccessDenied;
    }
  }
  // Kept until the change is committed or rolled back (Operate, COMMIT, ROLLBACK, FLUSH).
  physical_->NoteChangeLock(record);
  return 0;
}

// Only the watched record is checked. Its current stored image and memos must equal the snapshot
// taken when it was last read.
int WmkInstance::CheckWatch(uint32_t record) {
  if (!watched_ || watchRecord_ != record) return 0;
  std::string image;
  std::vector<std::string> memos;
  // The scratch block keeps a read error from writing into the caller's arguments.
  ArgBlock scratch;
  Status st = ReadStored(record, &image);
  if (st.kind == Status::Kind::NotFound) return errors::RecordNotAvailable;
  if (st.ok()) st = ReadMemos(record, &memos);
  if (!st.ok()) return StatusError(st, scratch);
  if (image != watchImage_ || memos != watchMemos_) return errors::ChangedByAnotherStation;
  return 0;
}

// The lock comes first, so the old image is read while the record is locked, and the watch check
// compares against the latest stored state.
int WmkInstance::BeginChange(ArgBlock& args, uint32_t record, std::string* old) {
  int error = LockForChange(record);
  if (error != 0) return error;
  Status st = ReadStored(record, old);
  if (st.kind == Status::Kind::NotFound) return errors::RecordNotAvailable;
  if (!st.ok()) return StatusError(st, args);
  return CheckWatch(record);
}

int WmkInstance::Put(ArgBlock& args, uint32_t record) {
  if (record == 0) return errors::RecordNotAvailable;
  std::string old;
  if (int error = BeginChange(args, record, &old); error != 0) return error;
  Status st;
  RecordTree tree(&physical_->Pages());
  ChangeLog log(&tree);
  auto fail = [&](const Status& failed) {
    log.Undo();
    return StatusError(failed, args);
  };
  const std::string number = BigEndian32(record);
  const uint8_t* oldRecord = reinterpret_cast<const uint8_t*>(old.data());
  // Only keys whose value changes are touched; an unchanged key keeps its entry and its count.
  for (size_t k = 1; k <= definition_.keys.size(); ++k) {
    const std::string before = KeyValue(int(k), oldRecord);
    const std::string after = KeyValue(int(k), file_.record);
    if (before == after) continue;
    st = log.Erase(EntryKey(int(k), before, record));
    // For example, after APPEND and then a PUT that changes key 2, there is no old entry to erase,
    // so key 2's count goes up by one for the entry inserted next.
    if (st.kind == Status::Kind::NotFound) st = AdjustCount(log, uint8_t(k), 1);  // left by APPEND
    if (st.ok()) st = log.Insert(EntryKey(int(k), after, record), number);
    if (!st.ok()) return fail(st);
  }
  // Replace requires the data record to exist. The memos are then rewritten in full: all old
  // chunks are erased before the new ones are written.
  st = log.Replace(DataRecordKey(table_, record), StoredImage());
  if (st.ok()) st = EraseMemos(log, record);
  if (st.ok()) st = WriteMemos(log, record);
  // A delta of 0 only raises the change counter.
  if (st.ok()) st = AdjustCount(log, kKindDataRecord, 0);
  if (!st.ok()) return fail(st);
  current_ = record;
  currentImage_.assign(reinterpret_cast<const char*>(file_.record), file_.recordSize);
  // The snapshot is refreshed so that this instance's own change is not later reported as another
  // station's.
  if (watched_ && watchRecord_ == record) {
    ReadStored(record, &watchImage_);
    ReadMemos(record, &watchMemos_);
  }
  return 0;
}

// Deletes the record current_ names. The key loop stops at the first error, and everything logged
// is then undone.
int WmkInstance::Delete(ArgBlock& args) {
  const uint32_t record = current_;
  if (record == 0) return errors::RecordNotAvailable;
  std::string old;
  if (int error = BeginChange(args, record, &old); error != 0) return error;
  Status st;
  RecordTree tree(&physical_->Pages());
  ChangeLog log(&tree);
  const uint8_t* oldRecord = reinterpret_cast<const uint8_t*>(old.data());
  for (size_t k = 1; st.ok() && k <= definition_.keys.size(); ++k) {
    st = log.Erase(EntryKey(int(k), KeyValue(int(k), oldRecord), record));
    if (st.ok()) {
      st = AdjustCount(log, uint8_t(k), -1);
    } else if (st.kind == Status::Kind::NotFound) {
      st = Status::Ok();  // a key not built since APPEND
    }
  }
  if (st.ok()) st = EraseMemos(log, record);
  if (st.ok()) st = log.Erase(DataRecordKey(table_, record));
  if (st.ok()) st = AdjustCount(log, kKindDataRecord, -1);
  if (!st.ok()) {
    log.Undo();
    return StatusError(st, args);
  }
  // After deletion the hold is dropped, the watch ends and current_ is cleared, so POSITION and
  // DELETE then report no record.
  if (held_ == record) DropRecordLock(record);
  if (watchRecord_ == record) watched_ = false;
  current_ = 0;
  return 0;
}

}  // namespace mivo::wmk
