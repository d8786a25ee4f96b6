// The physical file: opening and sharing within the program, the lock region, header refresh,
// recovery of unfinished commits and the crash-safe commit sequence.
#include "runtime/files/wmk/physical_file.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "runtime/files/wmk/area_checksum.h"
#include "runtime/files/wmk/read_release.h"
#include "runtime/files/wmk/recovery.h"

namespace mivo::wmk {

namespace {

constexpr platform::IoError kSharingViolation = 32;

std::mutex& TableMutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, std::weak_ptr<PhysicalFile>>& Table() {
  static std::map<std::string, std::weak_ptr<PhysicalFile>> t;
  return t;
}

// A child process is a station of its own: it must not share the parent's open files (and
// with them the parent's locks), so the table starts empty in the child.
void LockTableForFork() { TableMutex().lock(); }
void UnlockTableAfterFork() { TableMutex().unlock(); }
void ForgetTableInChild() {
  Table().clear();
  TableMutex().unlock();
}
const bool g_forkHandlers =
    (pthread_atfork(&LockTableForFork, &UnlockTableAfterFork, &ForgetTableInChild), true);

// Room left after the data by a commit that starts a chain of single-flush commits, for the
// pages of the next commits to grow into; and how far past the data the chained areas may
// reach (a fixed part and an eighth of the data) before a commit of two flushes starts again.
constexpr uint64_t kChainGap = 64 * 1024;
constexpr uint64_t kChainSpanMin = 4 * 1024 * 1024;

uint64_t AlignUp(uint64_t length) {
  if (length < kHeaderSize) return kHeaderSize;
  return kHeaderSize + (length - kHeaderSize + kUnitSize - 1) / kUnitSize * kUnitSize;
}

// Retries `attempt` until it succeeds or `waitMs` have passed.
template <typename F>
bool RetryFor(int waitMs, F attempt) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  int pause = 1;
  for (;;) {
    if (attempt()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    pause = std::min(pause * 2, 20);
  }
}

}  // namespace

LockWaits& CurrentLockWaits() {
  static LockWaits waits;
  return waits;
}

std::string PhysicalFile::Canonical(const std::string& path) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(path, ec);
  if (ec) return path;
  auto canonical = std::filesystem::weakly_canonical(absolute, ec);
  return ec ? absolute.lexically_normal().string() : canonical.string();
}

std::shared_ptr<PhysicalFile> PhysicalFile::FindOpen(const std::string& path) {
  (void)g_forkHandlers;
  std::lock_guard<std::mutex> guard(TableMutex());
  auto it = Table().find(Canonical(path));
  return it == Table().end() ? nullptr : it->second.lock();
}

PhysicalFile::~PhysicalFile() {
  ForgetKeptRead(this);
  // The last close leaves the file with equal lengths when it can (when another station holds
  // the locks, the pending area stays and the next writer recovers it).
  if (file_ && pager_) Settle(1000);
  // Closing the File releases every lock it holds.
  if (file_) file_->Unlock(kLockBase, kWriterWaitAt + 1 - kLockBase);
}

void PhysicalFile::NoteOpener(OpenRequest request, int delta) {
  openers_ += delta;
  if (request.write) writers_ += delta;
  if (request.denial >= 1) denyingWrite_ += delta;
  if (request.denial >= 2) denyingAll_ += delta;
}

int PhysicalFile::Acquire(const std::string& path, OpenRequest request, std::string_view password,
                          std::shared_ptr<PhysicalFile>* out, Check* corruption) {
  *corruption = Check::None;
  const std::string canonical = Canonical(path);
  std::lock_guard<std::mutex> guard(TableMutex());
  for (auto at = Table().begin(); at != Table().end();) {
    at = at->second.expired() ? Table().erase(at) : std::next(at);
  }
  auto it = Table().find(canonical);
  if (it != Table().end()) {
    if (auto existing = it->second.lock()) {
      std::lock_guard<std::recursive_mutex> fileGuard(existing->mutex_);
      // The instances of one program exclude each other as two openers of the OS would.
      const bool conflict = existing->denyingAll_ > 0 ||
                            (request.write && (existing->denyingWrite_ > 0 || existing->readOnly_)) ||
                            (request.denial >= 1 && existing->writers_ > 0) ||
                            (request.denial >= 2 && existing->openers_ > 0);
      if (conflict) return 5;
      // Another password cannot read this file's blocks.
      if (!password.empty() != existing->Encrypted()) return 36;
      if (existing->cipher_ && Cipher(password).KeyWords() != existing->cipher_->KeyWords()) return 36;
      if (existing->corruption != Check::None) {
        *corruption = existing->corruption;
        return 90;
      }
      existing->NoteOpener(request, 1);
      *out = existing;
      return 0;
    }
  }
  std::shared_ptr<PhysicalFile> made(new PhysicalFile());
  made->path_ = canonical;
  int error = made->Open(canonical, request, password);
  if (error == 90) *corruption = made->corruption;
  if (error != 0) return error;
  made->NoteOpener(request, 1);
  Table()[canonical] = made;
  *out = std::move(made);
  return 0;
}

