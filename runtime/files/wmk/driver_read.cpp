// Positioning and reading: the SET forms and their start modes, NEXT, PREVIOUS, SKIP, GET,
// REGET, RESET, POSITION, RECORDS, DUPLICATE, BOF and EOF, and fetching a record with its
// memos (held and watched reads included).
#include <cstring>

#include "runtime/core/error_state.h"
#include "runtime/files/wmk/byte_order.h"
#include "runtime/files/wmk/driver_instance.h"
#include "runtime/files/wmk/key_encoding.h"
#include "runtime/files/wmk/memo_chunks.h"
#include "runtime/files/wmk/record_kinds.h"

namespace mivo::wmk {

using files::ArgBlock;
using files::OpCode;

namespace {

// The first key above every key that starts with `prefix`.
std::string PrefixEnd(std::string prefix) {
  // Each pass raises the last byte that is below 0xFF and drops the 0xFF bytes after it, so the
  // result sorts after every extension of the prefix; for example "ab\xFF" gives "ac".
  while (!prefix.empty()) {
    uint8_t last = uint8_t(prefix.back());
    if (last != 0xFF) {
      prefix.back() = char(last + 1);
      return prefix;
    }
    prefix.pop_back();
  }
  // If every byte was 0xFF, or the prefix was empty, the result is a fixed run of nine 0xFF bytes.
  return std::string(1, char(0xFF)) + std::string(8, char(0xFF));
}

// Reads four big-endian bytes starting at `at`; the caller must make sure that at + 4 is within
// the view.
uint32_t Be32(std::string_view bytes, size_t at) {
  return Get32BE(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
}

}  // namespace

// Every scan stays inside this prefix: the entries of the chosen key in key order, or the table's
// data records in record order.
std::string WmkInstance::OrderPrefix() const {
  if (order_ == Order::Key) return KeyEntryPrefix(table_, uint8_t(orderKey_));
  std::string prefix = TablePrefix(table_);
  prefix.push_back(char(kKindDataRecord));
  return prefix;
}

// Key numbers start at 1, so keyNumber must be between 1 and the number of keys.
std::string WmkInstance::KeyValue(int keyNumber, const uint8_t* record) const {
  std::string value;
  EncodeKeyValue(definition_, definition_.keys[size_t(keyNumber - 1)], record, file_.recordSize,
                 tables_, &value);
  return value;
}

// Callers pass the lowest (0) and highest (0xFFFFFFFF) record numbers to bracket one value.
// GetByKey expects a duplicate key's entry to be four bytes longer than its prefix plus value.
std::string WmkInstance::EntryKey(int keyNumber, const std::string& value, uint32_t record) const {
  return KeyEntryKey(table_, uint8_t(keyNumber), value, record,
                     definition_.keys[size_t(keyNumber - 1)].Dup());
}

// Fetches a data record by number and rejects any image that is not exactly recordSize long. The
// OEM conversion (false) undoes the one StoredImage applies before writing.
Status WmkInstance::ReadStored(uint32_t record, std::string* image) {
  RecordTree tree(&physical_->Pages());
  TreeCursor cursor;
  Status st = tree.Get(DataRecordKey(table_, record), &cursor);
  if (!st.ok()) return st;
  if (cursor.Data().size() != file_.recordSize) return Status::Corrupt(Check::RecordKind);
  image->assign(cursor.Data());
  if (tables_.Oem()) {
    ConvertRecordText(definition_, reinterpret_cast<uint8_t*>(image->data()), image->size(), false);
  }
  return Status::Ok();
}

Status WmkInstance::ReadMemos(uint32_t record, std::vector<std::string>* memos) {
  // The result always holds one string per memo definition, so a memo that has no chunks comes
  // back empty.
  memos->assign(definition_.memos.size(), std::string());
  if (definition_.memos.empty()) return Status::Ok();
  RecordTree tree(&physical_->Pages());
  const std::string prefix = MemoPrefix(table_, record);
  std::vector<std::vector<std::string>> chunks(definition_.memos.size());
  TreeCursor cursor;
  Status st = tree.Find(prefix, RecordTree::Seek::AtOrAfter, &cursor);
  while (st.ok() && cursor.Key().starts_with(prefix)) {
    ParsedRecord parsed;
    st = ParseRecord(cursor.Key(), cursor.Data(), false, &parsed);
    if (!st.ok()) return st;
    // A memo number below kFirstMemoNumber wraps to a huge size_t, and the range check on the next
    // line catches it.
    size_t m = size_t(parsed.number) - kFirstMemoNumber;
    // Chunks of each memo must arrive in order 0, 1, 2 with no gaps; a skipped or repeated chunk
    // counts as corruption.
    if (m >= chunks.size() || parsed.chunk != chunks[m].size()) {
      return Status::Corrupt(Check::MemoChunks);
    }
    chunks[m].emplace_back(parsed.value);
    st = tree.Next(&cursor);
  }
  // NotFound only means the scan ran off the end of the tree, which ends the memo list normally.
  if (!st.ok() && st.kind != Status::Kind::NotFound) return st;
  for (size_t m = 0; m < chunks.size(); ++m) {
    const MemoDef& def = definition_.memos[m];
    st = MemoFromChunks(chunks[m], def.IsBlob(), def.size, &(*memos)[m]);
    if (!st.ok()) return st;
  }
  return Status::Ok();
}

Status WmkInstance::FetchRecord(uint32_t record, bool forHold, int* lockError) {
  *lockError = 0;
  // The hold comes before the read: a change of another station about to commit keeps the
  // record's lock byte until its commit, so a held read never returns the value it replaces.
  const uint32_t heldBefore = held_;
  if (forHold) {
    holdNext_ = false;  // a held read takes the hold mode, whether it gets the lock or not
    int error = TakeRecordLock(record);
    if (error != 0) {
      *lockError = error;
      // A refused lock is reported through lockError with an Ok status, and the record buffer is
      // left unchanged.
      return Status::Ok();
    }
  }
  std::string image;
  Status st = ReadStored(record, &image);
  if (!st.ok()) {
    if (forHold && heldBefore != record) DropRecordLock(record);
    return st;
  }
  std::vector<std::string> memos;
  // noMemo_ applies to one fetch only, and every fetch clears it.
  const bool readMemos = !noMemo_;
  noMemo_ = false;
  // A later read of a watched record is what its next PUT is based on: the watch compares
  // against it from then on.
  if (watched_ && watchRecord_ == record) watchNext_ = true;
  // Memos are read either to fill the memo buffers or to snapshot them for a watch, even when the
  // buffers are not being filled.
  if (readMemos || watchNext_) {
    st = ReadMemos(record, &memos);
    if (!st.ok()) return st;
  }
  // The record buffer is overwritten only after both the record and its memos have been read
  // successfully.
  std::memcpy(file_.record, image.data(), file_.recordSize);
  if (readMemos) {
    for (size_t m = 0; m < memos.size(); ++m) {
      file_.memoBuffers[m].assign(memos[m].begin(), memos[m].end());
    }
  }
  // This snapshot is the base that CheckWatch compares against on the next PUT or DELETE of this
  // record.
  if (watchNext_) {
    watchNext_ = false;
    watched_ = true;
    watchRecord_ = record;
    watchImage_ = image;
    watchMemos_ = std::move(memos);
  }
  // current_ and currentImage_ are what POSITION, DUPLICATE and DELETE work from.
  current_ = record;
  currentImage_ = image;
  return Status::Ok();
}

// The hold mode comes from holdNext_, which FetchRecord clears. On success the record number is
// returned in args.value, and notFound is passed on to StatusError.
int WmkInstance::GetByPointer(uint32_t record, ArgBlock& args, int notFound) {
  int lockError = 0;
  bool hold = holdNext_;
  Status st = FetchRecord(record, hold, &lockError);
  if (!st.ok()) return StatusError(st, args, notFound);
  if (lockError != 0) return lockError;
  args.value = int32_t(record);
  return 0;
}

// The SET forms only record where the next NEXT or PREVIOUS starts; nothing is read here. Each
// call first clears pastEnd_ and seekExact_.
int WmkInstance::SetOp(OpCode op, ArgBlock& args) {
  pastEnd_ = false;
  seekExact_ = false;
  // FromEnd makes NEXT begin at the low end of the order and PREVIOUS at the high end.
  auto fromEnd = [&](Order order, int key) {
    order_ = order;
    orderKey_ = key;
    start_ = Start::FromEnd;
    return 0;
  };
  // NEXT searches from `next` at or after it; PREVIOUS searches from `previous` at or before it.
  auto seek = [&](Order order, int key, std::string next, std::string previous) {
    order_ = order;
    orderKey_ = key;
    seekNext_ = std::move(next);
    seekPrev_ = std::move(previous);
    start_ = Start::Seek;
    return 0;
  };
  switch (op) {
    case OpCode::SETfile: return fromEnd(Order::Records, 0);
    case OpCode::SETfileptr:
      // A pointer below 1 behaves like plain SET of the file.
      if (args.pointer < 1) return fromEnd(Order::Records, 0);
      seekExact_ = true;
      // Both directions start on the record's own data key, so the record itself is the first one
      // read either way.
      return seek(Order::Records, 0, DataRecordKey(table_, uint32_t(args.pointer)),
                  DataRecordKey(table_, uint32_t(args.pointer)));
    case OpCode::SETkey: return fromEnd(Order::Key, args.keyNumber);
    case OpCode::SETfilekey:
    case OpCode::SETkeykey: {
      // SETfilekey takes the number from args.key; a null key gives 0, which the range check below
      // rejects.
      int k = op == OpCode::SETfilekey ? (args.key ? args.key->number : 0) : args.keyNumber;
      // A key number outside 1..keys.size() is refused with 78.
      if (k < 1 || k > int(definition_.keys.size())) return 78;
      std::string value = KeyValue(k, file_.record);
      // Record 0 and 0xFFFFFFFF bracket the value. For example, with entries for records 5 and 9
      // holding the same value, NEXT starts at 5 and PREVIOUS at 9.
      return seek(Order::Key, k, EntryKey(k, value, 0), EntryKey(k, value, 0xFFFFFFFFu));
    }
    case OpCode::SETkeyptr: {
      if (args.pointer < 1) return fromEnd(Order::Key, args.keyNumber);
      const int k = args.keyNumber;
      const uint32_t record = uint32_t(args.pointer);
      return Operate(args, false, [&] {
        std::string image;
        Status st = ReadStored(record, &image);
        if (st.kind == Status::Kind::NotFound) {
          // Nothing to start from: the first read reports it.
          order_ = Order::Key;
          orderKey_ = k;
          start_ = Start::Current;
          position_.clear();
          pastEnd_ = true;
          return 0;
        }
        if (!st.ok()) return StatusError(st, args);
        // The entry is built from the key value of the stored record, not from the record buffer.
        std::string entry = EntryKey(k, KeyValue(k, reinterpret_cast<uint8_t*>(image.data())), record);
        seekExact_ = true;
        return seek(Order::Key, k, entry, entry);
      });
    }
    case OpCode::SETkeykeyptr: {
      const int k = args.keyNumber;
      // The entry combines the buffer's key value with the given pointer; no stored record is
      // read.
      std::string entry = EntryKey(k, KeyValue(k, file_.record), uint32_t(args.pointer));
      seekExact_ = true;
      return seek(Order::Key, k, entry, entry);
    }
    default: return errors::UnsupportedFunction;
  }
}

// Caches the leaf page and slot holding `key`, so the next step can skip a descent from the root.
// The epoch is recorded so that any later page change invalidates the cache.
void WmkInstance::NoteLeaf(std::string_view key) {
  leafValid_ = false;
  // Changes held for a transaction or a stream may be rolled back outside any operation.
  if (physical_->enlisted > 0 || physical_->streaming > 0) return;
  Pager& pages = physical_->Pages();
  uint32_t ref = pages.Header().root;
  // kMaxPageLevel bounds the descent.
  for (size_t depth = 0; ref != kNoRoot && depth < kMaxPageLevel; ++depth) {
    CachedPage* page = nullptr;
    // Any failure here simply leaves the cache invalid, and the next step falls back to a full
    // search.
    if (!pages.GetPage(ref, &page).ok() || page->page.records.empty()) return;
    if (page->page.IsLeaf()) {
      size_t at = page->page.LowerBound(key);
      // The key must be present exactly; otherwise nothing is cached.
      if (at >= page->page.records.size() || page->page.records[at].Key() != key) return;
      leafRef_ = ref;
      leafIndex_ = uint32_t(at);
      leafEpoch_ = physical_->Epoch();
      leafValid_ = true;
      return;
    }
    ref = page->page.records[ChildIndexFor(page->page, key)].child;
  }
}

// Returning false makes Step fall back to a full tree search.
bool WmkInstance::StepInLeaf(bool forward, TreeCursor* cursor) {
  if (!leafValid_ || leafEpoch_ != physical_->Epoch() || physical_->enlisted > 0 ||
      physical_->streaming > 0) {
    return false;
  }
  CachedPage* page = nullptr;
  if (!physical_->Pages().GetPage(leafRef_, &page).ok() || !page->page.IsLeaf()) return false;
  const std::vector<PageRecord>& records = page->page.records;
  // The cached slot must still hold position_; after a SKIP or a page change it does not, and the
  // cache is not used.
  if (leafIndex_ >= records.size() || records[leafIndex_].Key() != position_) return false;
  // At the first or last slot of the leaf the neighbour lies on another page, so the step falls
  // back to a search.
  if (forward ? leafIndex_ + 1 >= records.size() : leafIndex_ == 0) return false;
  leafIndex_ = forward ? leafIndex_ + 1 : leafIndex_ - 1;
  const PageRecord& r = records[leafIndex_];
  cursor->record = r.bytes;
  cursor->keyLength = r.keyLength;
  cursor->valid = true;
  return true;
}

// NEXT (forward) and PREVIOUS. On success the position moves to the entry read and its record
// number is returned in args.value.
int WmkInstance::Step(bool forward, ArgBlock& args) {
  const std::string prefix = OrderPrefix();
  if (pastEnd_ && start_ == Start::Current && position_.empty()) return errors::RecordNotAvailable;
  RecordTree tree(&physical_->Pages());
  TreeCursor cursor;
  Status st;
  bool inLeaf = false;
  // The in-leaf fast path is tried only when continuing from a current position.
  if (start_ == Start::Current && !pastEnd_ && StepInLeaf(forward, &cursor)) {
    inLeaf = true;
  } else switch (start_) {
    case Start::None:
    case Start::FromEnd:
      st = forward ? tree.Find(prefix, RecordTree::Seek::AtOrAfter, &cursor)
                   : tree.Find(PrefixEnd(prefix), RecordTree::Seek::Before, &cursor);
      break;
    case Start::Seek:
      st = forward ? tree.Find(seekNext_, RecordTree::Seek::AtOrAfter, &cursor)
                   : tree.Find(seekPrev_, RecordTree::Seek::AtOrBefore, &cursor);
      break;
    case Start::Current:
      if (pastEnd_) {
        // Ran off one end: the other direction starts again from that end.
        st = forward ? tree.Find(position_, RecordTree::Seek::After, &cursor)
                     : tree.Find(position_, RecordTree::Seek::Before, &cursor);
      } else {
        st = tree.Find(position_, forward ? RecordTree::Seek::After : RecordTree::Seek::Before,
                       &cursor);
      }
      break;
  }
  // A hit outside the prefix belongs to another order or table, so it counts as the end.
  if (st.kind == Status::Kind::NotFound || (st.ok() && !cursor.Key().starts_with(prefix))) {
    return errors::RecordNotAvailable;
  }
  if (!st.ok()) return StatusError(st, args);
  const std::string_view key = cursor.Key();
  // In record order the number is the last four bytes of the data key. In key order it is the
  // first four bytes of the entry's data, which Add writes with BigEndian32.
  uint32_t record = order_ == Order::Records ? Be32(key, key.size() - 4) : Be32(cursor.Data(), 0);
  int lockError = 0;
  // The position moves only after the fetch succeeds, so a failed read or a refused lock leaves it
  // where it was for a retry.
  std::string entry(key);
  st = FetchRecord(record, holdNext_, &lockError);
  // A key entry that points at a missing data record is reported as corruption.
  if (st.kind == Status::Kind::NotFound) return StatusError(Status::Corrupt(Check::RecordKind), args);
  if (!st.ok()) return StatusError(st, args);
  if (lockError != 0) return lockError;
  position_ = std::move(entry);
  start_ = Start::Current;
  pastEnd_ = false;
  // After a full search the leaf is cached; an in-leaf step has already moved leafIndex_.
  if (!inLeaf) NoteLeaf(position_);
  args.value = int32_t(record);
  return 0;
}

// Moves the position by args.count entries without reading any record. A count of 0 does nothing
// and a negative count moves backward.
int WmkInstance::Skip(ArgBlock& args) {
  const std::string prefix = OrderPrefix();
  RecordTree tree(&physical_->Pages());
  const bool forward = args.count >= 0;
  int32_t left = forward ? args.count : -args.count;
  TreeCursor cursor;
  while (left-- > 0) {
    Status st;
    if (start_ == Start::Current) {
      st = tree.Find(position_, forward ? RecordTree::Seek::After : RecordTree::Seek::Before, &cursor);
    } else if (start_ == Start::Seek) {
      st = forward ? tree.Find(seekNext_, RecordTree::Seek::AtOrAfter, &cursor)
                   : tree.Find(seekPrev_, RecordTree::Seek::AtOrBefore, &cursor);
    } else {
      st = forward ? tree.Find(prefix, RecordTree::Seek::AtOrAfter, &cursor)
                   : tree.Find(PrefixEnd(prefix), RecordTree::Seek::Before, &cursor);
    }
    if (st.kind == Status::Kind::NotFound || (st.ok() && !cursor.Key().starts_with(prefix))) {
      // Past the end: the next read in this direction finds nothing.
      position_ = forward ? PrefixEnd(prefix) : prefix;
      start_ = Start::Current;
      return 0;
    }
    if (!st.ok()) return StatusError(st, args);
    // The leaf cache is not updated here; StepInLeaf notices that its slot no longer holds
    // position_.
    position_.assign(cursor.Key());
    start_ = Start::Current;
  }
  return 0;
}

// Exact lookup by the key value in the record buffer; on success the record is fetched as by
// GetByPointer.
int WmkInstance::GetByKey(ArgBlock& args) {
  const int k = args.keyNumber;
  const std::string value = KeyValue(k, file_.record);
  const std::string head = KeyEntryPrefix(table_, uint8_t(k)) + value;
  const bool dup = definition_.keys[size_t(k - 1)].Dup();
  RecordTree tree(&physical_->Pages());
  TreeCursor cursor;
  Status st = tree.Find(head, RecordTree::Seek::AtOrAfter, &cursor);
  // The entry must start with the prefix plus the value and be exactly that long, plus four
  // record-number bytes for a duplicate key. An entry whose value only begins with this one is
  // rejected.
  if (st.kind == Status::Kind::NotFound ||
      (st.ok() && (cursor.Key().size() != head.size() + (dup ? 4 : 0) ||
                   !cursor.Key().starts_with(head)))) {
    return errors::RecordNotFound;
  }
  if (!st.ok()) return StatusError(st, args);
  return GetByPointer(Be32(cursor.Data(), 0), args, errors::RecordNotFound);
}

namespace {
// The sum of the field sizes of the key's components, which is the length of the key-value part of
// a position string.
size_t KeyLength(const TableDefinition& d, int k) {
  size_t length = 0;
  for (const KeyComponent& c : d.keys[size_t(k - 1)].components) length += d.fields[c.field].size;
  return length;
}
}  // namespace

// A position string shorter than its form needs names nothing (35); a longer one (a position
// kept in a blank-padded text) is read up to its form's length.
int WmkInstance::Reget(OpCode op, ArgBlock& args) {
  // Only the first four bytes are used, but REGETkey still requires the full
  // four-byte-plus-key-value length.
  const size_t need = op == OpCode::REGETkey ? 4 + KeyLength(definition_, args.keyNumber) : 4;
  if (args.text.size() < need) return errors::RecordNotFound;
  uint32_t record = Be32(args.text, 0);
  // Record number 0 names nothing.
  if (record == 0) return errors::RecordNotFound;
  return GetByPointer(record, args, errors::RecordNotFound);
}

// Sets up a Seek start without reading anything. The position string holds a four-byte big-endian
// record number, followed by the key value for the key form, as PositionOp produces it.
int WmkInstance::Reset(OpCode op, ArgBlock& args) {
  pastEnd_ = false;
  if (op == OpCode::RESETfile) {
    if (args.text.size() < 4) return errors::RecordNotFound;
    const uint32_t record = Be32(args.text, 0);
    order_ = Order::Records;
    seekNext_ = seekPrev_ = DataRecordKey(table_, record);
  } else {
    const int k = args.keyNumber;
    const size_t length = KeyLength(definition_, k);
    if (args.text.size() < 4 + length) return errors::RecordNotFound;
    const uint32_t record = Be32(args.text, 0);
    order_ = Order::Key;
    orderKey_ = k;
    // The key value is taken from the string rather than recomputed, so the start is the exact
    // entry that was saved.
    seekNext_ = seekPrev_ = EntryKey(k, std::string(args.text.substr(4, length)), record);
  }
  seekExact_ = true;
  start_ = Start::Seek;
  return 0;
}

// Builds the string that REGET and RESET read back. After DELETE clears current_, this call fails.
int WmkInstance::PositionOp(OpCode op, ArgBlock& args) {
  if (current_ == 0) return errors::RecordNotAvailable;
  args.resultText = BigEndian32(current_);
  if (op == OpCode::POSITIONkey) {
    std::string image = currentImage_;
    // Resizing ensures KeyValue always reads a full record-sized buffer.
    image.resize(file_.recordSize);
    args.resultText += KeyValue(args.keyNumber, reinterpret_cast<const uint8_t*>(image.data()));
  }
  return 0;
}

int WmkInstance::Records(OpCode op, ArgBlock& args) {
  uint32_t count = 0;
  // A key's statistics record uses the key number as its kind; a missing statistics record counts
  // as 0.
  Status st = ReadCount(op == OpCode::RECORDSkey ? uint8_t(args.keyNumber) : kKindDataRecord, &count);
  if (!st.ok()) return StatusError(st, args);
  args.value = int32_t(count);
  return 0;
}

// Sets args.value to 1 when another record, not current_, has an entry with the same key value as
// the record buffer.
int WmkInstance::Duplicate(OpCode op, ArgBlock& args) {
  RecordTree tree(&physical_->Pages());
  auto duplicated = [&](int k, bool* found) {
    const std::string head = KeyEntryPrefix(table_, uint8_t(k)) + KeyValue(k, file_.record);
    const bool dup = definition_.keys[size_t(k - 1)].Dup();
    TreeCursor cursor;
    Status st = tree.Find(head, RecordTree::Seek::AtOrAfter, &cursor);
    *found = false;
    while (st.ok() && cursor.Key().starts_with(head) &&
           cursor.Key().size() == head.size() + (dup ? 4 : 0)) {
      // The current record's own entry is skipped, so only a different record counts as a
      // duplicate.
      if (Be32(cursor.Data(), 0) != current_) {
        *found = true;
        return Status::Ok();
      }
      st = tree.Next(&cursor);
    }
    return st.kind == Status::Kind::NotFound ? Status::Ok() : st;
  };
  bool found = false;
  if (op == OpCode::DUPLICATEkey) {
    Status st = duplicated(args.keyNumber, &found);
    if (!st.ok()) return StatusError(st, args);
  } else {
    // Without a key, only the keys that do not allow duplicates are checked, stopping at the first
    // one found.
    for (size_t k = 1; k <= definition_.keys.size() && !found; ++k) {
      if (definition_.keys[k - 1].Dup()) continue;
      Status st = duplicated(int(k), &found);
      if (!st.ok()) return StatusError(st, args);
    }
  }
  args.value = found ? 1 : 0;
  return 0;
}

// EOF (end true) and BOF look one entry ahead or behind without moving the position. From any
// start other than Current, they check whether the order has any entries at all.
int WmkInstance::AtEdge(bool end, ArgBlock& args) {
  const std::string prefix = OrderPrefix();
  RecordTree tree(&physical_->Pages());
  TreeCursor cursor;
  Status st;
  if (start_ == Start::Current) {
    st = tree.Find(position_, end ? RecordTree::Seek::After : RecordTree::Seek::Before, &cursor);
  } else {
    st = end ? tree.Find(prefix, RecordTree::Seek::AtOrAfter, &cursor)
             : tree.Find(PrefixEnd(prefix), RecordTree::Seek::Before, &cursor);
  }
  if (st.kind == Status::Kind::NotFound || (st.ok() && !cursor.Key().starts_with(prefix))) {
    args.value = 1;
    return 0;
  }
  if (!st.ok()) return StatusError(st, args);
  args.value = 0;
  return 0;
}

}  // namespace mivo::wmk
