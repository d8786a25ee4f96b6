// One open disk file of the record-file driver, shared by every table instance of the program
// that has it open: the OS file, its pager and page cache, the station's reader slot, the
// byte-range locks of the lock region, and the crash-safe commit of its changed pages.
//
// Physical files are kept in a process-wide table by canonical path, so that two tables of one
// disk file (or the per-thread instances of a THREAD file) share one File: byte-range locks of
// one File never conflict with each other, and one page cache serves them all.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "runtime/files/wmk/cipher.h"
#include "runtime/files/wmk/lock_region.h"
#include "runtime/files/wmk/pager.h"
#include "runtime/files/wmk/status.h"
#include "runtime/platform/file.h"

namespace mivo::wmk {

// How long a station waits for the locks every operation needs (milliseconds).
struct LockWaits {
  int readerMs = 10000;  // a reader slot (a writer holds them only while it writes)
  int updateMs = 30000;  // the update lock (other writers' operations are short)
  int writerMs = 30000;  // all reader slots for a commit
};
LockWaits& CurrentLockWaits();

// Derived from the access mode of OPEN / SHARE.
struct OpenRequest {
  bool write = false;      // mode's two low bits not 0
  int denial = 0;          // 0 none, 1 deny write, 2 deny all
};

class PhysicalFile {
 public:
  ~PhysicalFile();
  PhysicalFile(const PhysicalFile&) = delete;
  PhysicalFile& operator=(const PhysicalFile&) = delete;

  // Opens `path` or joins the program's physical file for it. `password` (may be empty)
  // derives the cipher. Returns 0 or an error code of the open (OS number, 5, 36, 90).
  static int Acquire(const std::string& path, OpenRequest request, std::string_view password,
                     std::shared_ptr<PhysicalFile>* out, Check* corruption);
  // A physical file of this program for `path`, if one is open.
  static std::shared_ptr<PhysicalFile> FindOpen(const std::string& path);
  // The canonical form of a path (absolute, links resolved where the file exists).
  static std::string Canonical(const std::string& path);

  // Serialises the operations of every instance on this file within the program.
  std::recursive_mutex& Mutex() { return mutex_; }

  const std::string& Path() const { return path_; }
  platform::File& Os() { return *file_; }
  // The pages as the calling thread may see them. While a transaction or a stream of another
  // thread of this program holds changes in memory, those changes are as invisible as another
  // station's: the thread reads the committed state through a pager of its own over the same
  // file (its writes wait meanwhile, see AwaitOtherThreads). Call with Mutex() held.
  Pager& Pages();
  // True while a transaction or a stream of another thread keeps this file's changes in memory
  // (only that thread may change the file until its COMMIT, ROLLBACK, FLUSH or CLOSE).
  bool KeptByAnotherThread() const;
  // Waits until no other thread keeps changes, as a station waits for another station's update
  // lock: at most `waitMs`, with Mutex() (held once by `lock`) let go meanwhile. False when
  // the wait ran out.
  bool AwaitOtherThreads(std::unique_lock<std::recursive_mutex>& lock, int waitMs);
  bool ReadOnly() const { return readOnly_; }
  // Others may write too: every operation locks.
  bool Shared() const { return denial_ == 0; }
  // Others may read: commits take the writer lock.
  bool NeedsWriterLock() const { return denial_ < 2; }
  bool Encrypted() const { return cipher_ != nullptr; }

