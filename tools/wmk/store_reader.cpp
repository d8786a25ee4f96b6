// The read-only record-file reader.
#include "tools/wmk/store_reader.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "runtime/core/error_state.h"
#include "runtime/files/os_error.h"
#include "runtime/files/wmk/cipher.h"
#include "runtime/files/wmk/file_header.h"
#include "runtime/files/wmk/lock_region.h"
#include "runtime/files/wmk/pager.h"
#include "runtime/files/wmk/record_kinds.h"
#include "runtime/files/wmk/record_tree.h"
#include "runtime/files/wmk/recovery.h"
#include "runtime/files/wmk/table_definition.h"
#include "runtime/platform/file.h"
#include "tools/wmk/file_snapshot.h"

namespace wmk {

using mivo::wmk::Status;

namespace {

using mivo::wmk::kLockBase;
using mivo::wmk::kReaderSlots;
using mivo::wmk::kWriterWaitAt;
// The whole wait for a reader slot. Half of it at most goes to a committing station.
constexpr auto kReaderWait = std::chrono::seconds(10);
constexpr char kMagic[4] = {'w', 'M', 'r', 'K'};

StoreError Error(int code) { return {code, mivo::ErrorText(code)}; }

}  // namespace

// Io becomes the OS error's code. Corrupt and any kind not listed become 90, with a detail giving
// the number of the failed check.
StoreError ErrorFromStatus(const Status& status) {
  switch (status.kind) {
    case Status::Kind::Ok: return {};
    case Status::Kind::InvalidFile: return Error(36);
    case Status::Kind::Io: {
      const int code = mivo::files::OsErrorCode(status.osError);
      return Error(code);
    }
    case Status::Kind::Corrupt:
    default: {
      StoreError e = Error(90);
      e.detail = "Possible data corruption in file " + std::to_string(static_cast<int>(status.check));
      return e;
    }
  }
}

StoreReader::StoreReader() = default;

StoreReader::~StoreReader() { Close(); }

// The tree and pager go before the file because they hold raw pointers into file_ and cipher_. The
// reader slot is unlocked only while held. Every step tests or resets its member, so calling Close
// on a closed reader does nothing harmful.
void StoreReader::Close() {
  tree_.reset();
  pager_.reset();
  if (file_ && locked_) file_->Unlock(kLockBase + slot_, 1);
  locked_ = false;
  pendingCommit_ = false;
  file_.reset();
  cipher_.reset();
}

StoreError StoreReader::OpenDisk(const std::string& diskPath) {
  Close();
  namespace platform = mivo::platform;
  // An empty path is refused before the file system is asked.
  if (diskPath.empty()) return Error(45);
  if (platform::IoError err = platform::CurrentFileSystem().Open(
          diskPath, platform::OpenMode::ReadOnly, platform::CreateMode::OpenExisting, &file_)) {
    file_.reset();
    return Error(mivo::files::OpenErrorCode(err));
  }
  // A reader slot, so that no station commits while the file is copied (or, too large to
  // copy, while it is read).
  const uint32_t start = static_cast<uint32_t>(
      std::chrono::steady_clock::now().time_since_epoch().count() % kReaderSlots);
  const auto deadline = std::chrono::steady_clock::now() + kReaderWait;
  // A committing station waiting for every slot goes first (for half the wait at most).
  const auto deferUntil = std::chrono::steady_clock::now() + kReaderWait / 2;
  // While the lock at kWriterWaitAt cannot be taken, this sleeps 2 ms and retries, until
  // deferUntil. It then goes on whether or not the lock was taken.
  while (std::chrono::steady_clock::now() < deferUntil && file_->Lock(kWriterWaitAt, 1, true) != 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The lock served only as a wait and is released at once.
  file_->Unlock(kWriterWaitAt, 1);
  for (;;) {
    // Each round tries up to four slots in a row from `start`, wrapping at kReaderSlots. Rounds
    // repeat every 20 ms until the deadline, then the open fails with error 5.
    for (uint32_t i = 0; i < 4 && !locked_; ++i) {
      const uint32_t slot = (start + i) % kReaderSlots;
      if (file_->Lock(kLockBase + slot, 1, false) == 0) {
        slot_ = slot;
        locked_ = true;
      }
    }
    if (locked_) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      Close();
      return Error(5);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (platform::IoError err = file_->Size(&size_)) {
    Close();
    return Error(mivo::files::OsErrorCode(err));
  }
  // An empty file gets its own detail. Any other file shorter than the header fails plainly.
  if (size_ == 0) {
    Close();
    return {36, mivo::ErrorText(36), "the file is empty"};
  }
  if (size_ < mivo::wmk::kHeaderSize) {
    Close();
    return Error(36);
  }
  // Copied, the file is read as it is now while stations go on committing: the slot goes.
  if (size_ <= kMaxSnapshotBytes) {
    std::unique_ptr<platform::File> snapshot;
    if (platform::IoError err = TakeSnapshot(*file_, size_, &snapshot)) {
      Close();
      return Error(mivo::files::OsErrorCode(err));
    }
    file_->Unlock(kLockBase + slot_, 1);
    locked_ = false;
    file_ = std::move(snapshot);
  }
  return {};
}

// Opens the disk file, then tells plain from enciphered by the magic bytes at offset 14 of the
// header. Without a match, a password is needed, and the deciphered header must then match.
StoreError StoreReader::Open(const std::string& diskPath, const std::string& password) {
  if (StoreError e = OpenDisk(diskPath); !e.ok()) return e;
  // Plain or enciphered: the magic tells.
  uint8_t header[mivo::wmk::kHeaderSize];
  size_t got = 0;
  // The byte count is not checked. OpenDisk has already ensured the file holds at least a header.
  if (mivo::platform::IoError err = file_->ReadAt(0, header, sizeof header, &got)) {
    Close();
    return Error(mivo::files::OsErrorCode(err));
  }
  if (std::memcmp(header + 14, kMagic, 4) != 0) {
    if (password.empty()) {
      Close();
      return {36, mivo::ErrorText(36), "not a WMK file, or encrypted: give the owner password"};
    }
    cipher_ = std::make_unique<mivo::wmk::Cipher>(password);
    cipher_->Decipher(header, sizeof header);
    if (std::memcmp(header + 14, kMagic, 4) != 0) {
      Close();
      return {36, mivo::ErrorText(36), "not a WMK file, or not the right password"};
    }
  }
  // The cipher is null for a plain file. The pager keeps both raw pointers, so they must live
  // until it is reset.
  pager_ = std::make_unique<mivo::wmk::Pager>(file_.get(), cipher_.get());
  Status st = pager_->Load();
  if (!st.ok()) {
    StoreError e = ErrorFromStatus(st);
    Close();
    return e;
  }
  // A commit left unfinished may already have overwritten pages of the state before it in
  // place: read the state that recovery will install (or keep), as the driver's read-only
  // opener does.
  const mivo::wmk::FileHeader& h = pager_->Header();
  // Differing lengths mean a commit was left unfinished. ScanPending collects it and DecideInstall
  // says whether recovery would install it.
  pendingCommit_ = h.committedLength != h.currentLength;
  if (pendingCommit_) {
    mivo::wmk::PendingCommit pending;
    st = mivo::wmk::ScanPending(*pager_, h, &pending);
    bool install = false;
    if (st.ok()) {
      st = mivo::wmk::DecideInstall(*file_, cipher_.get(), pending, diskPath, &install);
    }
    if (!st.ok()) {
      StoreError e = ErrorFromStatus(st);
      Close();
      return e;
    }
    // To install, the pending header replaces the loaded one and reads are redirected through the
    // pending map. Otherwise the committed state is read.
    if (install) {
      pager_->MutableHeader() = pending.header;
      pager_->SetReadRedirect(pending.map);
    }
  }
  // Built last, over the pager's final header and redirects.
  tree_ = std::make_unique<mivo::wmk::RecordTree>(pager_.get());
  return {};
}

// Past OpenDisk this never fails. A header that does not load only leaves *headerUsable false. A
// pending commit is noted but never applied.
StoreError StoreReader::OpenDamaged(const std::string& diskPath, const std::string& password,
                                    bool* headerUsable) {
  *headerUsable = false;
  if (StoreError e = OpenDisk(diskPath); !e.ok()) return e;
  // With a password the file is taken as enciphered even when its header no longer says so.
  if (!password.empty()) {
    uint8_t header[mivo::wmk::kHeaderSize];
    size_t got = 0;
    // A failed or short read, or a matching plain magic, leaves the file read as plain.
    if (file_->ReadAt(0, header, sizeof header, &got) == 0 && got == sizeof header &&
        std::memcmp(header + 14, kMagic, 4) != 0) {
      cipher_ = std::make_unique<mivo::wmk::Cipher>(password);
    }
  }
  pager_ = std::make_unique<mivo::wmk::Pager>(file_.get(), cipher_.get());
  *headerUsable = pager_->Load().ok();
  const mivo::wmk::FileHeader& h = pager_->Header();
  pendingCommit_ = *headerUsable && h.committedLength != h.currentLength;
  tree_ = std::make_unique<mivo::wmk::RecordTree>(pager_.get());
  return {};
}

bool StoreReader::PendingCommit() const { return pendingCommit_; }

// Seeks the first key at or after the prefix, then visits keys in order while they start with it.
// A false return from `visit` ends the scan with Ok. An empty prefix visits every record.
Status StoreReader::Scan(std::string_view prefix,
                         const std::function<bool(std::string_view, std::string_view)>& visit) {
  mivo::wmk::TreeCursor cursor;
  Status st = tree_->Find(prefix, mivo::wmk::RecordTree::Seek::AtOrAfter, &cursor);
  while (st.ok() && cursor.valid) {
    if (cursor.Key().substr(0, prefix.size()) != prefix) return Status::Ok();
    if (!visit(cursor.Key(), cursor.Data())) return Status::Ok();
    st = tree_->Next(&cursor);
  }
  // NotFound from the seek or from Next means the keys ran out and counts as success.
  return st.kind == Status::Kind::NotFound ? Status::Ok() : st;
}

Status StoreReader::Tables(std::vector<StoredTable>* tables) {
  tables->clear();
  Status bad = Status::Ok();
  Status st = Scan(std::string(1, char(mivo::wmk::kTableNamePrefix)),
                   [&](std::string_view key, std::string_view data) {
                     mivo::wmk::ParsedRecord parsed;
                     bad = mivo::wmk::ParseRecord(key, data, false, &parsed);
                     if (!bad.ok()) return false;
                     tables->push_back({std::string(parsed.name), parsed.table});
                     return true;
                   });
  // A failure of the tree walk comes before a record that did not parse.
  return st.ok() ? bad : st;
}

Status StoreReader::ReadDefinition(uint32_t table, mivo::wmk::TableDefinition* definition) {
  std::string stream;
  uint32_t expected = 0;
  Status bad = Status::Ok();
  std::string prefix = mivo::wmk::TablePrefix(table);
  prefix.push_back(char(mivo::wmk::kKindDefinition));
  // Definition chunks must arrive numbered 0, 1, 2… in key order. Chunks 0 then 2 fail on the
  // second, which is expected to be 1.
  Status st = Scan(prefix, [&](std::string_view key, std::string_view data) {
    mivo::wmk::ParsedRecord parsed;
    bad = mivo::wmk::ParseRecord(key, data, false, &parsed);
    if (bad.ok() && parsed.chunk != expected) bad = Status::Corrupt(mivo::wmk::Check::DefinitionChunks);
    if (!bad.ok()) return false;
    ++expected;
    stream.append(parsed.value);
    return true;
  });
  if (!st.ok()) return st;
  if (!bad.ok()) return bad;
  // A table with no definition chunks counts as corrupt, like a gap.
  if (expected == 0) return Status::Corrupt(mivo::wmk::Check::DefinitionChunks);
  return mivo::wmk::ReadDefinition(stream, definition);
}

// A missing statistics record is not an error: Ok, with *present false and *count 0.
Status StoreReader::ReadCount(uint32_t table, uint8_t kind, uint32_t* count, bool* present) {
  *count = 0;
  *present = false;
  mivo::wmk::TreeCursor cursor;
  Status st = tree_->Get(mivo::wmk::StatisticsKey(table, kind), &cursor);
  if (st.kind == Status::Kind::NotFound) return Status::Ok();
  if (!st.ok()) return st;
  mivo::wmk::ParsedRecord parsed;
  st = mivo::wmk::ParseRecord(cursor.Key(), cursor.Data(), false, &parsed);
  if (!st.ok()) return st;
  *count = parsed.count;
  *present = true;
  return Status::Ok();
}

}  // namespace wmk