int PhysicalFile::Open(const std::string& path, OpenRequest request, std::string_view password) {
  platform::FileSystem& fs = platform::CurrentFileSystem();
  platform::IoError err = fs.Open(path, request.write ? platform::OpenMode::ReadWrite
                                                      : platform::OpenMode::ReadOnly,
                                  platform::CreateMode::OpenExisting, &file_);
  if (err != 0) return err == kSharingViolation ? 5 : err;
  readOnly_ = !request.write;
  denial_ = request.denial;
  if (denial_ > 0) {
    err = file_->Share(denial_ == 1 ? platform::ShareMode::DenyWrite : platform::ShareMode::DenyAll);
    if (err != 0) return err == kSharingViolation ? 5 : err;
  }
  if (!password.empty()) cipher_ = std::make_unique<Cipher>(password);
  pager_ = std::make_unique<Pager>(file_.get(), cipher_.get());
  readerSlot_ = uint32_t(std::chrono::steady_clock::now().time_since_epoch().count() / 10000000) %
                kReaderSlots;
  int lockError = 0;
  Status st = Enter(false, &lockError);
  if (lockError != 0) return 5;
  if (st.ok()) st = pager_->Load();
  if (st.ok()) {
    uint8_t bytes[kHeaderSize];
    uint64_t size = 0;
    file_->Size(&size);
    if (size >= kHeaderSize) {
      viewing_ = false;
      st = pager_->ReadBlocks(0, bytes, kHeaderSize);
      if (st.ok()) st = RecoverIfNeeded(bytes);
    }
  }
  Leave();
  if (st.ok()) return 0;
  switch (st.kind) {
    case Status::Kind::InvalidFile: return 36;
    case Status::Kind::Io: return st.osError == kSharingViolation ? 5 : st.osError;
    case Status::Kind::Corrupt:
      if (st.check == Check::HeaderBlocks) return 36;
      corruption = st.check;
      return 90;
    default: return 36;
  }
}

bool PhysicalFile::KeptByAnotherThread() const {
  const std::thread::id me = std::this_thread::get_id();
  return (enlisted > 0 && transactionThread != me) || (streaming > 0 && streamThread != me);
}

bool PhysicalFile::AwaitOtherThreads(std::unique_lock<std::recursive_mutex>& lock, int waitMs) {
  return RetryFor(waitMs, [&] {
    if (!lock.owns_lock()) lock.lock();
    if (!KeptByAnotherThread()) return true;
    lock.unlock();
    return false;
  });
}

Pager& PhysicalFile::Pages() {
  const bool othersChanges = KeptByAnotherThread() && pager_->HasChanges();
  if (!othersChanges) {
    committedView_.reset();
    return *pager_;
  }
  // Nothing of the transaction is on disk before its commit: the pages in place and the
  // committed header are the state before it.
  uint8_t committed[kHeaderSize];
  pager_->CommittedHeader().Write(committed);
  if (!committedView_ || std::memcmp(committed, committedViewHeader_, kHeaderSize) != 0) {
    committedView_ = std::make_unique<Pager>(file_.get(), cipher_.get());
    committedView_->MutableHeader() = pager_->CommittedHeader();
    std::memcpy(committedViewHeader_, committed, kHeaderSize);
  }
  return *committedView_;
}

// --- Locks ---------------------------------------------------------------------------------

