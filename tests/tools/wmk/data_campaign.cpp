// Campaign support over DATA-shaped files.
#include "data_campaign.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "runtime/core/error_state.h"
#include "runtime/files/statements.h"
#include "runtime/files/wmk/wmk_driver.h"
#include "runtime/values/field.h"
#include "tests/support/data_shape.h"

namespace wmk_test {

using namespace mivo::files;

// The same six fields and six DUP NOCASE keys, in the order DeclareDataShape uses, written as
// declaration source text.
std::string DataDeclaration() {
  return "DATA              FILE,DRIVER('WENDMARK'),CREATE,THREAD\n"
         "DAT:KeyCompany      KEY(+DAT:COMPANY),DUP,NOCASE\n"
         "DAT:KeyRates        KEY(+DAT:RATES),DUP,NOCASE\n"
         "DAT:KeyUserId       KEY(+DAT:USERID),DUP,NOCASE\n"
         "DAT:KeyPassword     KEY(+DAT:PASSWORD),DUP,NOCASE\n"
         "DAT:KeyRefUrl       KEY(+DAT:REFURL),DUP,NOCASE\n"
         "DAT:KeyReceivedCheck KEY(+DAT:RECEIVEDCHECK),DUP,NOCASE\n"
         "                    RECORD\n"
         "DAT:COMPANY         STRING(@s20)\n"
         "DAT:RATES           STRING(@s20)\n"
         "DAT:USERID          STRING(@s20)\n"
         "DAT:PASSWORD        STRING(@s20)\n"
         "DAT:REFURL          STRING(@s100)\n"
         "DAT:RECEIVEDCHECK   STRING(@s20)\n"
         "                    END\n"
         "                  END\n";
}

// USERID is the tag, a dash and the row number in seven digits, so it is unique and in order: tag
// "a", row 12 gives "a-0000012". The other columns come from the generator seeded with seed, and
// companies drawn from only 5000 values give their key duplicates.
void WriteDataRows(const std::string& path, const std::string& tag, int count, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::string text = "COMPANY,RATES,USERID,PASSWORD,REFURL,RECEIVEDCHECK\n";
  char id[16];
  for (int i = 0; i < count; ++i) {
    std::snprintf(id, sizeof id, "%07d", i);
    text += "Company " + std::to_string(rng() % 5000) + "," + std::to_string(rng() % 10000) + ".25," +
            tag + "-" + id + ",pw" + std::to_string(rng() % 100000000) + ",https://example.com/" + tag +
            "/" + std::to_string(rng() % 1000000000) + "/" + id + ",C" + std::to_string(rng() % 100000) +
            "\n";
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Any failure to open or write the stream shows up here and throws.
  if (!out) throw std::runtime_error("cannot write " + path);
}

namespace {

// The USERID of the importer's row: "<tag>-0000012".
std::string RowId(const std::string& tag, int row) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%07d", row);
  return tag + "-" + digits;
}

// The DATA file at a path, opened with one access mode (others denied nothing) and closed at
// the end of the scope; `held` gets the error of the open and RECORDS.
class OpenedData {
 public:
  // name_ is declared before data_, so it is initialised first, and the declaration keeps name_'s
  // address. The open's ERRORCODE is taken right away, and RECORDS is read only when the open
  // succeeded.
  OpenedData(const std::string& path, bool write, Holding* held)
      : name_(path), data_(Declare(&name_)) {
    Open(data_, (write ? AccessMode::ReadWrite : AccessMode::ReadOnly) | AccessMode::DenyNone);
    held->error = mivo::ERRORCODE();
    if (held->error == 0) held->records = Records(data_);
  }
  ~OpenedData() { Close(data_); }
  OpenedData(const OpenedData&) = delete;
  OpenedData& operator=(const OpenedData&) = delete;
  FileDescriptor& Data() { return data_; }

 private:
  // Installs the driver before the declaration is built, and THREAD is switched off.
  static FileDescriptor Declare(const std::string* name) {
    mivo::wmk::InstallWmkDriver();
    return mivo::testing::DeclareDataShape({.path = name, .thread = false});
  }
  std::string name_;  // the declaration holds its address
  FileDescriptor data_;
};

}  // namespace

// Walks key 3 (USERID) from the start and checks that each tag's rows form one unbroken run
// numbered 0, 1, 2 and so on. Only the first departure is kept in problem, and rows maps each tag
// to its count.
Holding ReadHolding(const std::string& path, bool write) {
  Holding held;
  OpenedData opened(path, write, &held);
  if (held.error != 0) return held;
  FileDescriptor& data = opened.Data();
  std::string lastTag;
  int next = 0, seen = 0;
  Set(data.Key(3));
  // Set then Next until ERRORCODE turns nonzero. A walk that ends with anything other than
  // RecordNotAvailable records that code as the error.
  for (Next(data); mivo::ERRORCODE() == 0; Next(data)) {
    ++seen;
    // Trailing spaces are dropped before the id is compared with RowId's text. An id without a
    // dash gets the empty tag.
    std::string id = FieldToText(data.Field(3));
    while (!id.empty() && id.back() == ' ') id.pop_back();
    const size_t dash = id.rfind('-');
    const std::string tag = dash == std::string::npos ? std::string() : id.substr(0, dash);
    if (tag != lastTag) {
      // Meeting a tag that was already counted means its rows are split apart in the key.
      if (held.rows.count(tag) && held.problem.empty()) held.problem = "rows of " + tag + " apart";
      lastTag = tag;
      next = 0;
    }
    const std::string want = RowId(tag, next);
    // After "a-0000000", finding "a-0000002" reports "found a-0000002 where a-0000001 belongs".
    if (id != want && held.problem.empty()) held.problem = "found " + id + " where " + want + " belongs";
    held.rows[tag] = ++next;
  }
  if (mivo::ERRORCODE() != mivo::errors::RecordNotAvailable) held.error = mivo::ERRORCODE();
  // The number of rows seen through the key must equal RECORDS.
  if (held.error == 0 && seen != held.records && held.problem.empty()) {
    held.problem = "RECORDS gives " + std::to_string(held.records) + ", the key " + std::to_string(seen);
  }
  return held;
}

namespace {

// Whether a GET in the USERID key finds the row; false with `*error` set on any other error.
bool RowThere(FileDescriptor& data, const std::string& id, int* error) {
  // The record is cleared and only USERID is set, so the value Get looks for comes from id alone.
  data.ClearRecord();
  FieldFromText(data.Field(3), id);
  Get(data, data.Key(3));
  const int code = mivo::ERRORCODE();
  // RecordNotFound simply means the row is absent. Any other nonzero code also returns false and
  // is stored in *error.
  if (code != 0 && code != mivo::errors::RecordNotFound) *error = code;
  return code == 0;
}

}  // namespace

// Checks the file without walking it. Every key must count RECORDS entries, and the known tags
// keep their counts while the counted tag gets the rest. For RECORDS 250 and known {a:100},
// counted gets 150, so its rows 0000000 and 0000149 must exist and 0000150 must not.
Holding CountHolding(const std::string& path, bool write, const std::string& counted,
                     const std::map<std::string, int>& known) {
  Holding held;
  OpenedData opened(path, write, &held);
  if (held.error != 0) return held;
  FileDescriptor& data = opened.Data();
  auto problem = [&](const std::string& text) {
    if (held.problem.empty()) held.problem = text;
  };
  for (int k = 1; k <= data.keyCount; ++k) {
    const int entries = Records(data.Key(k));
    if (entries != held.records) {
      problem("RECORDS gives " + std::to_string(held.records) + ", key " + std::to_string(k) + " " +
              std::to_string(entries));
    }
  }
  std::map<std::string, int> rows = known;
  int rest = held.records;
  for (const auto& [tag, count] : known) rest -= count;
  // A negative remainder is reported and then clamped to 0, so the probes below still run.
  if (rest < 0) problem("RECORDS gives " + std::to_string(held.records) + ", fewer than the rows known");
  rows[counted] = std::max(rest, 0);
  for (const auto& [tag, count] : rows) {
    int error = 0;
    if (count > 0 && !RowThere(data, RowId(tag, 0), &error)) problem(RowId(tag, 0) + " is missing");
    if (count > 0 && !RowThere(data, RowId(tag, count - 1), &error)) problem(RowId(tag, count - 1) + " is missing");
    // This probe runs even for a tag with count 0, whose row 0 must then be absent.
    if (RowThere(data, RowId(tag, count), &error)) problem(RowId(tag, count) + " is there beyond the count");
    if (error != 0 && held.error == 0) held.error = error;
  }
  for (const auto& [tag, count] : rows) {
    if (count > 0) held.rows[tag] = count;  // as ReadHolding gives them: tags with rows only
  }
  return held;
}

// The header counts as settled when bytes 6 to 9 equal bytes 10 to 13. A file shorter than 14
// bytes is never settled.
bool HeaderSettled(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char header[14] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  if (!in) return false;
  for (int i = 0; i < 4; ++i) {
    if (header[6 + i] != header[10 + i]) return false;
  }
  return true;
}

// Reads the log as word and number pairs and keeps the number from the last "committed" pair.
// Reading stops at the first pair that fails to parse, and the result is 0 when there is no such
// pair.
int ReportedCommitted(const std::string& logPath) {
  std::ifstream in(logPath);
  std::string word;
  int count = 0, value = 0;
  while (in >> word >> value) {
    if (word == "committed") count = value;
  }
  return count;
}

// Only a whole positive decimal number replaces the fallback. "12" gives 12, while "12x", "0",
// "-3", empty or unset give the fallback.
long EnvNumber(const char* name, long fallback) {
  const char* value = getenv(name);
  if (value == nullptr || *value == '\0') return fallback;
  char* end = nullptr;
  const long n = std::strtol(value, &end, 10);
  return *end == '\0' && n > 0 ? n : fallback;
}

// The root is MIVO_STRESS_DIR when it is set and not empty, otherwise /dev/shm when that directory
// exists, otherwise the system temp directory. mkdtemp then makes a unique folder under it.
CampaignFolder::CampaignFolder(const std::string& prefix) {
  std::string root;
  if (const char* dir = getenv("MIVO_STRESS_DIR"); dir != nullptr && *dir != '\0') {
    root = dir;
  } else if (std::filesystem::is_directory("/dev/shm")) {
    root = "/dev/shm";
  } else {
    root = std::filesystem::temp_directory_path().string();
  }
  std::string pattern = root + "/" + prefix + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed in " + root);
  path_ = pattern;
}

CampaignFolder::~CampaignFolder() {
  // The folder and everything in it are removed, and any error is ignored, so the destructor does
  // not throw.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace wmk_test
