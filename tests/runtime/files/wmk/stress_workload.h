// Workloads of the storage-engine stress tests: a set of PEOPLE files in one folder and a list
// of steps over them, each step one commit (a single-file operation, a transaction on one file,
// or a transaction over several files through the control file). Steps touch records of their
// own, so that the state after any subset of them can be computed by running just that subset.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/files/file_descriptor.h"
#include "tests/runtime/files/wmk/stress_support.h"

namespace mivo::wmk::stress {

// PEOPLE files "<folder>/<name>" for each name, declared once; the folder may change.
class PeopleFiles {
 public:
  PeopleFiles(std::string folder, const std::vector<std::string>& names);
  ~PeopleFiles();

  size_t Count() const { return files_.size(); }
  files::FileDescriptor& File(size_t i) { return *files_[i]; }
  const std::string& Path(size_t i) const { return *paths_[i]; }
  const std::string& Folder() const { return folder_; }
  // Points every declaration into another folder (same file names).
  void MoveTo(const std::string& folder);

  // Walks every file with `mode`: the names, each file's rows and problems.
  FilesState State(int32_t mode, bool forwardOnly = false);
  // True when no walk found a problem or an open error.
  static bool Clean(const FilesState& state);

 private:
  std::string folder_;
  std::vector<std::string> names_;
  std::vector<std::unique_ptr<std::string>> paths_;  // the declarations hold their address
  std::vector<std::unique_ptr<files::FileDescriptor>> files_;
};

// One commit of a workload. Returns the first error the statements posted (0: all went well).
// A step that keeps every row as it was (PACK, BUILD) rewrites pages only.
struct Step {
  std::string name;
  std::function<int(PeopleFiles&)> run;
  std::vector<int32_t> touched;  // the ids of the records it adds, changes or deletes
  bool changesRows = true;
};

// Creates every file and fills it with `records` people of ids 10, 20, ... (memo of `memoBytes`
// on every third); leaves the files closed.
int FillPeople(PeopleFiles& files, int records, int memoBytes);

// The state FillPeople leaves (as PeopleFiles::State gives it), without reading the files:
// record numbers 2, 3, ... in the order the records were added (1 is the table's own number).
FilesState FilledState(PeopleFiles& files, int records, int memoBytes);

// Steps that touch their own records: `slot` picks ids that no other slot uses; `size` is the
// number of records the base files hold (ids 10 .. 10 * size).
Step AddStep(size_t file, int slot, int memoBytes);             // ADD without a transaction
Step ChangeStep(size_t file, int slot, int size);               // PUT: new name and memo
Step DeleteStep(size_t file, int slot, int size);               // DELETE
Step FileTransactionStep(size_t file, int slot, int size);      // ADD, PUT, DELETE; COMMIT
Step SpreadTransactionStep(const std::vector<size_t>& files, int slot, int size);  // same, on several
// One transaction of bulk work on one file: adds `count` records (memos of sizes that vary
// with the slot, so that pages of many sizes grow their blocks) and deletes count / 4 base
// records from the top of its own range (slot s: below id 10 * (size - 1000 * s); the base
// must hold more than 1000 * s + count / 4 records).
Step BulkTransactionStep(size_t file, int slot, int size, int count);

// PACK, and BUILD of every key (FULLBUILD), on the file opened for exclusive use: every page
// rewritten, no row changed.
Step PackStep(size_t file);
Step BuildStep(size_t file);

// The steps run in order on the files (opened ReadWrite, others denied nothing, before each
// step and closed after it). Returns each step's error.
std::vector<int> RunSteps(PeopleFiles& files, const std::vector<Step>& steps,
                          const std::vector<bool>* only = nullptr);

}  // namespace mivo::wmk::stress