Status PhysicalFile::LockReaderSlot(int waitMs, int* lockError) {
  // A station waiting for every slot (to commit) goes first: readers coming and going would
  // otherwise seldom leave all slots free at once, and the commit would give up after its
  // wait. A reader that finds the mark waits for a while, never more than half its own wait.
  auto writerWaits = [&] {
    if (file_->Lock(kWriterWaitAt, 1, true) != 0) return true;
    file_->Unlock(kWriterWaitAt, 1);
    return false;
  };
  const auto deferUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs / 2);
  while (writerWaits() && std::chrono::steady_clock::now() < deferUntil) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  bool ok = RetryFor(waitMs, [&] {
    for (uint32_t i = 0; i < 4; ++i) {
      uint32_t slot = (readerSlot_ + i) % kReaderSlots;
      if (file_->Lock(kLockBase + slot, 1, false) == 0) {
        readerSlot_ = slot;
        return true;
      }
    }
    return false;
  });
  if (!ok) {
    *lockError = 5;
    return Status::Io(kSharingViolation);
  }
  readerLocked_ = true;
  return Status::Ok();
}

// The update lock in turn. Locks are tried, not queued, so a station that commits transaction
// after transaction would take the lock again the moment it lets it go, and others waiting for
// it would give up (32) after their wait: a waiter marks itself (shared lock on the waiting
// byte) until it has the lock, and a station that finds someone marked first pauses for longer
// than a waiter's longest pause between tries (RetryFor: 20 ms).
bool PhysicalFile::TakeUpdateLock(int waitMs) {
  constexpr auto kLetWaitersGo = std::chrono::milliseconds(30);
  // Never wait for the update lock with a slot kept: its holder may be waiting for every slot.
  DropKeptRead();
  if (file_->Lock(kUpdateWaitAt, 1, true) == 0) {
    file_->Unlock(kUpdateWaitAt, 1);
    if (file_->Lock(kUpdateLockAt, 1, true) == 0) return true;
  } else {
    std::this_thread::sleep_for(kLetWaitersGo);
  }
  // A failed mark (another station testing for waiters that moment) only loses the turn.
  const bool marked = file_->Lock(kUpdateWaitAt, 1, false) == 0;
  const bool got = RetryFor(waitMs, [&] { return file_->Lock(kUpdateLockAt, 1, true) == 0; });
  if (marked) file_->Unlock(kUpdateWaitAt, 1);
  return got;
}

Status PhysicalFile::LockWriter(int* lockError) {
  if (!NeedsWriterLock()) return Status::Ok();
  if (file_->Lock(kLockBase, kReaderSlots, true) == 0) return Status::Ok();
  // Readers hold slots: mark the wait (readers then let this station go first).
  bool marked = false;
  bool ok = RetryFor(CurrentLockWaits().writerMs, [&] {
    if (!marked) marked = file_->Lock(kWriterWaitAt, 1, false) == 0;
    return file_->Lock(kLockBase, kReaderSlots, true) == 0;
  });
  if (marked) file_->Unlock(kWriterWaitAt, 1);
  if (!ok) {
    *lockError = 5;
    return Status::Io(kSharingViolation);
  }
  return Status::Ok();
}

void PhysicalFile::UnlockWriter() {
  if (!NeedsWriterLock()) return;
  // Back to this station's reader slot for the rest of the operation.
  file_->Unlock(kLockBase, kReaderSlots);
  if (readerLocked_) file_->Lock(kLockBase + readerSlot_, 1, false);
}

platform::IoError PhysicalFile::LockNumber(uint32_t number) {
  return file_->Lock(NumberLockAt(number), 1, true);
}

void PhysicalFile::UnlockNumber(uint32_t number) { file_->Unlock(NumberLockAt(number), 1); }

void PhysicalFile::ReleaseChangeLocks() {
  for (uint32_t number : changeLocks_) {
    if (NeedsWriterLock() && numberOwners_.count(number) == 0) UnlockNumber(number);
  }
  changeLocks_.clear();
}

int PhysicalFile::HoldUpdateLock(int waitMs) {
  if (updateLockKept_) return 0;
  if (Shared() && !updateLockHeld_) {
    if (!TakeUpdateLock(waitMs)) return 32;
  }
  updateLockKept_ = true;
  updateLockHeld_ = Shared();
  return 0;
}

void PhysicalFile::DropUpdateLock() {
  if (!updateLockKept_) return;
  updateLockKept_ = false;
  if (depth_ == 0 && updateLockHeld_) {
    file_->Unlock(kUpdateLockAt, 1);
    updateLockHeld_ = false;
  }
}

// --- Operations ------------------------------------------------------------------------------

