// The PEOPLE file sets and the commit steps of the stress workloads.
#include "tests/runtime/files/wmk/stress_workload.h"

#include "runtime/core/error_state.h"
#include "runtime/files/statements.h"
#include "runtime/files/transaction.h"
#include "tests/runtime/files/wmk/driver_test_files.h"

namespace mivo::wmk::stress {

using namespace mivo::files;
using testing::SetPerson;

namespace {

// Read and write while denying other opens nothing. FillPeople and every step except ExclusiveStep
// open with this mode, so a run can hold several shared opens of the same file.
constexpr int32_t kWriteShared = AccessMode::ReadWrite | AccessMode::DenyNone;

// Every id divisible by 30 gets the shared name "Same Name", so several base records carry one
// name. For example, ids 30 and 60 both get "Same Name", while id 20 gets "Person 20".
std::string BaseName(int32_t id) { return id % 30 == 0 ? "Same Name" : "Person " + std::to_string(id); }

// Ids of the records a slot may change: three base records of its own, one new id.
int32_t ChangedId(int slot) { return 10 * (3 * slot + 1); }
// Each slot s owns three consecutive base ids: 10 * (3s+1), 10 * (3s+2) and 10 * (3s+3). Slot 0
// owns 10, 20 and 30; slot 1 owns 40, 50 and 60. No two slots share an id, but the base must hold
// at least 3 * (s+1) records.
int32_t DeletedId(int slot) { return 10 * (3 * slot + 2); }
// 10 * (3s+3) is 30 * (s+1), a multiple of 30, so this record's base name is already "Same Name".
// The rename in SlotWork therefore keeps the name and blanks the memo.
int32_t RenamedId(int slot) { return 10 * (3 * slot + 3); }
// Stays clear of the base ids 10 .. 10 * size only while the base holds fewer than 10000 records.
int32_t AddedId(int slot) { return 100000 + slot; }
// The records of a bulk transaction: the i-th it adds and the i-th base record it deletes.
int32_t BulkAddedId(int slot, int i) { return 1000000 + 100000 * slot + i; }
// Counts down from the top of slot s's range. With size 5000: slot 0, i 0 gives 50000; slot 1, i 0
// gives 40000; slot 1, i 3 gives 39970. Ranges of different slots stay apart while count / 4 stays
// under 1000.
int32_t BulkDeletedId(int size, int slot, int i) { return 10 * (size - 1000 * slot - i); }

// Keeps the first error of a run of statements.
struct FirstError {
  // Stays 0 until the first statement that posts an error.
  int code = 0;
  std::string where;
  // Must be called right after each statement, because it reads ERRORCODE() as that statement left
  // it. Only the first nonzero code and its label are kept; later errors never overwrite them.
  void Note(const char* what) {
    if (code == 0 && ERRORCODE() != 0) {
      code = ERRORCODE();
      where = what;
    }
  }
};

// Places the id in the record buffer (with an empty name) and GETs through the file's first key.
// Returns true only when the GET posted no error; a failed GET is also noted in `error`.
bool Fetch(FileDescriptor& f, int32_t id, FirstError& error) {
  SetPerson(f, id, "");
  Get(f, f.Key(1));
  error.Note("get");
  return ERRORCODE() == 0;
}

// Does nothing past the failed GET when the record is missing. Otherwise it replaces field 2 and
// the first memo, then PUTs the record that GET made current.
void Change(FileDescriptor& f, int32_t id, const std::string& name, const std::string& memo, FirstError& error) {
  if (!Fetch(f, id, error)) return;
  FieldFromText(f.Field(2), name);
  auto& buffer = f.MemoBuffer(1);
  // Blanks the whole memo buffer first, so a shorter memo leaves no tail of the old one. An empty
  // memo leaves only blanks, and a memo longer than the buffer is cut at the buffer's size.
  std::fill(buffer.begin(), buffer.end(), uint8_t(' '));
  for (size_t i = 0; i < memo.size() && i < buffer.size(); ++i) buffer[i] = uint8_t(memo[i]);
  Put(f);
  error.Note("put");
}

// DELETE acts on the record the GET just fetched, so it runs only when Fetch succeeded.
void Remove(FileDescriptor& f, int32_t id, FirstError& error) {
  if (!Fetch(f, id, error)) return;
  Delete(f);
  error.Note("delete");
}

// The memo letter comes from the id. For example, id 100003 gives 100003 % 26 = 7, so `memoBytes`
// copies of 'H'.
void AddNew(FileDescriptor& f, int32_t id, int memoBytes, FirstError& error) {
  SetPerson(f, id, "Added " + std::to_string(id), std::string(size_t(memoBytes), char('A' + id % 26)));
  Add(f);
  error.Note("add");
}

// The ADD, PUT, DELETE and rename of one slot on one file (inside a transaction).
void SlotWork(FileDescriptor& f, int slot, FirstError& error) {
  // The four statements always run in this order, even after an error. Later statements may then
  // post errors of their own, but FirstError keeps only the first.
  AddNew(f, AddedId(slot), 400, error);
  Change(f, ChangedId(slot), "Moved " + std::to_string(slot), std::string(250, 'q'), error);
  Remove(f, DeletedId(slot), error);
  Change(f, RenamedId(slot), "Same Name", "", error);
}

// Keeps opening the remaining files after a failed open. Returns the first error noted so far,
// including one already in `error` before the call.
int OpenAll(PeopleFiles& files, const std::vector<size_t>& which, FirstError& error) {
  for (size_t i : which) {
    Open(files.File(i), kWriteShared);
    error.Note("open");
  }
  return error.code;
}

// Closes every listed file, whether or not its open succeeded.
void CloseAll(PeopleFiles& files, const std::vector<size_t>& which) {
  for (size_t i : which) Close(files.File(i));
}

}  // namespace

// Each path lives in its own heap string because the declaration keeps that string's address.
// Growing paths_ moves only the pointers, never the strings.
PeopleFiles::PeopleFiles(std::string folder, const std::vector<std::string>& names)
    : folder_(std::move(folder)), names_(names) {
  for (const std::string& name : names_) {
    paths_.push_back(std::make_unique<std::string>(folder_ + "/" + name));
    files_.push_back(std::unique_ptr<FileDescriptor>(new FileDescriptor(testing::DeclarePeople(paths_.back().get()))));
  }
}

PeopleFiles::~PeopleFiles() = default;

void PeopleFiles::MoveTo(const std::string& folder) {
  folder_ = folder;
  // Writes through the stored pointers, so each declaration sees the new folder without being
  // declared again.
  for (size_t i = 0; i < names_.size(); ++i) *paths_[i] = folder_ + "/" + names_[i];
}

// For each file, in order: a "== name" line, then that file's walk lines.
FilesState PeopleFiles::State(int32_t mode, bool forwardOnly) {
  FilesState state;
  for (size_t i = 0; i < files_.size(); ++i) {
    state.push_back("== " + names_[i]);
    const TableWalk walk = WalkPeople(*files_[i], mode, forwardOnly);
    const auto lines = walk.State();
    state.insert(state.end(), lines.begin(), lines.end());
  }
  return state;
}

// rfind(x, 0) == 0 means "starts with". Any line starting with "PROBLEM" or "open error" makes the
// state unclean.
bool PeopleFiles::Clean(const FilesState& state) {
  for (const std::string& line : state) {
    if (line.rfind("PROBLEM", 0) == 0 || line.rfind("open error", 0) == 0) return false;
  }
  return true;
}

namespace {
// Only every third record gets a memo. For example, n = 3 gives `memoBytes` copies of 'd' ('a' +
// 3); n = 1 and n = 2 give "".
std::string FilledMemo(int n, int memoBytes) {
  return n % 3 == 0 ? std::string(size_t(memoBytes), char('a' + n % 26)) : "";
}
}  // namespace

// Builds each expected record in the file's own record buffer with SetPerson, then reads the name
// and memo back from it. The text thus matches what a walk reports, and the buffers are
// overwritten in the process. For example, n = 1 gives "2 10 Person 10 <digest>".
FilesState FilledState(PeopleFiles& files, int records, int memoBytes) {
  FilesState state;
  for (size_t i = 0; i < files.Count(); ++i) {
    FileDescriptor& f = files.File(i);
    // The file name is the path after the folder and its '/'.
    state.push_back("== " + files.Path(i).substr(files.Folder().size() + 1));
    for (int n = 1; n <= records; ++n) {
      const int32_t id = 10 * n;
      SetPerson(f, id, BaseName(id), FilledMemo(n, memoBytes));
      state.push_back(std::to_string(n + 1) + " " + std::to_string(id) + " " + testing::PersonName(f) + " " +
                      MemoDigest(f.MemoBuffer(1)));
    }
  }
  return state;
}

// Returns the first error and stops there. Files before the failing one stay filled; the failing
// file is rolled back and closed.
int FillPeople(PeopleFiles& files, int records, int memoBytes) {
  for (size_t i = 0; i < files.Count(); ++i) {
    FileDescriptor& f = files.File(i);
    Create(f);
    if (ERRORCODE() != 0) return ERRORCODE();
    Open(f, kWriteShared);
    if (ERRORCODE() != 0) return ERRORCODE();
    // LOGOUT enlists this file, so all of its ADDs land in one COMMIT, or in one ROLLBACK on an
    // error.
    Logout(0, {&f});
    for (int n = 1; n <= records; ++n) {
      const int32_t id = 10 * n;
      SetPerson(f, id, BaseName(id), FilledMemo(n, memoBytes));
      Add(f);
      if (ERRORCODE() != 0) {
        const int error = ERRORCODE();
        Rollback();
        Close(f);
        return error;
      }
    }
    Commit();
    const int error = ERRORCODE();
    Close(f);
    if (error != 0) return error;
  }
  return 0;
}

// A lone ADD with no LOGOUT. The lambda captures `file`, `slot` and `memoBytes` by value, so the
// step can run after this call returns.
Step AddStep(size_t file, int slot, int memoBytes) {
  return Step{"add slot " + std::to_string(slot) + " file " + std::to_string(file), [=](PeopleFiles& files) {
                FirstError error;
                if (OpenAll(files, {file}, error) == 0) AddNew(files.File(file), AddedId(slot), memoBytes, error);
                CloseAll(files, {file});
                return error.code;
              },
              {AddedId(slot)}};
}

// PUTs ChangedId(slot) with the name "Changed <slot>" and 120 'c's. `size` plays no part.
Step ChangeStep(size_t file, int slot, int size) {
  (void)size;
  return Step{"put slot " + std::to_string(slot) + " file " + std::to_string(file), [=](PeopleFiles& files) {
                FirstError error;
                if (OpenAll(files, {file}, error) == 0) {
                  Change(files.File(file), ChangedId(slot), "Changed " + std::to_string(slot), std::string(120, 'c'), error);
                }
                CloseAll(files, {file});
                return error.code;
              },
              {ChangedId(slot)}};
}

// DELETEs DeletedId(slot) alone, outside any transaction.
Step DeleteStep(size_t file, int slot, int size) {
  (void)size;
  return Step{"delete slot " + std::to_string(slot) + " file " + std::to_string(file), [=](PeopleFiles& files) {
                FirstError error;
                if (OpenAll(files, {file}, error) == 0) Remove(files.File(file), DeletedId(slot), error);
                CloseAll(files, {file});
                return error.code;
              },
              {DeletedId(slot)}};
}

// The same work as SpreadTransactionStep over one file; only the step's name differs.
Step FileTransactionStep(size_t file, int slot, int size) {
  Step step = SpreadTransactionStep({file}, slot, size);
  step.name = "transaction slot " + std::to_string(slot) + " file " + std::to_string(file);
  return step;
}

// Opens all files in `which`, enlists them all in one LOGOUT, and runs SlotWork on each file with
// the same four ids. It COMMITs only when no statement failed.
Step SpreadTransactionStep(const std::vector<size_t>& which, int slot, int size) {
  (void)size;
  return Step{"transaction slot " + std::to_string(slot) + " over " + std::to_string(which.size()) + " files",
              [=](PeopleFiles& files) {
                FirstError error;
                if (OpenAll(files, which, error) == 0) {
                  std::vector<FileDescriptor*> enlisted;
                  for (size_t i : which) enlisted.push_back(&files.File(i));
                  Logout(0, enlisted);
                  error.Note("logout");
                  if (error.code == 0) {
                    for (size_t i : which) SlotWork(files.File(i), slot, error);
                    if (error.code == 0) {
                      Commit();
                      error.Note("commit");
                    }
                    // Rolls back whenever a transaction is still open, whether an error kept
                    // COMMIT from running or COMMIT left it open.
                    if (InTransaction()) Rollback();
                  }
                }
                CloseAll(files, which);
                return error.code;
              },
              {AddedId(slot), ChangedId(slot), DeletedId(slot), RenamedId(slot)}};
}

// The touched ids are computed up front, so a caller can know them without running the step.
Step BulkTransactionStep(size_t file, int slot, int size, int count) {
  std::vector<int32_t> touched;
  for (int i = 0; i < count; ++i) touched.push_back(BulkAddedId(slot, i));
  for (int i = 0; i < count / 4; ++i) touched.push_back(BulkDeletedId(size, slot, i));
  return Step{"bulk slot " + std::to_string(slot) + " file " + std::to_string(file), [=](PeopleFiles& files) {
                FirstError error;
                if (OpenAll(files, {file}, error) == 0) {
                  FileDescriptor& f = files.File(file);
                  Logout(0, {&f});
                  error.Note("logout");
                  for (int i = 0; i < count && error.code == 0; ++i) {
                    // Memo sizes run from 0 to 579. For example, slot 1, i 2 gives (74 + 211) %
                    // 580 = 285.
                    AddNew(f, BulkAddedId(slot, i), (i * 37 + slot * 211) % 580, error);
                  }
                  // Both loops stop at the first error, and the deletes run only after every add
                  // went well.
                  for (int i = 0; i < count / 4 && error.code == 0; ++i) {
                    Remove(f, BulkDeletedId(size, slot, i), error);
                  }
                  if (error.code == 0) {
                    Commit();
                    error.Note("commit");
                  }
                  if (InTransaction()) Rollback();
                }
                CloseAll(files, {file});
                return error.code;
              },
              touched};
}

namespace {

// Opens with DenyAll and runs `work` only if that open posted no error. It always closes, and
// notes the error under the step's own name. The step lists no touched ids, and changesRows is
// false.
Step ExclusiveStep(const std::string& name, size_t file, const std::function<void(FileDescriptor&)>& work) {
  Step step{name + " file " + std::to_string(file), [=](PeopleFiles& files) {
              FirstError error;
              FileDescriptor& f = files.File(file);
              Open(f, AccessMode::ReadWrite | AccessMode::DenyAll);
              error.Note("open");
              if (error.code == 0) {
                work(f);
                // Sees only the code left by the last statement inside `work`.
                error.Note(name.c_str());
              }
              Close(f);
              return error.code;
            }};
  step.changesRows = false;
  return step;
}

}  // namespace

Step PackStep(size_t file) {
  return ExclusiveStep("pack", file, [](FileDescriptor& f) { Pack(f); });
}

Step BuildStep(size_t file) {
  return ExclusiveStep("build", file, [](FileDescriptor& f) {
    // FULLBUILD=ON is sent before BUILD so that every key is rebuilt.
    Send(f, "FULLBUILD=ON");
    Build(f);
  });
}

// With `only`, steps whose flag is false are not run and get -1. `only` must hold at least
// steps.size() flags. The result lines up with `steps` by index.
std::vector<int> RunSteps(PeopleFiles& files, const std::vector<Step>& steps, const std::vector<bool>* only) {
  std::vector<int> errors;
  for (size_t i = 0; i < steps.size(); ++i) {
    if (only != nullptr && !(*only)[i]) {
      errors.push_back(-1);
      continue;
    }
    errors.push_back(steps[i].run(files));
  }
  return errors;
}

}  // namespace mivo::wmk::stress
