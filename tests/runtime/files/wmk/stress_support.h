// Shared pieces of the storage-engine stress tests: the consistency walk of a table through
// the driver (record order, every key forwards and backwards, point reads), the state of a set
// of files as comparable text, copies of file sets, and the knobs that size long runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/files/file_descriptor.h"

namespace mivo::wmk::stress {

// What a consistency walk of one PEOPLE table found.
struct TableWalk {
  int openError = 0;                  // error of the OPEN (0: opened)
  std::vector<std::string> rows;      // "recno id name memo" per data record, record order
  std::vector<std::string> problems;  // every inconsistency, in words
  bool Clean() const { return openError == 0 && problems.empty(); }
  // The rows (or the open error) and the problems, for comparing states and for messages.
  std::vector<std::string> State() const;
};

// Opens `file` with `mode`, walks it and closes it again. Checks: record order ascending and
// ending with 33; the record count; each key holds exactly one entry per data record, in key
// order, with the values of that record, read the same backwards; GET by pointer and by the
// unique key finds every record. `forwardOnly` leaves out the backward reads and the point
// reads (less than half the reads: for the images of a large file).
TableWalk WalkPeople(files::FileDescriptor& file, int32_t mode, bool forwardOnly = false);

// The state of several files: per file its name line and its walk's State().
using FilesState = std::vector<std::string>;
std::string Describe(const FilesState& state, size_t maxLines = 12);

// A memo's content as a short text: its length without trailing blanks and a hash.
std::string MemoDigest(const std::vector<uint8_t>& memo);

// A fresh folder for one test, removed afterwards: under MIVO_STRESS_DIR when set, else in
// /dev/shm when there is one (flushes cost nothing there), else in the temporary folder.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Whole-file helpers.
std::string ReadWholeFile(const std::string& path);
bool WriteWholeFile(const std::string& path, const std::string& bytes);
// Copies every regular file of `from` into `to` (emptied first).
void CopyFolder(const std::string& from, const std::string& to);

// Sizing of long runs: MIVO_STRESS_SCALE multiplies sample counts (default 1);
// MIVO_STRESS_SECONDS overrides the time a timed run takes (default `fallback`).
double StressScale();
int StressSeconds(int fallback);
// A seed: MIVO_STRESS_SEED when set, else `fallback`.
uint64_t StressSeed(uint64_t fallback);

}  // namespace mivo::wmk::stress
