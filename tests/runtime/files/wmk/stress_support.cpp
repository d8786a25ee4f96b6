// The consistency walk through the driver, file-set helpers and the sizing knobs of the
// storage-engine stress tests.
#include "tests/runtime/files/wmk/stress_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "runtime/core/error_state.h"
#include "runtime/files/statements.h"
#include "tests/runtime/files/wmk/driver_test_files.h"

namespace mivo::wmk::stress {

using namespace mivo::files;
using testing::PersonId;
using testing::PersonName;

namespace {

// A walk never loops longer than this many reads per pass (a cycle in the tree would).
constexpr int kMaxReads = 200000;

// One record as a pass reads it; the memo is kept as its MemoDigest text, so comparing two Rows
// compares memo length and hash rather than the whole buffer.
struct Row {
  int32_t id = 0;
  std::string name;
  std::string memo;
};

// The NAME key's order for the names our workloads use (letters, digits, blanks): upper-cased
// and padded with blanks, compared as bytes; equal names by record number.
std::string NameOrderValue(const std::string& name) {
  // Mirrors the NAME key's ordering for comparison: "ab" becomes "AB" followed by 18 blanks, and a
  // name longer than 20 characters is cut to 20, so names that differ only after the 20th
  // character compare equal and are then ordered by record number.
  std::string v = name;
  for (char& c : v) c = char(toupper(static_cast<unsigned char>(c)));
  v.resize(20, ' ');
  return v;
}

// For code 90 only, the file-level error text is appended.
std::string ErrorText() {
  std::string text = std::to_string(ERRORCODE()) + " " + ERROR();
  if (ERRORCODE() == 90) text += " (" + FILEERROR() + ")";
  return text;
}

// Checks one opened file through the driver in passes that depend on each other: DataPass fills
// rows_, which both key passes compare against, and the key passes fill keyOrder_, which
// BackwardPass reverses. Changing the order in Run breaks these comparisons.
class Walker {
 public:
  Walker(FileDescriptor& file, TableWalk& out) : f_(file), out_(out) {}

  // forwardOnly stops after the three forward passes and skips the backward reads and point reads.
  void Run(bool forwardOnly) {
    DataPass();
    KeyPass(1);
    KeyPass(2);
    if (forwardOnly) return;
    BackwardPass();
    PointReads();
  }

 private:
  // Keeps at most 40 problems, so a badly broken file cannot flood the output; later problems are
  // dropped silently.
  void Problem(const std::string& what) {
    if (out_.problems.size() < 40) out_.problems.push_back(what);
  }

  Row Current() { return Row{PersonId(f_), PersonName(f_), MemoDigest(f_.MemoBuffer(1))}; }

  // Walks in record-number order. Numbers must rise strictly, and rows_ being keyed by record
  // number also catches a record read twice. The kMaxReads cap ends a walk that would otherwise
  // cycle forever, and any end other than code 33 counts as a problem.
  void DataPass() {
    Set(f_);
    int32_t last = 0;
    int reads = 0;
    for (Next(f_); ERRORCODE() == 0 && reads < kMaxReads; Next(f_), ++reads) {
      const int32_t recno = Pointer(f_);
      if (recno <= last) Problem("record order: " + std::to_string(recno) + " after " + std::to_string(last));
      last = recno;
      if (!rows_.emplace(recno, Current()).second) Problem("record " + std::to_string(recno) + " read twice");
    }
    if (reads >= kMaxReads) Problem("record order does not end");
    else if (ERRORCODE() != 33) Problem("record order ends with " + ErrorText());
    // The count the driver reports must equal the number of records the walk actually found.
    const int32_t counted = Records(f_);
    if (counted != int32_t(rows_.size())) {
      Problem("RECORDS says " + std::to_string(counted) + ", record order holds " + std::to_string(rows_.size()));
    }
    // rows_ is a map, so these lines come out sorted by record number: "recno id name digest".
    for (const auto& [recno, row] : rows_) {
      out_.rows.push_back(std::to_string(recno) + " " + std::to_string(row.id) + " " + row.name + " " + row.memo);
    }
  }