Status PhysicalFile::Enter(bool writing, int* lockError) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  *lockError = 0;
  if (writing) ++epoch_;
  if (depth_++ > 0) return Status::Ok();
  writingOp_ = writing;
  // The slot was kept since the last read: no station has committed since.
  if (ResumeKeptRead(writing)) return Status::Ok();
  if (Shared()) {
    if (writing && !updateLockHeld_) {
      if (!TakeUpdateLock(CurrentLockWaits().updateMs)) {
        *lockError = 5;
        return Status::Io(kSharingViolation);
      }
      updateLockHeld_ = true;
    }
    Status st = LockReaderSlot(CurrentLockWaits().readerMs, lockError);
    if (!st.ok()) return st;
  }
  if (Shared() || needsCheck_) return RefreshHeader();
  return Status::Ok();
}

void PhysicalFile::Leave() { LeaveOperation(false); }

void PhysicalFile::LeaveKeepingRead() { LeaveOperation(true); }

void PhysicalFile::LeaveOperation(bool keepRead) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  if (depth_ == 0 || --depth_ > 0) return;
  const bool keep = keepRead && !writingOp_ && readerLocked_ && !needsCheck_;
  if (writingOp_) ++epoch_;
  writingOp_ = false;
  if (keep) {
    readKept_ = true;
    keptSince_ = std::chrono::steady_clock::now();
    keptGeneration_ = ForkGeneration();
    NoteKeptRead(this);
  } else if (readerLocked_) {
    file_->Unlock(kLockBase, kReaderSlots);
    readerLocked_ = false;
  }
  if (updateLockHeld_ && !updateLockKept_) {
    file_->Unlock(kUpdateLockAt, 1);
    updateLockHeld_ = false;
  }
}

bool PhysicalFile::ResumeKeptRead(bool writing) {
  if (!readKept_) return false;
  readKept_ = false;
  if (keptGeneration_ != ForkGeneration()) {
    readerLocked_ = false;  // the parent's lock, not this process's
    return false;
  }
  bool resume = !writing && !needsCheck_;
  const auto now = std::chrono::steady_clock::now();
  if (resume && now - writerLookedAt_ >= std::chrono::milliseconds(1)) {
    writerLookedAt_ = now;
    if (file_->Lock(kWriterWaitAt, 1, true) == 0) {
      file_->Unlock(kWriterWaitAt, 1);
    } else {
      resume = false;  // a station waits to commit: it goes first
    }
  }
  if (resume) return true;
  file_->Unlock(kLockBase, kReaderSlots);
  readerLocked_ = false;
  return false;
}

void PhysicalFile::DropKeptRead() {
  // Also called outside an operation (Settle, LOGOUT), while the releaser may look.
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  if (!readKept_) return;
  readKept_ = false;
  if (keptGeneration_ == ForkGeneration()) file_->Unlock(kLockBase, kReaderSlots);
  readerLocked_ = false;
}

bool PhysicalFile::ReleaseIdleRead(std::chrono::steady_clock::time_point now) {
  std::unique_lock<std::recursive_mutex> lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return false;
  if (!readKept_) return true;
  if (now - keptSince_ < kKeptReadIdle) return false;
  DropKeptRead();
  return true;
}

Status PhysicalFile::RefreshHeader() {
  uint64_t size = 0;
  if (platform::IoError err = file_->Size(&size)) return Status::Io(err);
  if (size < kHeaderSize) return Status::Ok();  // still new: nothing committed yet
  uint8_t bytes[kHeaderSize];
  Status st = pager_->ReadBlocks(0, bytes, kHeaderSize);
  if (!st.ok()) return st;
  FileHeader h;
  st = FileHeader::Read(bytes, &h);
  if (!st.ok()) return st;
  if (h.committedLength != h.currentLength || needsCheck_) return RecoverIfNeeded(bytes);
  if (pager_->IsNewFile() || h.changeCounter != pager_->Header().changeCounter ||
      viewing_) {
    ++epoch_;
    viewing_ = false;
    return pager_->Load();
  }
  return Status::Ok();
}