  // --- One operation ------------------------------------------------------------------
  // Enters an operation: for a writing one the update lock first, then the reader slot, and
  // the header refresh (cached pages dropped when another station committed, recovery when a
  // commit was left unfinished). Returns 0 or an error (5 when a lock cannot be had).
  Status Enter(bool writing, int* lockError);
  // Leaves it: the reader slot and (unless a transaction keeps it) the update lock go.
  void Leave();
  // Leaves a reading operation but keeps the reader slot for the next read. While a station
  // keeps its slot no other station can commit, so the next read goes on without taking a
  // slot or reading the header again. The slot goes at the next read when a station waits to
  // commit (looked at once a millisecond at most), at the next writing operation, before the
  // update lock is waited for, and when no read follows for kKeptReadIdle (read_release.h).
  void LeaveKeepingRead();
  // Lets a kept slot go when no operation runs and no read came for kKeptReadIdle. True when
  // the file keeps no slot any more (then the releaser forgets it); false when it is busy or
  // still reading. Called by the releaser's thread.
  bool ReleaseIdleRead(std::chrono::steady_clock::time_point now);
  // Changes whenever the pages this program sees may have changed: around every writing
  // operation, and when cached pages are dropped or read from another state. Positions kept
  // in pages are good only within one epoch.
  uint64_t Epoch() const { return epoch_; }
  // Commits every change held in memory (crash-safe, see docs/wmk-format.md): two flushes,
  // the pages installed in place after the commit point without a flush of their own.
  Status Commit(int* lockError);
  // Ends the file's settled-later state after a commit: flush (the installed pages become
  // durable), the final header with equal lengths, flush, truncate. Done at FLUSH, COPY, the
  // last close and before a multi-file commit; a no-op when nothing is outstanding.
  Status Settle(int waitMs);

  // --- Multi-file commits (transaction_commit.cpp) -----------------------------------------
  // Writes the changes as pending pages and a header naming them, without installing them:
  // a crash from here on is settled by recovery from the transaction control file.
  Status Prepare(int* lockError);
  bool Prepared() const { return prepared_; }
  // Installs prepared pages in their places and writes the final header.
  Status Install();
  // Takes a prepared commit back: the pending pages are dropped from the file.
  Status Unprepare();

  // --- Locks of the lock region ---------------------------------------------------------
  // Without waiting; 0 or the OS error. Unlock never fails.
  platform::IoError LockNumber(uint32_t number);
  void UnlockNumber(uint32_t number);
  // The lock bytes of records changed in memory (PUT, DELETE): taken before the change and
  // kept until its commit or roll-back, so that no other station can hold and read the old
  // stored record in between. ReleaseChangeLocks lets them go, except the bytes a hold of
  // this program still owns.
  void NoteChangeLock(uint32_t number) { changeLocks_.insert(number); }
  bool ChangeLocked(uint32_t number) const { return changeLocks_.count(number) != 0; }
  void ReleaseChangeLocks();
  // Update lock held across a transaction (LOGOUT .. COMMIT / ROLLBACK).
  int HoldUpdateLock(int waitMs);
  void DropUpdateLock();
  bool HoldsUpdateLock() const { return updateLockHeld_; }

  // Holds and table locks of this program's instances, so that two instances of one program
  // (which share the File) exclude each other as two stations do.
  std::map<uint32_t, const void*>& NumberOwners() { return numberOwners_; }

  // Transactions of this program on this file: the enlisted instances and the thread.
  int enlisted = 0;
  std::thread::id transactionThread;
  // Set by STREAM: changes stay in memory until FLUSH, CLOSE or a commit; the thread whose
  // instances stream.
  int streaming = 0;
  std::thread::id streamThread;

  // A failed check found by an operation marks the file (every instance reports it).
  Check corruption = Check::None;