  // Every entry of the key names a data record, each record once, in key order.
  void KeyPass(int key) {
    KeyDescriptor& k = f_.Key(key);
    Set(k);
    std::set<int32_t> seen;
    std::string lastValue;
    int32_t lastId = 0, lastRecno = 0;
    bool first = true;
    int reads = 0;
    // The pass order for this key is stored here for BackwardPass.
    std::vector<int32_t>& order = keyOrder_[key];
    order.clear();
    const std::string where = "key " + std::to_string(key) + ": ";
    for (Next(f_); ERRORCODE() == 0 && reads < kMaxReads; Next(f_), ++reads) {
      const int32_t recno = Pointer(f_);
      order.push_back(recno);
      const Row row = Current();
      auto it = rows_.find(recno);
      if (it == rows_.end()) {
        Problem(where + "entry of record " + std::to_string(recno) + ", which record order lacks");
      } else if (it->second.id != row.id || it->second.name != row.name || it->second.memo != row.memo) {
        Problem(where + "record " + std::to_string(recno) + " reads differently than in record order");
      }
      if (!seen.insert(recno).second) Problem(where + "record " + std::to_string(recno) + " has two entries");
      // Key 1 needs strictly rising ids, so a duplicate id is reported. Key 2 allows equal names
      // only when the record numbers rise. `first` stops the first entry from being compared with
      // the zero starting values.
      if (key == 1) {
        if (!first && row.id <= lastId) {
          Problem(where + "id " + std::to_string(row.id) + " after " + std::to_string(lastId));
        }
        lastId = row.id;
      } else {
        const std::string value = NameOrderValue(row.name);
        if (!first && (value < lastValue || (value == lastValue && recno <= lastRecno))) {
          Problem(where + "'" + row.name + "' (" + std::to_string(recno) + ") out of order");
        }
        lastValue = value;
        lastRecno = recno;
      }
      first = false;
    }
    if (reads >= kMaxReads) Problem(where + "does not end");
    else if (ERRORCODE() != 33) Problem(where + "ends with " + ErrorText());
    // The reverse check: every record found in record order must also have an entry in this key.
    for (const auto& entry : rows_) {
      if (!seen.count(entry.first)) Problem(where + "no entry for record " + std::to_string(entry.first));
    }
    const int32_t counted = Records(k);
    if (counted != int32_t(rows_.size())) {
      Problem(where + "RECORDS says " + std::to_string(counted) + " for " + std::to_string(rows_.size()) + " records");
    }
  }

  // Both keys read backwards give their forward order reversed.
  void BackwardPass() {
    // Previous after Set walks the key from its end. The resulting list must equal the forward
    // order reversed, so a missing, extra or misplaced entry in either direction shows up as a
    // mismatch.
    for (int key : {1, 2}) {
      Set(f_.Key(key));
      std::vector<int32_t> backwards;
      int reads = 0;
      for (Previous(f_); ERRORCODE() == 0 && reads < kMaxReads; Previous(f_), ++reads) {
        backwards.push_back(Pointer(f_));
      }
      if (ERRORCODE() != 33) Problem("key " + std::to_string(key) + " backwards ends with " + ErrorText());
      std::vector<int32_t> forwards(keyOrder_[key].rbegin(), keyOrder_[key].rend());
      if (backwards != forwards) Problem("key " + std::to_string(key) + " reads differently backwards");
    }
  }

  // Each record is read first by its number, then by its id through key 1. The id read must land
  // on the same record number. SetPerson with an empty name only fills the key field for that
  // lookup.
  void PointReads() {
    for (const auto& [recno, row] : rows_) {
      Get(f_, recno);
      if (ERRORCODE() != 0) {
        Problem("GET of record " + std::to_string(recno) + ": " + ErrorText());
        continue;
      }
      testing::SetPerson(f_, row.id, "");
      Get(f_, f_.Key(1));
      if (ERRORCODE() != 0) {
        Problem("GET of id " + std::to_string(row.id) + ": " + ErrorText());
      } else if (Pointer(f_) != recno) {
        Problem("GET of id " + std::to_string(row.id) + " finds record " + std::to_string(Pointer(f_)));
      }
    }
  }

