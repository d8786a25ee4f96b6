// The WMK driver's entry, its instance factory, the dispatch of the 70 operations, the
// pre-check of corrupt files, the frame every operation on an open file runs in, and the
// trace hook.
#include "runtime/files/wmk/wmk_driver.h"
#include "runtime/files/wmk/trace_hook.h"

#include <atomic>
#include <thread>

#include "runtime/core/error_state.h"
#include "runtime/files/driver_registry.h"
#include "runtime/files/os_error.h"
#include "runtime/files/wmk/driver_instance.h"
#include "runtime/platform/profile.h"

namespace mivo::wmk {

using files::ArgBlock;
using files::OpCode;

namespace {

// The program-wide hook, read on every Tracing and Trace call; it is atomic so it can be swapped
// while other threads trace. While it is null, no instance traces, whatever its own settings say.
std::atomic<TraceHook> g_traceHook{nullptr};

// The declaration limits that Build checks before an instance is handed out: record size, key
// count and memo count.
constexpr uint32_t kMaxDeclaredRecord = 15000;
constexpr size_t kMaxKeyCount = 240;
constexpr size_t kMaxMemoCount = 255;

class WmkDriver final : public files::FileDriver {
 public:
  int CreateInstance(files::FileDescriptor& file,
                     std::unique_ptr<files::DriverInstance>* instance) override {
    // The instance is handed over only when Build succeeds; on an error it is destroyed here and
    // *instance is left untouched.
    auto made = std::make_unique<WmkInstance>(file);
    int error = made->Build();
    if (error != 0) return error;
    *instance = std::move(made);
    return 0;
  }
};

WmkDriver& TheDriver() {
  static WmkDriver driver;
  return driver;
}

// Installed as soon as the driver is linked into a program.
const bool g_installed = (InstallWmkDriver(), true);

// A corrupt file's error: the check number, its text, and the caption of the message box
// that shows it.
constexpr const char* kCorruptionTitle = "Wendmark File Driver Error";

void ReportCorruption(Check check, ArgBlock& args) {
  // The check number goes into driverError and into the text, so check 7 gives "Possible data
  // corruption in file 7"; callers then return FileSystemError, whose trace line shows this text.
  args.driverError = int(check);
  args.driverErrorText = "Possible data corruption in file " + std::to_string(int(check));
  args.driverErrorTitle = kCorruptionTitle;
}

}  // namespace

int32_t WmkEntry(OpCode op, files::FileDescriptor* file, ArgBlock* args) {
  // Every operation runs through the shared RunOperation with this driver's descriptor.
  return files::RunOperation(files::WmkDriverDescriptor(), op, file, args);
}

void InstallWmkDriver() {
  (void)g_installed;
  files::InstallDriver("WENDMARK", &WmkEntry, &TheDriver());
  // Traced files write their lines through the trace log unless a program installed a hook
  // of its own.
  TraceHook none = nullptr;
  // Replaces only a null hook, so a hook that a program set earlier with SetTraceHook stays in
  // place, and installing again changes nothing.
  g_traceHook.compare_exchange_strong(none, &trace::WriteTraceEvent);
}

// Overwrites unconditionally; storing null turns tracing off for every instance, because Tracing
// also checks the hook.
void SetTraceHook(TraceHook hook) { g_traceHook.store(hook); }

// --- Instance ----------------------------------------------------------------------------------

WmkInstance::~WmkInstance() {
  // An instance destroyed while still open closes its file first.
  if (open_) Close();
}

int WmkInstance::Build() {
  // Checked before anything is built, so an oversized declaration fails without a definition being
  // made.
  if (file_.recordSize > kMaxDeclaredRecord || file_.keyCount > kMaxKeyCount ||
      file_.memoCount > kMaxMemoCount) {
    return errors::InvalidRecordDeclaration;
  }
  try {
    // Running out of memory while building the definition becomes an error code instead of an
    // exception leaving CreateInstance.
    definition_ = DeclaredDefinition();
  } catch (const std::bad_alloc&) {
    return errors::InsufficientMemory;
  }
  tables_ = CharacterTables::Default((file_.attributes & files::FileAttr::Oem) != 0);
  // The trace switches are read once for each instance, when it is built.
  trace_ = TraceSettings::ForFile(file_);
  return 0;
}

void WmkInstance::MarkCorrupt(Check check) {
  corrupt_ = check;
  // The shared physical file keeps the first check it was given; later checks change only this
  // instance's corrupt_. Other instances on the same file pick that first check up in PreCheck.
  if (physical_ && physical_->corruption == Check::None) physical_->corruption = check;
}

int WmkInstance::PreCheck(OpCode op, ArgBlock& args) {
  // CLOSE and NAME pass even on a corrupt file, so that such a file can still be closed.
  if (op == OpCode::CLOSE || op == OpCode::NAME) return 0;
  Check check = corrupt_;
  // Corruption found through another instance of the same physical file is seen only while this
  // instance is open. It is then copied into corrupt_ so that this instance keeps reporting it.
  if (check == Check::None && physical_ && open_) check = physical_->corruption;
  if (check == Check::None) return 0;
  corrupt_ = check;
  ReportCorruption(check, args);
  return errors::FileSystemError;
}

// The caller chooses the error for NotFound; GetByPointer callers pass RecordNotFound, for
// example.
int WmkInstance::StatusError(const Status& st, ArgBlock& args, int notFound) {
  switch (st.kind) {
    case Status::Kind::Ok: return 0;
    case Status::Kind::NotFound: return notFound;
    case Status::Kind::Duplicate: return errors::DuplicateKey;
    case Status::Kind::TooLarge: return errors::InvalidRecordDeclaration;
    case Status::Kind::InvalidFile: return errors::InvalidDataFile;
    case Status::Kind::Io: return files::OsErrorCode(st.osError);
    case Status::Kind::Corrupt:
      MarkCorrupt(st.check);
      ReportCorruption(st.check, args);
      return errors::FileSystemError;
  }
  return errors::UnknownError;
}

int WmkInstance::Operate(ArgBlock& args, bool writing, const std::function<int()>& body) {
  if (!open_) return errors::FileNotOpen;
  if (writing && !mayWrite_) return errors::AccessDenied;
  std::unique_lock<std::recursive_mutex> guard(physical_->Mutex());
  // Another thread's transaction or stream keeps this file's changes in memory: a writer waits
  // for its end as for another station's update lock.
  if (writing && physical_->KeptByAnotherThread() &&
      !physical_->AwaitOtherThreads(guard, CurrentLockWaits().updateMs)) {
    return errors::AccessDenied;
  }
  int lockError = 0;
  // Leave is called after Enter even when Enter fails, and a lock error takes precedence over the
  // status's own error.
  Status st = physical_->Enter(writing, &lockError);
  if (!st.ok()) {
    physical_->Leave();
    return lockError != 0 ? lockError : StatusError(st, args);
  }
  int error = body();
  if (writing) {
    // During a LOGOUT transaction or a stream, changes stay in memory: nothing is committed or
    // rolled back here and the change locks are kept until the transaction or stream settles them.
    const bool keep = physical_->enlisted > 0 || physical_->streaming > 0;
    Pager& pages = physical_->Pages();
    // NoReport counts as success here, so the changes it made are committed.
    if (error != errors::NoError && error != errors::NoReport) {
      if (!keep) pages.Rollback();
    } else if (!keep && pages.HasChanges()) {
      st = physical_->Commit(&lockError);
      if (!st.ok()) {
        pages.Rollback();
        error = lockError != 0 ? lockError : StatusError(st, args);
      }
    }
    if (!keep) physical_->ReleaseChangeLocks();
    physical_->Leave();
  } else {
    physical_->LeaveKeepingRead();
  }
  return error;
}

int WmkInstance::Run(OpCode op, ArgBlock& args) {
  // Recorded before dispatch, even for codes that then fail.
  lastOp_ = op;
  switch (op) {
    // This first switch handles the codes that also work on a closed file; every code after it
    // requires an open file.
    case OpCode::OPEN:
    case OpCode::SHARE: return Open(args);
    case OpCode::CREATE: return CreateFile(args);
    case OpCode::CLOSE: return Close();
    case OpCode::NAME: return NameOp(args);
    case OpCode::SEND: return Send(args);
    case OpCode::COPY: return CopyFile(args);
    case OpCode::RENAME: return RenameFile(args);
    case OpCode::REMOVE: return RemoveFile(args);
    case OpCode::CLEAR:
      file_.ClearRecord();
      return 0;
    case OpCode::GET_PROPERTY:
    case OpCode::SET_PROPERTY:
    case OpCode::GETPROPERTYkey:
    case OpCode::SETPROPERTYkey: return Property(op, args);
    case OpCode::BLOB_SIZE:
    case OpCode::BLOB_YIELD:
    case OpCode::BLOB_TAKE:
    case OpCode::BLOB_GET_PROP:
    case OpCode::BLOB_SET_PROP: return Blob(op, args);
    case OpCode::QUERY_VIEW: return 0;
    default: break;
  }
  if (!open_) return errors::FileNotOpen;
  switch (op) {
    case OpCode::SETfile:
    case OpCode::SETfilekey:
    case OpCode::SETfileptr:
    case OpCode::SETkey:
    case OpCode::SETkeykey:
    case OpCode::SETkeyptr:
    case OpCode::SETkeykeyptr: return SetOp(op, args);
    case OpCode::NEXT: return Operate(args, false, [&] { return Step(true, args); });
    case OpCode::PREVIOUS: return Operate(args, false, [&] { return Step(false, args); });
    case OpCode::SKIP: return Operate(args, false, [&] { return Skip(args); });
    case OpCode::GETfilekey: return Operate(args, false, [&] { return GetByKey(args); });
    case OpCode::GETfileptr:
    case OpCode::GETfileptrlen:
    case OpCode::GETkeyptr:
      return Operate(args, false, [&] {
        // A pointer below 1 fails at once as not found, without reading.
        if (args.pointer < 1) return int(errors::RecordNotFound);
        int error = GetByPointer(uint32_t(args.pointer), args, errors::RecordNotFound);
        // After a successful GETkeyptr the instance switches to key order on that key and takes
        // the fetched record, by its key value and record number, as its position.
        if (error == 0 && op == OpCode::GETkeyptr) {
          order_ = Order::Key;
          orderKey_ = args.keyNumber;
          position_ = EntryKey(orderKey_, KeyValue(orderKey_, file_.record), current_);
          start_ = Start::Current;
        }
        return error;
      });
    case OpCode::REGETfile:
    case OpCode::REGETkey: return Operate(args, false, [&] { return Reget(op, args); });
    case OpCode::RESETfile:
    case OpCode::RESETkey: return Reset(op, args);
    case OpCode::POSITIONfile:
    case OpCode::POSITIONkey: return PositionOp(op, args);
    case OpCode::POINTERfile:
    case OpCode::POINTERkey:
      // Answers from current_ alone, without touching the file, and truncates it to 32 bits.
      args.value = int32_t(current_);
      return 0;
    case OpCode::BOF: return Operate(args, false, [&] { return AtEdge(false, args); });
    case OpCode::EOF_: return Operate(args, false, [&] { return AtEdge(true, args); });
    case OpCode::RECORDSfile:
    case OpCode::RECORDSkey: return Operate(args, false, [&] { return Records(op, args); });
    case OpCode::DUPLICATE:
    case OpCode::DUPLICATEkey: return Operate(args, false, [&] { return Duplicate(op, args); });
    case OpCode::ADD:
    case OpCode::ADDfilelen: return Operate(args, true, [&] { return Add(args, true); });
    case OpCode::APPEND:
    case OpCode::APPENDlen: return Operate(args, true, [&] { return Add(args, false); });
    case OpCode::PUT: return Operate(args, true, [&] { return Put(args, current_); });
    case OpCode::PUTfileptr:
    case OpCode::PUTfileptrlen:
      // A pointer below 1 is passed to Put as record 0.
      return Operate(args, true, [&] { return Put(args, args.pointer < 1 ? 0 : uint32_t(args.pointer)); });
    case OpCode::DELETE: return Operate(args, true, [&] { return Delete(args); });
    case OpCode::HOLDfile: return Hold(args, false);
    case OpCode::HOLDfilesec: return Hold(args, true);
    case OpCode::RELEASE: return Release();
    case OpCode::WATCH:
      watchNext_ = true;
      return 0;
    case OpCode::LOCKfile: return LockTable(args, false);
    case OpCode::LOCKfilesec: return LockTable(args, true);
    case OpCode::UNLOCK: return UnlockTable();
    case OpCode::LOGOUT: return Logout(args);
    case OpCode::COMMIT: return CommitOp(args);
    case OpCode::ROLLBACK: return RollbackOp(args);
    case OpCode::BUILDfile:
    case OpCode::BUILDkey:
    case OpCode::BUILDdyn:
    case OpCode::BUILDdynfilter: return BuildKeys(op, args);
    case OpCode::EMPTY: return Empty(args);
    case OpCode::PACK: return Pack(args);
    case OpCode::FLUSH: return FlushOp(args);
    case OpCode::STREAM: return StreamOp(args);
    case OpCode::NOMEMO:
      noMemo_ = true;
      return 0;
    case OpCode::BYTES: return BytesOp(args);
    default: return errors::UnsupportedFunction;
  }
}

// Both the instance's own switch and a program-wide hook are needed for tracing.
bool WmkInstance::Tracing() const { return trace_.on && g_traceHook.load() != nullptr; }

void WmkInstance::Trace(OpCode op, const ArgBlock& args, int error,
                        std::chrono::steady_clock::duration elapsed) {
  TraceHook hook = g_traceHook.load();
  if (hook == nullptr) return;
  TraceEvent event{op};
  event.file = &file_;
  event.key = args.key;
  event.keyNumber = args.keyNumber;
  // The current record after the operation, truncated to 32 bits.
  event.number = int32_t(current_);
  event.error = error;
  event.driverErrorText = args.driverErrorText;
  event.elapsed = elapsed;
  event.settings = &trace_;
  // True only for this instance's first traced event; the hook uses it as withDeclaration, so each
  // instance's declaration precedes its first line even when several instances share one file.
  event.firstLine = !traced_;
  traced_ = true;
  std::string keyImage;
  // Images are captured only for a detailed trace, and only for the codes whose detailed trace
  // dumps a record or a key value.
  if (trace_.details) {
    switch (op) {
      case OpCode::ADD: case OpCode::ADDfilelen: case OpCode::APPEND: case OpCode::APPENDlen:
      case OpCode::DELETE: case OpCode::GETfilekey: case OpCode::GETfileptr:
      case OpCode::GETfileptrlen: case OpCode::GETkeyptr: case OpCode::NEXT:
      case OpCode::PREVIOUS: case OpCode::PUT: case OpCode::PUTfileptr:
      case OpCode::PUTfileptrlen: case OpCode::REGETfile: case OpCode::REGETkey:
        event.recordImage = std::string_view(reinterpret_cast<const char*>(file_.record),
                                             file_.recordSize);
        break;
      case OpCode::SETkeykey: case OpCode::SETkeykeyptr:
        // A key number out of range leaves keyImage empty, and the dump then takes the key fields
        // from the record buffer.
        if (args.keyNumber > 0 && args.keyNumber <= int(definition_.keys.size())) {
          keyImage = KeyValue(args.keyNumber, file_.record);
          // event.keyImage views the local string, which lives only until this function returns,
          // so the hook must not keep that view after it returns.
          event.keyImage = keyImage;
        }
        break;
      default: break;
    }
  }
  hook(event);
}

}  // namespace mivo::wmk