Status PhysicalFile::RecoverIfNeeded(const uint8_t* headerBytes) {
  FileHeader h;
  Status st = FileHeader::Read(headerBytes, &h);
  if (!st.ok()) return st;
  if (!needsCheck_ && OwnsPendingHeader(headerBytes)) return Status::Ok();  // our cache is right
  ++epoch_;
  needsCheck_ = false;
  unsettled_ = false;
  if (h.committedLength == h.currentLength) {
    viewing_ = false;
    return pager_->Load();
  }
  if (readOnly_) {
    // No writing here: read the state through the pending pages' map. The same unfinished
    // commit as at the last look: the view and its cached pages stand.
    if (viewing_ && std::memcmp(viewBytes_, headerBytes, kHeaderSize) == 0) return Status::Ok();
    PendingCommit pending;
    st = ScanPending(*pager_, h, &pending);
    bool install = false;
    if (st.ok()) st = DecideInstall(*file_, cipher_.get(), pending, path_, &install);
    if (st.ok()) st = pager_->Load();
    if (!st.ok()) return st;
    if (install) {
      pager_->MutableHeader() = pending.header;
      pager_->SetReadRedirect(pending.map);
    }
    viewing_ = true;
    std::memcpy(viewBytes_, headerBytes, kHeaderSize);
    return Status::Ok();
  }
  // Recovery excludes every other station: the update lock, then all reader slots.
  bool tookUpdate = false;
  int lockError = 0;
  if (Shared() && !updateLockHeld_) {
    // The update lock comes before a reader slot, as in every writing operation: waiting for
    // it with the slot held would deadlock against a writer (or another station's recovery)
    // that holds it and waits for all reader slots. The slot is taken again by UnlockWriter.
    if (readerLocked_) file_->Unlock(kLockBase + readerSlot_, 1);
    if (!TakeUpdateLock(CurrentLockWaits().updateMs)) {
      if (readerLocked_) {
        readerLocked_ = false;
        LockReaderSlot(CurrentLockWaits().readerMs, &lockError);
      }
      return Status::Io(kSharingViolation);
    }
    tookUpdate = true;
  }
  st = LockWriter(&lockError);
  if (st.ok()) {
    // Another station may have recovered meanwhile.
    uint8_t bytes[kHeaderSize];
    st = pager_->ReadBlocks(0, bytes, kHeaderSize);
    if (st.ok()) st = FileHeader::Read(bytes, &h);
    if (st.ok() && h.committedLength != h.currentLength) {
      PendingCommit pending;
      st = ScanPending(*pager_, h, &pending);
      bool install = false;
      if (st.ok()) st = DecideInstall(*file_, cipher_.get(), pending, path_, &install);
      FileHeader final = h;
      if (st.ok() && install) {
        std::vector<uint8_t> page;
        for (const PendingCommit::Copy& copy : pending.installs) {
          const uint64_t target = copy.target, at = copy.at;
          page.resize(copy.length);
          size_t got = 0;
          if (platform::IoError err = file_->ReadAt(at, page.data(), page.size(), &got)) {
            st = Status::Io(err);
            break;
          }
          if (got != page.size()) {
            st = Status::Corrupt(Check::PageShortRead);
            break;
          }
          if (platform::IoError err = file_->WriteAt(target, page.data(), page.size())) {
            st = Status::Io(err);
            break;
          }
        }
        if (st.ok()) {
          if (platform::IoError err = file_->Flush()) st = Status::Io(err);
        }
        final = pending.header;
      } else {
        final.currentLength = final.committedLength;
      }
      if (st.ok()) st = WriteHeaderOver(final, bytes);
      if (st.ok()) {
        if (platform::IoError err = file_->Flush()) st = Status::Io(err);
      }
      if (st.ok()) {
        if (platform::IoError err = file_->Truncate(final.committedLength)) st = Status::Io(err);
      }
    }
    UnlockWriter();
  }
  if (tookUpdate) file_->Unlock(kUpdateLockAt, 1);
  if (!st.ok()) {
    needsCheck_ = true;
    return st;
  }
  return pager_->Load();
}

// --- Commit ----------------------------------------------------------------------------------
//
// One file (Commit): 1. writer lock; a new file first gets an empty header (flushed);
// 2. every changed page and then the new header go past the end of the file as the pending
//    area, each page carrying the offset it stands for; flush (this also makes durable the
//    in-place pages of the previous commit);
// 3. the header with committed length = start and current length = end of the pending area;
//    flush: the commit point, from here on recovery installs the commit;
// 4. the pages in their places, without a flush; the pending area and header stay until the
//    next commit's step 2 flush (or Settle) has made them durable.
// The pending area never overlaps the area the header on disk names, nor the page space.
//
// Several files (Prepare, Install): the pending area and header as in 2-3 with the header of
// the state before; Install writes the pages in place, flushes, writes the final header,
// flushes and truncates.

bool PhysicalFile::OwnsPendingHeader(const uint8_t* headerBytes) const {
  return unsettled_ && unsettledPid_ == int(getpid()) &&
         std::memcmp(headerBytes, unsettledBytes_, kHeaderSize) == 0;
}

