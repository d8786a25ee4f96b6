// The common path of one operation through a driver, the same for every driver: instance
// creation and discarding, key decoding, pre-check, run, trace, post-step, error posting.
#include <chrono>

#include "runtime/core/error_state.h"
#include "runtime/files/driver.h"

namespace mivo::files {

// --- DriverInstance and FileDriver defaults -------------------------------------------------

DriverInstance::~DriverInstance() = default;
int DriverInstance::PreCheck(OpCode, ArgBlock&) { return 0; }
bool DriverInstance::Tracing() const { return false; }
void DriverInstance::Trace(OpCode, const ArgBlock&, int, std::chrono::steady_clock::duration) {}
int DriverInstance::PostStep(OpCode, ArgBlock&, int) { return 0; }
FileDriver::~FileDriver() = default;

namespace {

bool IsReportable(int error) { return error != errors::NoError && error != errors::NoReport; }

void Post(FileDescriptor& file, int error, const ArgBlock& args) {
  if (args.driverError != 0 || !args.driverErrorText.empty()) {
    PostDriverError(error, &file, file.ErrorFileName(), args.driverError, args.driverErrorText,
                    args.driverErrorTitle);
  } else {
    PostFileError(error, &file, file.ErrorFileName());
  }
}

// The result an operation gives when it failed before or in its run.
int32_t FailedResult(OpCode op) { return op == OpCode::BOF || op == OpCode::EOF_ ? 1 : 0; }

bool OpensFile(OpCode op) { return op == OpCode::OPEN || op == OpCode::SHARE; }

}  // namespace

int32_t RunOperation(const DriverDescriptor& driver, OpCode op, FileDescriptor* declaredFile,
                     ArgBlock* callerArgs) {
  // 1. QUERY_VIEW is answered at once, without any other effect.
  if (op == OpCode::QUERY_VIEW) return 0;

  ArgBlock localArgs;
  ArgBlock& args = callerArgs != nullptr ? *callerArgs : localArgs;
  args.value = 0;
  args.resultText.clear();
  args.driverError = 0;
  args.driverErrorText.clear();
  args.driverErrorTitle.clear();
  args.keyNumber = 0;
  if (declaredFile == nullptr) return FailedResult(op);
  FileDescriptor& file = declaredFile->Current();

  // An operation the driver does not list changes nothing but the error state.
  if (!driver.Supports(op)) {
    PostFileError(errors::UnsupportedFunction, &file, file.ErrorFileName());
    return FailedResult(op);
  }

  // 2. A thread's new copy of a THREAD file starts without an instance.
  if ((file.runtimeFlags & RuntimeFlag::NewThreadCopy) != 0) {
    file.instance.reset();
    file.runtimeFlags &= ~RuntimeFlag::NewThreadCopy;
  }

  // 3. Operations that work from the declaration start from it afresh unless the file is open.
  if (WorksFromDeclaration(op) && op != OpCode::CLOSE && file.instance &&
      !file.instance->IsOpen()) {
    file.instance.reset();
  }

  // 4. Create the instance from the declaration.
  if (!file.instance) {
    std::unique_ptr<DriverInstance> made;
    int error = driver.driver != nullptr ? driver.driver->CreateInstance(file, &made)
                                         : errors::UnsupportedFunction;
    if (error == errors::NoReport) error = errors::NoError;
    if (error == errors::NoError && !made) error = errors::UnknownError;
    if (error != errors::NoError) {
      made.reset();  // marked to be discarded: nothing of it stays
      Post(file, error, args);
      return FailedResult(op);
    }
    file.instance = std::move(made);
  }
  DriverInstance& instance = *file.instance;
  // CLOSE ends with the instance discarded, whether it was open or not.
  if (op == OpCode::CLOSE) instance.MarkForDiscard();

  int error = errors::NoError;
  bool run = true;

  // 5. Key-first operations: the key must be one of this file's.
  if (TakesKeyFirst(op)) {
    KeyDescriptor* key = args.key;
    if (key == nullptr || key->owner != &file.Declared() || key->number < 1 ||
        key->number > file.keyCount) {
      error = 78;  // "Invalid Number Of Parameters "
      run = false;
    } else {
      args.keyNumber = key->number;
    }
  }
  // A record with a type the driver does not accept cannot be opened or created.
  if (run && (OpensFile(op) || op == OpCode::CREATE)) {
    error = driver.CheckFieldTypes(file);
    run = error == errors::NoError;
  }

  const auto started = std::chrono::steady_clock::now();

  // 6. The driver's pre-check, unless the file skips it.
  if (run && (file.runtimeFlags & RuntimeFlag::SkipPreCheck) == 0) {
    const int refused = instance.PreCheck(op, args);
    if (IsReportable(refused)) {
      error = refused;
      run = false;
    }
  }

  // 7. Run.
  if (run) error = instance.Run(op, args);

  // 8. Trace.
  if (instance.Tracing()) {
    instance.Trace(op, args, error, std::chrono::steady_clock::now() - started);
  }

  // 9. Post-step: its error counts only when the operation reported none.
  const int postError = instance.PostStep(op, args, error);
  if (error == errors::NoError) error = postError;

  // 10. Text results stay in args.resultText for the caller; other operations give none.
  if (!ReturnsText(op)) args.resultText.clear();

  // 11. Keep the error in the instance; discard it when marked. A failed OPEN or SHARE that
  // left the file closed discards its instance; one that found the file already open keeps it.
  instance.lastError_ = error == errors::NoReport ? errors::NoError : error;
  if (OpensFile(op) && IsReportable(error) && !instance.IsOpen()) instance.MarkForDiscard();
  if (file.instance && file.instance->MarkedForDiscard()) file.instance.reset();

  // 12. Post the outcome: an error with this file, success clears the state, -1 leaves it.
  if (IsReportable(error)) {
    Post(file, error, args);
    return FailedResult(op);
  }
  if (error == errors::NoError) ClearError();
  return args.value;
}

}  // namespace mivo::files