  FileDescriptor& f_;
  TableWalk& out_;
  std::map<int32_t, Row> rows_;
  std::map<int, std::vector<int32_t>> keyOrder_;
};

}  // namespace

// An open error comes first, then the row lines, then the problems, each prefixed with "PROBLEM".
std::vector<std::string> TableWalk::State() const {
  std::vector<std::string> state;
  if (openError != 0) state.push_back("open error " + std::to_string(openError));
  state.insert(state.end(), rows.begin(), rows.end());
  for (const std::string& p : problems) state.push_back("PROBLEM " + p);
  return state;
}

// If the open fails, the result holds only openError and one problem, with no rows, and Close is
// not called.
TableWalk WalkPeople(FileDescriptor& file, int32_t mode, bool forwardOnly) {
  TableWalk walk;
  Open(file, mode);
  if (ERRORCODE() != 0) {
    walk.openError = ERRORCODE();
    walk.problems.push_back("open: " + ErrorText());
    return walk;
  }
  Walker(file, walk).Run(forwardOnly);
  Close(file);
  return walk;
}

// Lines starting with "==", "PROBLEM" or "open" are always shown and do not count against
// maxLines. Example: with 100 rows, 2 problems and maxLines 30, the output shows the first 30
// rows, both problems and "(102 lines)".
std::string Describe(const FilesState& state, size_t maxLines) {
  std::ostringstream out;
  size_t shown = 0;
  for (const std::string& line : state) {
    const bool notable = line.rfind("==", 0) == 0 || line.rfind("PROBLEM", 0) == 0 || line.rfind("open", 0) == 0;
    if (notable || shown < maxLines) {
      out << "\n    " << line;
      if (!notable) ++shown;
    }
  }
  out << "\n    (" << state.size() << " lines)";
  return out.str();
}

// Trailing blanks and NULs are trimmed first, so padding does not change the digest. Only the low
// 32 bits of the hash are printed, in hex after the trimmed length; for example, "ab" followed by
// blanks gives "m2:" plus the hash.
std::string MemoDigest(const std::vector<uint8_t>& memo) {
  size_t length = memo.size();
  while (length > 0 && (memo[length - 1] == ' ' || memo[length - 1] == 0)) --length;
  uint64_t hash = 1469598103934665603ull;
  for (size_t i = 0; i < length; ++i) hash = (hash ^ memo[i]) * 1099511628211ull;
  std::ostringstream out;
  out << "m" << length << ":" << std::hex << (hash & 0xFFFFFFFF);
  return out.str();
}

// The root is chosen in this order: a non-empty MIVO_STRESS_DIR, then /dev/shm if it is a writable
// directory, then the system temp folder. mkdtemp rewrites the XXXXXX in place, so `pattern` then
// holds the created path. A failure aborts, because no test can run without the folder.
ScratchDir::ScratchDir() {
  namespace fs = std::filesystem;
  std::string root;
  if (const char* chosen = std::getenv("MIVO_STRESS_DIR"); chosen != nullptr && *chosen != 0) {
    root = chosen;
  } else if (std::error_code ec; fs::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0) {
    root = "/dev/shm";
  } else {
    root = fs::temp_directory_path().string();
  }
  std::string pattern = root + "/wmk-stress-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "cannot make a scratch folder in %s\n", root.c_str());
    std::abort();
  }
  path_ = pattern;
}

// Uses the error_code overload, so a failed removal does not throw from the destructor.
ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Returns false if opening or writing the file failed.
bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(out);
}

// Empties `to` first, then copies only the regular files at the top level of `from`; subfolders
// are not copied. These filesystem calls throw on errors.
void CopyFolder(const std::string& from, const std::string& to) {
  namespace fs = std::filesystem;
  fs::remove_all(to);
  fs::create_directories(to);
  for (const auto& entry : fs::directory_iterator(from)) {
    if (entry.is_regular_file()) fs::copy_file(entry.path(), fs::path(to) / entry.path().filename());
  }
}

// An unset value, text atof cannot parse (which gives 0), or a non-positive value all give 1.0:
// "0.5" gives 0.5, "-2" gives 1.0.
double StressScale() {
  const char* text = std::getenv("MIVO_STRESS_SCALE");
  const double scale = text != nullptr ? std::atof(text) : 1.0;
  return scale > 0 ? scale : 1.0;
}

// An unset, unparseable or non-positive value gives `fallback`; for example, "abc" parses to 0 and
// falls back.
int StressSeconds(int fallback) {
  const char* text = std::getenv("MIVO_STRESS_SECONDS");
  const int seconds = text != nullptr ? std::atoi(text) : 0;
  return seconds > 0 ? seconds : fallback;
}

// An empty value counts as unset. Any other value is parsed in base 10, so text that does not
// parse gives the seed 0.
uint64_t StressSeed(uint64_t fallback) {
  const char* text = std::getenv("MIVO_STRESS_SEED");
  return text != nullptr && *text != 0 ? std::strtoull(text, nullptr, 10) : fallback;
}

}  // namespace mivo::wmk::stress