Status PhysicalFile::SettleLocked() {
  if (!unsettled_) return Status::Ok();
  uint8_t bytes[kHeaderSize];
  Status st = pager_->ReadBlocks(0, bytes, kHeaderSize);
  if (!st.ok()) return st;
  if (!OwnsPendingHeader(bytes)) {
    unsettled_ = false;  // another station recovered it, or moved on
    return Status::Ok();
  }
  unsettled_ = false;
  auto failed = [&](Status s) {
    needsCheck_ = true;
    return s;
  };
  if (platform::IoError err = file_->Flush()) return failed(Status::Io(err));
  st = WriteHeaderOver(unsettledFinal_, bytes);
  if (!st.ok()) return failed(st);
  if (platform::IoError err = file_->Flush()) return failed(Status::Io(err));
  file_->Truncate(unsettledFinal_.committedLength);  // only unused bytes go
  return Status::Ok();
}

Status PhysicalFile::Settle(int waitMs) {
  if (!unsettled_ || readOnly_ || unsettledPid_ != int(getpid())) return Status::Ok();
  bool tookUpdate = false;
  if (Shared() && !updateLockHeld_) {
    if (!TakeUpdateLock(waitMs)) {
      return Status::Io(kSharingViolation);
    }
    tookUpdate = true;
  }
  int lockError = 0;
  Status st = LockWriter(&lockError);
  if (st.ok()) {
    st = SettleLocked();
    UnlockWriter();
  }
  if (tookUpdate) file_->Unlock(kUpdateLockAt, 1);
  return st;
}

Status PhysicalFile::EnsureInitialHeader() {
  uint64_t size = 0;
  if (platform::IoError err = file_->Size(&size)) return Status::Io(err);
  if (size >= kHeaderSize) return Status::Ok();
  Status st = pager_->WriteHeader(FileHeader());
  if (!st.ok()) {
    // No header before this one: the file goes back to its length before, still new.
    platform::IoError err = file_->Truncate(size);
    if (err == 0) err = file_->Flush();
    if (err != 0) needsCheck_ = true;
    return st;
  }
  if (platform::IoError err = file_->Flush()) return Status::Io(err);
  return Status::Ok();
}

Status PhysicalFile::WriteHeaderOver(const FileHeader& header, const uint8_t* onDisk) {
  Status st = pager_->WriteHeader(header);
  if (st.ok()) return st;
  // Rewriting 512 bytes in place needs no new space, so it succeeds where a full disk cut the
  // first write short.
  Status back = pager_->WriteBlocks(0, onDisk, kHeaderSize);
  if (back.ok()) {
    if (platform::IoError err = file_->Flush()) back = Status::Io(err);
  }
  if (!back.ok()) needsCheck_ = true;
  return st;
}

Status PhysicalFile::WritePendingPages(const std::vector<uint32_t>& refs,
                                       const FileHeader& newHeader, bool flush, uint64_t start,
                                       uint64_t* end, uint32_t* crc) {
  uint64_t at = start;
  uint32_t sum = 0;
  std::vector<uint8_t> image;
  for (uint32_t ref : refs) {
    Status st = pager_->ComposeWrite(ref, &image);
    if (st.ok()) st = pager_->WriteBlocks(at, image.data(), image.size());
    if (!st.ok()) return st;
    sum = Crc32(sum, image.data(), image.size());
    at += image.size();
  }
  uint8_t bytes[kHeaderSize];
  newHeader.Write(bytes);
  Status st = pager_->WriteBlocks(at, bytes, kHeaderSize);
  if (!st.ok()) return st;
  sum = Crc32(sum, bytes, kHeaderSize);
  at += kHeaderSize;
  if (flush) {
    if (platform::IoError err = file_->Flush()) return Status::Io(err);
  }
  *end = at;
  *crc = sum;
  return Status::Ok();
}

Status PhysicalFile::WritePagesInPlace(const std::vector<uint32_t>& refs) {
  std::vector<uint8_t> image;
  for (uint32_t ref : refs) {
    Status st = pager_->ComposeWrite(ref, &image);
    if (st.ok()) st = pager_->WriteBlocks(PageOffset(ref), image.data(), image.size());
    if (!st.ok()) return st;
  }
  return Status::Ok();
}

