// Transactions: LOGOUT (the update lock kept until the end), ROLLBACK, and COMMIT of one file
// or of several files at once through the transaction control file and the markers.
#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "runtime/core/error_state.h"
#include "runtime/files/transaction.h"
#include "runtime/files/wmk/driver_instance.h"
#include "runtime/files/wmk/record_kinds.h"
#include "runtime/files/wmk/recovery.h"

namespace mivo::wmk {

using files::ArgBlock;

namespace {
std::mutex g_controlMutex;

// Whether the control file still lists a transaction, read after its header is refreshed
// (which recovers a commit of the control file left unfinished).
enum class Listing { Listed, Gone, Unknown };
Listing ControlLists(PhysicalFile& control, uint32_t transaction) {
  int lockError = 0;
  Status st = control.Enter(false, &lockError);
  Listing listing = Listing::Unknown;
  if (st.ok()) {
    RecordTree tree(&control.Pages());
    TreeCursor found;
    st = tree.Get(BigEndian32(transaction), &found);
    if (st.ok()) listing = Listing::Listed;
    else if (st.kind == Status::Kind::NotFound) listing = Listing::Gone;
  }
  control.Leave();
  return listing;
}

// After a multi-file commit was given up: lets the file settle any pending pages left on disk
// (the next operation's header refresh runs recovery, which drops them while the transaction
// is listed), then checks that the header on disk names no pending pages. True when the file
// is surely in its state before the transaction.
bool SettledWithoutPending(PhysicalFile& file) {
  int lockError = 0;
  Status st = file.Enter(true, &lockError);
  bool settled = false;
  if (st.ok()) {
    uint8_t bytes[kHeaderSize];
    FileHeader header;
    st = file.Pages().ReadBlocks(0, bytes, kHeaderSize);
    if (st.ok()) st = FileHeader::Read(bytes, &header);
    settled = st.ok() && header.committedLength == header.currentLength;
  }
  file.Leave();
  return settled;
}
}  // namespace

std::string& ControlFileSetting() {
  static std::string name;
  return name;
}

std::string ControlFileName() {
  std::lock_guard<std::mutex> guard(g_controlMutex);
  return ControlFileSetting();
}

std::string SwapControlFileName(const std::string& name) {
  std::lock_guard<std::mutex> guard(g_controlMutex);
  std::string before = ControlFileSetting();
  ControlFileSetting() = name;
  return before;
}

int WmkInstance::Logout(ArgBlock& args) {
  if (inTransaction_) return errors::LogoutAlreadyActive;
  if (!mayWrite_) return errors::AccessDenied;
  std::unique_lock<std::recursive_mutex> guard(physical_->Mutex());
  const int waitMs = args.seconds > 0 ? args.seconds * 1000 : CurrentLockWaits().updateMs;
  if (physical_->KeptByAnotherThread() && !physical_->AwaitOtherThreads(guard, waitMs)) {
    return errors::AccessDenied;
  }
  int error = physical_->HoldUpdateLock(waitMs);
  if (error != 0) return error;
  // The transaction starts from the file as it is now.
  int lockError = 0;
  Status st = physical_->Enter(false, &lockError);
  physical_->Leave();
  if (!st.ok()) {
    if (physical_->enlisted == 0 && physical_->streaming == 0) physical_->DropUpdateLock();
    return lockError != 0 ? lockError : StatusError(st, args);
  }
  ++physical_->enlisted;
  physical_->transactionThread = std::this_thread::get_id();
  inTransaction_ = true;
  return 0;
}

void WmkInstance::EndTransaction() {
  if (!inTransaction_) return;
  inTransaction_ = false;
  if (--physical_->enlisted == 0) {
    physical_->transactionThread = std::thread::id();
    if (physical_->streaming == 0) physical_->DropUpdateLock();
  }
}

int WmkInstance::RollbackOp(ArgBlock&) {
  if (!inTransaction_) return errors::LogoutNotActive;
  std::lock_guard<std::recursive_mutex> guard(physical_->Mutex());
  physical_->Pages().Rollback();
  physical_->ReleaseChangeLocks();
  // The current record stays current, so that a PUT refused inside the transaction (a record
  // held elsewhere) can be tried again; a PUT or DELETE reads it again and finds it gone (33)
  // only when the transaction had added it.
  EndTransaction();
  return 0;
}

// COMMIT of a multi-file transaction (the first file's COMMIT carries it out for all of them;
// the others then find nothing left to write).
int CommitTransaction(WmkInstance& caller, ArgBlock& args) {
  // The changed physical files of this thread's transaction, in path order.
  std::vector<PhysicalFile*> files;
  for (files::FileDescriptor* descriptor : files::TransactionFiles()) {
    auto* instance = dynamic_cast<WmkInstance*>(descriptor->instance.get());
    if (instance == nullptr || !instance->InTransaction() || instance->Physical() == nullptr) continue;
    PhysicalFile* file = instance->Physical();
    if (!file->Pages().HasChanges()) continue;
    if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
  }
  if (caller.Physical()->Pages().HasChanges() &&
      std::find(files.begin(), files.end(), caller.Physical()) == files.end()) {
    files.push_back(caller.Physical());
  }
  std::sort(files.begin(), files.end(),
            [](PhysicalFile* a, PhysicalFile* b) { return a->Path() < b->Path(); });
  if (files.empty()) return 0;
  std::vector<std::unique_lock<std::recursive_mutex>> guards;
  for (PhysicalFile* file : files) guards.emplace_back(file->Mutex());
  // Whatever the outcome, a file left without changes in memory (committed, or rolled back)
  // lets its records' change locks go.
  struct ReleaseSettled {
    std::vector<PhysicalFile*>& files;
    ~ReleaseSettled() {
      for (PhysicalFile* file : files) {
        if (!file->Pages().HasChanges()) file->ReleaseChangeLocks();
      }
    }
  } releaseSettled{files};

  if (files.size() == 1) {
    int lockError = 0;
    Status st = files[0]->Enter(true, &lockError);
    if (st.ok()) st = files[0]->Commit(&lockError);
    files[0]->Leave();
    if (st.ok()) return 0;
    files[0]->Pages().Rollback();
    return lockError != 0 ? lockError : caller.StatusError(st, args);
  }

  // The control file and the name the markers carry.
  std::string setting = ControlFileName();
  std::string controlPath, markerName;
  if (setting.empty()) {
    const std::string& first = files[0]->Path();
    const std::string folder = first.substr(0, first.find_last_of('/'));
    bool oneFolder = std::all_of(files.begin(), files.end(), [&](PhysicalFile* f) {
      return f->Path().substr(0, f->Path().find_last_of('/')) == folder;
    });
    controlPath = ResolveControlFile("", first);
    markerName = oneFolder ? std::string("wendmark.TCF") : controlPath;
  } else {
    controlPath = setting;
    markerName = setting;
  }
  platform::FileSystem& fs = platform::CurrentFileSystem();
  if (!fs.Exists(controlPath)) {
    std::unique_ptr<platform::File> made;
    platform::IoError err = fs.Open(controlPath, platform::OpenMode::ReadWrite,
                                    platform::CreateMode::CreateNew, &made);
    if (err != 0 && err != 80) return errors::UnableToLogTransaction;
  }
  std::shared_ptr<PhysicalFile> control;
  Check corruption = Check::None;
  if (PhysicalFile::Acquire(controlPath, OpenRequest{true, 0}, {}, &control, &corruption) != 0) {
    return errors::UnableToLogTransaction;
  }
  std::lock_guard<std::recursive_mutex> controlGuard(control->Mutex());
  auto controlChange = [&](auto change) {
    int lockError = 0;
    Status st = control->Enter(true, &lockError);
    if (st.ok()) {
      RecordTree tree(&control->Pages());
      st = change(tree);
    }
    if (st.ok()) st = control->Commit(&lockError);
    if (!st.ok()) control->Pages().Rollback();
    control->Leave();
    return st;
  };

  // 2-3. A transaction number from the clock, listed in the control file.
  uint32_t transaction = uint32_t(std::chrono::system_clock::now().time_since_epoch() /
                                  std::chrono::milliseconds(1)) & 0x7FFFFFFF;
  Status st = controlChange([&](RecordTree& tree) {
    for (;;) {
      Status inserted = tree.Insert(BigEndian32(transaction), {});
      if (inserted.kind != Status::Kind::Duplicate) return inserted;
      ++transaction;
    }
  });
  if (!st.ok()) return errors::UnableToLogTransaction;

  // 4. Every file gets the marker; its changes become pending pages.
  size_t prepared = 0;
  size_t touched = 0;  // files whose pending pages may be on disk (prepared or failed on the way)
  int error = 0;
  for (PhysicalFile* file : files) {
    ++touched;
    int lockError = 0;
    st = file->Enter(true, &lockError);
    if (st.ok()) {
      RecordTree tree(&file->Pages());
      st = tree.Replace(TransactionMarkerKey(), TransactionMarkerData(transaction, markerName));
      if (st.kind == Status::Kind::NotFound) {
        st = tree.Insert(TransactionMarkerKey(), TransactionMarkerData(transaction, markerName));
      }
    }
    if (st.ok()) st = file->Prepare(&lockError);
    if (!st.ok()) {
      // Its pending header may have reached the disk all the same: the number stays listed
      // until the file is seen back in its old state (below).
      error = lockError != 0 ? lockError : caller.StatusError(st, args);
      file->Pages().Rollback();
      file->Leave();
      break;
    }
    ++prepared;
  }
  // 5. The end of the transaction: its number leaves the control file.
  if (error == 0) {
    st = controlChange([&](RecordTree& tree) { return tree.Erase(BigEndian32(transaction)); });
    if (!st.ok()) {
      // The removal may have landed before its commit failed: the control file decides.
      switch (ControlLists(*control, transaction)) {
        case Listing::Gone:
          st = Status::Ok();  // the transaction has ended: every file installs it
          break;
        case Listing::Listed:
        case Listing::Unknown:
          error = errors::UnableToLogTransaction;
          break;
      }
    }
  }
  if (error != 0) {
    // Back to the state before the transaction. Its number leaves the control file only when
    // every file is seen without pending pages; otherwise it stays listed, and whoever opens
    // a file still holding them (recovery) drops them.
    bool allBack = true;
    for (size_t i = 0; i < prepared; ++i) {
      files[i]->Unprepare();
      files[i]->Leave();
    }
    for (size_t i = 0; i < touched; ++i) {
      if (!SettledWithoutPending(*files[i])) allBack = false;
    }
    if (allBack) controlChange([&](RecordTree& tree) { return tree.Erase(BigEndian32(transaction)); });
    return error;
  }
  // 6. Install, then take the marker out again.
  for (PhysicalFile* file : files) {
    st = file->Install();
    if (st.ok()) {
      RecordTree tree(&file->Pages());
      st = tree.Erase(TransactionMarkerKey());
      int lockError = 0;
      if (st.ok()) st = file->Commit(&lockError);
      if (!st.ok()) file->Pages().Rollback();
    }
    if (!st.ok() && error == 0) error = caller.StatusError(st, args);
    file->Leave();
  }
  return error;
}

int WmkInstance::CommitOp(ArgBlock& args) {
  if (!inTransaction_) return errors::LogoutNotActive;
  int error = CommitTransaction(*this, args);
  if (error == 0) EndTransaction();
  std::lock_guard<std::recursive_mutex> guard(physical_->Mutex());
  if (!physical_->Pages().HasChanges()) physical_->ReleaseChangeLocks();
  return error;
}

}  // namespace mivo::wmk
