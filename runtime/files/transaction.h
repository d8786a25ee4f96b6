// Transactions: LOGOUT enlists files, COMMIT and ROLLBACK end the transaction on each of them.
// The files of the running thread's transaction are kept per thread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace mivo::files {

class FileDescriptor;

// Starts a transaction over `files` (each gets LOGOUT with `seconds`). Fails with 56 "LOGOUT
// Already Active" while one is active; when a file refuses, the files enlisted before it are
// rolled back and no transaction is active, the refusal staying posted.
void Logout(int32_t seconds, std::initializer_list<FileDescriptor*> files);
void Logout(int32_t seconds, const std::vector<FileDescriptor*>& files);
// Commits each file of the transaction in turn; 91 "LOGOUT Not Active" without one. A file that
// fails stops the commit with its error posted and leaves the transaction active, so that
// ROLLBACK can still undo it.
void Commit();
// Rolls back each file of the transaction and ends it; 91 without one. The first failure stays
// posted.
void Rollback();

// True while the running thread has a transaction, and its files (thread copies resolved).
bool InTransaction();
const std::vector<FileDescriptor*>& TransactionFiles();

}  // namespace mivo::files