Status PhysicalFile::InstallPages(const std::vector<uint32_t>& refs, const FileHeader& newHeader) {
  Status st = WritePagesInPlace(refs);
  if (!st.ok()) return st;
  if (platform::IoError err = file_->Flush()) return Status::Io(err);
  st = WriteHeaderOver(newHeader, preparedPendingBytes_);
  if (!st.ok()) return st;
  if (platform::IoError err = file_->Flush()) return Status::Io(err);
  if (platform::IoError err = file_->Truncate(newHeader.committedLength)) return Status::Io(err);
  return Status::Ok();
}

Status PhysicalFile::Prepare(int* lockError) {
  *lockError = 0;
  prepared_ = false;
  if (!pager_->HasChanges()) return Status::Ok();
  Status st = EnsureInitialHeader();
  if (!st.ok()) return st;
  st = LockWriter(lockError);
  if (!st.ok()) return st;
  auto fail = [&](Status failed) {
    UnlockWriter();
    return failed;
  };
  // A discard must find the state before this commit in the header: settle the last one.
  st = SettleLocked();
  if (!st.ok()) return fail(st);
  uint8_t oldBytes[kHeaderSize];
  st = pager_->ReadBlocks(0, oldBytes, kHeaderSize);
  if (st.ok()) st = FileHeader::Read(oldBytes, &preparedOld_);
  if (!st.ok()) return fail(st);
  preparedRefs_.clear();
  st = pager_->PrepareCommit(&preparedRefs_, &preparedHeader_);
  if (!st.ok()) return fail(st);
  uint64_t size = 0;
  if (platform::IoError err = file_->Size(&size)) return fail(Status::Io(err));
  uint64_t start = AlignUp(std::max<uint64_t>({size, preparedHeader_.committedLength,
                                               PageOffset(preparedHeader_.PagesEnd())}));
  if (start > 0xFFFFFFFFull - 0x2000000ull) return fail(Status::Corrupt(Check::AllocationFailed));
  preparedHeader_.committedLength = preparedHeader_.currentLength = uint32_t(start);
  preparedHeader_.reserved0 = 0;
  uint64_t end = 0;
  uint32_t crc = 0;
  st = WritePendingPages(preparedRefs_, preparedHeader_, /*flush=*/true, start, &end, &crc);
  if (!st.ok()) return fail(st);
  if (end > 0xFFFFFFFFull) return fail(Status::Corrupt(Check::AllocationFailed));
  FileHeader pendingHeader = preparedOld_;
  pendingHeader.reserved0 = 0;  // one area, flushed before this header
  pendingHeader.committedLength = uint32_t(start);
  pendingHeader.currentLength = uint32_t(end);
  pendingHeader.Write(preparedPendingBytes_);
  st = WriteHeaderOver(pendingHeader, oldBytes);
  if (st.ok()) {
    if (platform::IoError err = file_->Flush()) st = Status::Io(err);
  }
  if (!st.ok()) {
    needsCheck_ = true;  // the pending header may have landed
    return fail(st);
  }
  preparedStart_ = start;
  prepared_ = true;
  return Status::Ok();
}

Status PhysicalFile::Install() {
  if (!prepared_) return Status::Ok();
  prepared_ = false;
  Status st = InstallPages(preparedRefs_, preparedHeader_);
  UnlockWriter();
  if (!st.ok()) {
    // The pending header is on disk: the next operation recovers from it.
    needsCheck_ = true;
    pager_->Rollback();
    return st;
  }
  pager_->FinishCommit(preparedHeader_);
  preparedRefs_.clear();
  return Status::Ok();
}

Status PhysicalFile::Unprepare() {
  if (!prepared_) return Status::Ok();
  prepared_ = false;
  FileHeader h = preparedOld_;
  h.committedLength = h.currentLength = uint32_t(preparedStart_);
  Status st = WriteHeaderOver(h, preparedPendingBytes_);
  if (st.ok()) {
    if (platform::IoError err = file_->Flush()) st = Status::Io(err);
  }
  if (st.ok()) file_->Truncate(preparedStart_);
  if (!st.ok()) needsCheck_ = true;
  UnlockWriter();
  pager_->Rollback();
  preparedRefs_.clear();
  return st;
}

