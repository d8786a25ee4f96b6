// The running thread's transaction: its files, and LOGOUT, COMMIT and ROLLBACK over them.
#include "runtime/files/transaction.h"

#include "runtime/core/error_state.h"
#include "runtime/files/statements.h"

namespace mivo::files {

namespace {

// The running thread's transaction state. `files` holds the resolved thread copies in the order
// they were enlisted. `active` is set only after every listed file has accepted LOGOUT.
struct Transaction {
  bool active = false;
  std::vector<FileDescriptor*> files;
};

// Thread-local, so each thread has at most one transaction and never sees another thread's files.
thread_local Transaction t_transaction;

bool Failed() { return ERRORCODE() != errors::NoError; }

// Runs `op` on each file; returns the first failure's state (code 0 when all succeeded).
ErrorState RunOnEach(const std::vector<FileDescriptor*>& files, OpCode op, bool stopAtFailure) {
  // Starts with code NoError, so a run in which every call succeeds returns a state that Restore
  // turns into a cleared error.
  ErrorState first;
  for (FileDescriptor* file : files) {
    // Cleared before each call so that Failed() reflects this file alone, not an earlier one.
    ClearError();
    ArgBlock args;
    Call(*file, op, args);
    // Only the first failure is kept. With stopAtFailure false, later files still get the
    // operation and their errors are dropped.
    if (Failed() && first.code == errors::NoError) {
      first = CurrentErrorState();
      if (stopAtFailure) break;
    }
  }
  return first;
}

void Restore(const ErrorState& state) {
  if (state.code == errors::NoError) {
    ClearError();
  } else {
    CurrentErrorState() = state;
  }
}

}  // namespace

void Logout(int32_t seconds, const std::vector<FileDescriptor*>& files) {
  if (t_transaction.active) {
    PostError(errors::LogoutAlreadyActive);
    return;
  }
  std::vector<FileDescriptor*> enlisted;
  for (FileDescriptor* file : files) {
    if (file == nullptr) continue;
    // The thread's copy is what gets enlisted, so COMMIT and ROLLBACK later reach the same
    // instance that took LOGOUT.
    FileDescriptor& current = file->Current();
    ClearError();
    ArgBlock args;
    args.seconds = seconds;
    Call(current, OpCode::LOGOUT, args);
    if (Failed()) {
      const ErrorState refusal = CurrentErrorState();
      // Errors from rolling back the already enlisted files are discarded. The refusal is then
      // reposted so the caller sees why LOGOUT failed.
      RunOnEach(enlisted, OpCode::ROLLBACK, false);
      Restore(refusal);
      return;
    }
    enlisted.push_back(&current);
  }
  t_transaction.active = true;
  t_transaction.files = std::move(enlisted);
  ClearError();
}

void Logout(int32_t seconds, std::initializer_list<FileDescriptor*> files) {
  Logout(seconds, std::vector<FileDescriptor*>(files));
}

void Commit() {
  if (!t_transaction.active) {
    PostError(errors::LogoutNotActive);
    return;
  }
  // On failure the transaction and its file list stay as they are, so a later Rollback still
  // reaches every enlisted file.
  const ErrorState failure = RunOnEach(t_transaction.files, OpCode::COMMIT, true);
  if (failure.code == errors::NoError) {
    t_transaction = Transaction{};
  }
  Restore(failure);
}

void Rollback() {
  if (!t_transaction.active) {
    PostError(errors::LogoutNotActive);
    return;
  }
  // The state is reset before the rollbacks run, so the transaction ends even when a rollback
  // fails.
  const std::vector<FileDescriptor*> files = std::move(t_transaction.files);
  t_transaction = Transaction{};
  Restore(RunOnEach(files, OpCode::ROLLBACK, false));
}

bool InTransaction() { return t_transaction.active; }

const std::vector<FileDescriptor*>& TransactionFiles() { return t_transaction.files; }

}  // namespace mivo::files