 private:
  PhysicalFile() = default;
  int Open(const std::string& path, OpenRequest request, std::string_view password);
  Status LockReaderSlot(int waitMs, int* lockError);
  void LeaveOperation(bool keepRead);
  // Takes up the slot kept since the last read for a read that needs no header refresh; else
  // lets it go (a writing operation, a station waiting to commit). True when it serves.
  bool ResumeKeptRead(bool writing);
  void DropKeptRead();
  // Takes the update lock within `waitMs`, in turn with other stations (see physical_file.cpp).
  bool TakeUpdateLock(int waitMs);
  Status LockWriter(int* lockError);
  void UnlockWriter();
  Status RefreshHeader();
  Status RecoverIfNeeded(const uint8_t* headerBytes);
  // Writes the pages of `refs` and after them `newHeader` as the pending area at `start`;
  // `*end` is where it ends and `*crc` the CRC-32 of its plain bytes. Flushes when `flush`.
  Status WritePendingPages(const std::vector<uint32_t>& refs, const FileHeader& newHeader,
                           bool flush, uint64_t start, uint64_t* end, uint32_t* crc);
  // Writes the pages of `refs` (placed by the pager's PrepareCommit) in their places.
  Status WritePagesInPlace(const std::vector<uint32_t>& refs);
  Status InstallPages(const std::vector<uint32_t>& refs, const FileHeader& newHeader);
  // Writes `header` at offset 0. A write that fails or is cut short would leave a torn header
  // and a file that no longer opens: `onDisk` (the 512 bytes last known to be there, as read)
  // goes back whole and is flushed before the error returns. Only if that fails too is the
  // file marked for a check at its next operation.
  Status WriteHeaderOver(const FileHeader& header, const uint8_t* onDisk);
  Status EnsureInitialHeader();
  Status SettleLocked();
  // True when the header on disk is the pending header of this program's last commit, whose
  // pages it has installed in place (not yet known durable).
  bool OwnsPendingHeader(const uint8_t* headerBytes) const;

  std::string path_;
  std::unique_ptr<platform::File> file_;
  std::unique_ptr<Cipher> cipher_;
  std::unique_ptr<Pager> pager_;
  // The committed state for other threads during a transaction (see Pages), and the committed
  // header it was made for.
  std::unique_ptr<Pager> committedView_;
  uint8_t committedViewHeader_[kHeaderSize] = {};
  std::recursive_mutex mutex_;
  bool readOnly_ = false;
  int denial_ = 0;
  int writers_ = 0;   // instances of this program that opened for writing
  int denyingWrite_ = 0;
  int openers_ = 0;
  uint32_t readerSlot_ = 0;
  bool readerLocked_ = false;
  // The slot kept between reads (LeaveKeepingRead): since when no operation ran, when a
  // waiting writer was last looked for, and the fork generation it was taken in (a child
  // process does not inherit its parent's locks).
  bool readKept_ = false;
  std::chrono::steady_clock::time_point keptSince_;
  std::chrono::steady_clock::time_point writerLookedAt_;
  uint64_t keptGeneration_ = 0;
  bool updateLockHeld_ = false;   // for the current operation
  bool updateLockKept_ = false;   // by a transaction
  int depth_ = 0;                 // nested Enter calls
  bool writingOp_ = false;        // the outermost Enter was for writing
  uint64_t epoch_ = 1;
  std::map<uint32_t, const void*> numberOwners_;
  std::set<uint32_t> changeLocks_;
  // A prepared commit.
  bool prepared_ = false;
  std::vector<uint32_t> preparedRefs_;
  FileHeader preparedHeader_;
  FileHeader preparedOld_;
  uint64_t preparedStart_ = 0;
  uint8_t preparedPendingBytes_[kHeaderSize] = {};  // its pending header as written

  bool needsCheck_ = false;        // a commit failed after its pending header: look again
  // The last commit's pending header stays on disk (with its pending area) until the next
  // commit's first flush has made the in-place pages durable, or until Settle.
  bool unsettled_ = false;
  uint8_t unsettledBytes_[kHeaderSize] = {};  // the pending header as written at offset 0
  FileHeader unsettledFinal_;                 // the header of the state it leads to
  int unsettledPid_ = 0;                      // the process that installed its pages
  uint64_t unsettledAreaStart_ = 0;           // where the last commit's own area starts
  // Read-only opener: the header naming the unfinished commit its view shows.
  bool viewing_ = false;
  uint8_t viewBytes_[kHeaderSize] = {};
  int denyingAll_ = 0;

 public:
  // Registers an opener of this program (an open instance) or lets it go, for the sharing
  // rules between the instances of one program.
  void NoteOpener(OpenRequest request, int delta);
};

}  // namespace mivo::wmk