Status PhysicalFile::Commit(int* lockError) {
  *lockError = 0;
  if (!pager_->HasChanges()) return Status::Ok();
  Status st = EnsureInitialHeader();
  if (!st.ok()) return st;
  st = LockWriter(lockError);
  if (!st.ok()) return st;
  // Any failure from here on may have left the pending header of this commit on disk, or made
  // the last commit's in-place pages doubtful: the next operation looks again and recovers.
  auto fail = [&](Status failed) {
    unsettled_ = false;
    needsCheck_ = true;
    UnlockWriter();
    return failed;
  };
  uint8_t oldBytes[kHeaderSize];
  FileHeader onDisk;
  st = pager_->ReadBlocks(0, oldBytes, kHeaderSize);
  if (st.ok()) st = FileHeader::Read(oldBytes, &onDisk);
  if (!st.ok()) return fail(st);
  const bool own = OwnsPendingHeader(oldBytes);
  if (!own && onDisk.committedLength != onDisk.currentLength) {
    // Another station's unfinished commit, not yet recovered: nothing may be built on it.
    *lockError = 5;
    return fail(Status::Io(kSharingViolation));
  }
  std::vector<uint32_t> refs;
  FileHeader newHeader;
  st = pager_->PrepareCommit(&refs, &newHeader);
  if (!st.ok()) return fail(st);
  // The file's length after the commit: never below its committed length before it.
  uint64_t dataEnd = PageOffset(newHeader.PagesEnd());
  if (own) {
    dataEnd = std::max<uint64_t>(dataEnd, unsettledFinal_.committedLength);
  } else {
    uint64_t size = 0;
    if (platform::IoError err = file_->Size(&size)) return fail(Status::Io(err));
    dataEnd = std::max<uint64_t>({dataEnd, size, onDisk.committedLength});
  }
  dataEnd = AlignUp(dataEnd);
  uint64_t areaBytes = kHeaderSize;
  for (uint32_t ref : refs) areaBytes += uint64_t(pager_->BlockOf(ref)) * kUnitSize;
  // One flush: the new area goes right after the last commit's area, and the header names
  // both, with the new area's checksum. Recovery installs the last commit from its area (whole:
  // flushed by that commit) and this one only when its area is whole too. So this commit's
  // pages in place may not reach into the last area (still named until the next commit), and
  // the areas may not run too far past the data (the file grows by them until a settle).
  const uint64_t chainLimit = kChainSpanMin + dataEnd / 8;
  const bool chain = own && dataEnd <= unsettledAreaStart_ &&
                     onDisk.currentLength + areaBytes <= dataEnd + chainLimit;
  uint64_t start = 0;
  if (chain) {
    start = onDisk.currentLength;
  } else {
    // Two flushes. The area leaves a gap after the data for the pages of the next commits
    // to grow into while the areas after this one are chained to it; it never overlaps the
    // areas that the header on disk still names.
    start = dataEnd + kChainGap;
    if (own && start + areaBytes > onDisk.committedLength) {
      start = std::max<uint64_t>(start, AlignUp(onDisk.currentLength));
    }
  }
  if (start + areaBytes > 0xFFFFFFFFull - 0x2000000ull) {
    return fail(Status::Corrupt(Check::AllocationFailed));
  }
  newHeader.committedLength = newHeader.currentLength = uint32_t(dataEnd);
  newHeader.reserved0 = 0;  // the state at rest names no area
  uint64_t end = 0;
  uint32_t crc = 0;
  // Without the chain, this flush makes the area durable before the header names it (and
  // also the last commit's pages in place, which the new header no longer lets recovery redo).
  st = WritePendingPages(refs, newHeader, /*flush=*/!chain, start, &end, &crc);
  if (!st.ok()) return fail(st);
  // The commit point: the header of the state before, naming the pending area(s).
  FileHeader pendingHeader = own ? unsettledFinal_ : onDisk;
  pendingHeader.committedLength = uint32_t(chain ? unsettledAreaStart_ : start);
  pendingHeader.currentLength = uint32_t(end);
  pendingHeader.reserved0 = chain ? AreaTag(crc) : 0;
  st = WriteHeaderOver(pendingHeader, oldBytes);
  if (st.ok()) {
    if (platform::IoError err = file_->Flush()) st = Status::Io(err);
  }
  if (!st.ok()) return fail(st);
  unsettled_ = false;
  st = WritePagesInPlace(refs);
  if (!st.ok()) return fail(st);
  // An earlier area beyond this one is no longer named by anything.
  uint64_t size = 0;
  if (file_->Size(&size) == 0 && size > end) file_->Truncate(end);
  pendingHeader.Write(unsettledBytes_);
  unsettledFinal_ = newHeader;
  unsettledPid_ = int(getpid());
  unsettledAreaStart_ = start;
  unsettled_ = true;
  UnlockWriter();
  pager_->FinishCommit(newHeader);
  return Status::Ok();
}

}  // namespace mivo::wmk
