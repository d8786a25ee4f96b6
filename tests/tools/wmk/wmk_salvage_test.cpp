// wmk salvage over files with one damaged page of each kind (a leaf of data records, of key
// entries, of memo chunks, the leaf with the table definition, the file header): every
// record on a readable page comes back whole, the new file checks sound, and the report and
// exit status tell what was lost. The size comes from WMK_SALVAGE_RECORDS (a few thousand in
// the quick set, tens of thousands in the long one).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "runtime/platform/file.h"
#include "tests/support/page_damage.h"
#include "wmk_process.h"

// The long set names its suites apart, so that ctest tells the two sets' tests apart.
#ifndef WMK_SALVAGE_RECORDS
#define WMK_SALVAGE_RECORDS 1000
#define SALVAGE_SUITE WmkSalvage
#define SALVAGE_ENCRYPTED_SUITE WmkSalvageEncrypted
#else
#define SALVAGE_SUITE WmkSalvageLong
#define SALVAGE_ENCRYPTED_SUITE WmkSalvageEncryptedLong
#endif

namespace wmk_test {
namespace {

using mivo::testing::DamagePage;
using mivo::testing::FindPage;
using mivo::testing::PageHolds;

constexpr int kRecords = WMK_SALVAGE_RECORDS;
constexpr int kNoteEvery = 10;  // every tenth record has a note of 300 characters

// The rows of an export, one line per record (no note holds a line break).
std::set<std::string> Rows(const std::string& csv) {
  std::set<std::string> rows;
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) rows.insert(line);
  }
  return rows;
}

std::string NumberOf(const std::string& row) { return row.substr(0, row.find(',')); }

// The value after "label: " on the report line that starts with `label`, or -1.
long Reported(const std::string& report, const std::string& label) {
  const size_t at = report.find(label + ": ");
  if (at == std::string::npos) return -1;
  return std::stol(report.substr(at + label.size() + 2));
}

// Overwrites the 512-byte file header with `byte`.
bool OverwriteHeader(const std::string& path, uint8_t byte) {
  std::unique_ptr<mivo::platform::File> file;
  if (mivo::platform::CurrentFileSystem().Open(path, mivo::platform::OpenMode::ReadWrite,
                                               mivo::platform::CreateMode::OpenExisting, &file) != 0) {
    return false;
  }
  const std::vector<uint8_t> junk(512, byte);
  return file->WriteAt(0, junk.data(), junk.size()) == 0;
}

// Builds the master file of kRecords records at `path` and returns the rows it exports.
std::set<std::string> BuildMaster(const std::string& path, const TempFolder& scratch) {
  if (RunWmk({"create", path, "--declare", Fixture("orders.decl")}).status != 0) return {};
  std::string csv = "NUMBER,CUSTOMER,AMOUNT,DAY,AT,RATE,COUNT,CODES[1],NOTES\n";
  for (int i = 1; i <= kRecords; ++i) {
    std::string note;
    if (i % kNoteEvery == 0) {
      for (int k = 0; note.size() < 300; ++k) note += "note " + std::to_string(i) + "." + std::to_string(k) + " ";
      note.resize(300);
    }
    csv += std::to_string(i) + ",customer " + std::to_string(i % 500) + "," +
           std::to_string(i) + ".25," + std::to_string(80000 + i) + "," + std::to_string(i * 100 + 1) +
           "," + std::to_string(i) + ".5," + std::to_string(i % 30000) + "," + std::to_string(i % 256) +
           "," + note + "\n";
  }
  WriteText(scratch.File("rows.csv"), csv);
  if (RunWmk({"import", path, "--raw", "--csv", scratch.File("rows.csv")}).status != 0) return {};
  return Rows(RunWmk({"export", path, "--raw", "--key", "KEYNUMBER"}).out);
}

#ifdef WMK_SALVAGE_CACHE
// Every test of the long set runs as a process of its own: the master file is built once per
// build of the tool and kept in the build folder, with its export, for the others to copy.
// Built under a lock (the tests may run side by side), into a name that carries the tool's
// time and size, so that a rebuilt tool builds it anew.
void SharedMaster(const TempFolder& scratch, std::string* master, std::set<std::string>* rows) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const auto stamp = uint64_t(fs::last_write_time(WMK_EXECUTABLE, ec).time_since_epoch().count());
  const std::string name = "salvage-" + std::to_string(kRecords) + "-" + std::to_string(stamp) + "-" +
                           std::to_string(fs::file_size(WMK_EXECUTABLE, ec));
  const std::string cached = std::string(WMK_SALVAGE_CACHE) + "/" + name + ".wmk";
  fs::create_directories(WMK_SALVAGE_CACHE, ec);
  const int lock = open((std::string(WMK_SALVAGE_CACHE) + "/salvage.lock").c_str(), O_CREAT | O_RDWR, 0644);
  if (lock >= 0) flock(lock, LOCK_EX);
  if (!fs::exists(cached + ".rows")) {
    for (const auto& entry : fs::directory_iterator(WMK_SALVAGE_CACHE, ec)) {
      if (entry.path().filename().string().rfind("salvage-", 0) == 0) fs::remove(entry.path(), ec);
    }
    const std::set<std::string> built = BuildMaster(scratch.File("master.wmk"), scratch);
    std::string text;
    for (const std::string& row : built) text += row + "\n";
    if (built.size() == size_t(kRecords)) {
      fs::copy_file(scratch.File("master.wmk"), cached, fs::copy_options::overwrite_existing, ec);
      WriteText(cached + ".part", text);
      fs::rename(cached + ".part", cached + ".rows", ec);  // last: the pair is complete
    }
  }
  if (lock >= 0) close(lock);  // lets the lock go
  *master = scratch.File("master.wmk");
  fs::copy_file(cached, *master, fs::copy_options::overwrite_existing, ec);
  rows->clear();
  std::istringstream in(ReadAll(cached + ".rows"));
  for (std::string line; std::getline(in, line);) rows->insert(line);
}
#endif

class SalvageFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<TempFolder>("wmk-salvage");
#ifdef WMK_SALVAGE_CACHE
    SharedMaster(*folder_, &master_, &masterRows_);
#else
    master_ = folder_->File("master.wmk");
    masterRows_ = BuildMaster(master_, *folder_);
#endif
    ASSERT_EQ(masterRows_.size(), size_t(kRecords));
  }
  static void TearDownTestSuite() {
    folder_.reset();
  }

  // A fresh copy of the master file to damage.
  std::string Copy() {
    const std::string path = dir_.File("damaged.wmk");
    std::filesystem::copy_file(master_, path, std::filesystem::copy_options::overwrite_existing);
    return path;
  }

  static inline std::unique_ptr<TempFolder> folder_;
  static inline std::string master_;
  static inline std::set<std::string> masterRows_;
  TempFolder dir_{"wmk-test"};
};

using SALVAGE_SUITE = SalvageFixture;

TEST_F(SALVAGE_SUITE, EveryRecordOnAReadablePageComesBackIntoASoundFile) {
  struct Case {
    PageHolds holds;
    size_t nth;
    bool recordsLost;  // the page held data records
    bool memosLost;    // the page held memo chunks
  } cases[] = {
      {PageHolds::DataRecords, 2, true, false},
      {PageHolds::KeyEntries, 1, false, false},
      {PageHolds::Memos, 1, false, true},
      {PageHolds::Index, 0, false, false},  // the root: the leaves still read on their own
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.holds));
    const std::string damaged = Copy();
    const auto page = FindPage(damaged, c.holds, c.nth);
    ASSERT_TRUE(page.has_value());
    const size_t onPage = DamagePage(damaged, *page);
    const std::string out = dir_.File("new.wmk");
    std::filesystem::remove(out);

    Result r = RunWmk({"salvage", damaged, "--out", out});
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_EQ(Reported(r.out, "pages read") > 0, true) << r.out;
    EXPECT_NE(r.out.find("unreadable: 1 (page " + std::to_string(*page) + ")"), std::string::npos) << r.out;
    Result check = RunWmk({"check", out});
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(LastLine(check.out), "sound");

    const std::set<std::string> rows = Rows(RunWmk({"export", out, "--raw", "--key", "KEYNUMBER"}).out);
    const long copied = Reported(r.out, "records copied");
    EXPECT_EQ(copied, long(rows.size()));
    const long lost = Reported(r.out, "records lost on unreadable pages");
    EXPECT_EQ(copied + lost, kRecords) << r.out;
    if (c.holds == PageHolds::DataRecords) {
      EXPECT_EQ(size_t(lost), onPage);
    }
    if (!c.recordsLost) {
      EXPECT_EQ(lost, 0);
    }
    // Every row copied is the row as it was, but for notes whose chunks lay on the page.
    size_t changed = 0;
    std::set<std::string> numbers;
    for (const std::string& row : rows) {
      numbers.insert(NumberOf(row));
      if (!masterRows_.count(row)) ++changed;
    }
    EXPECT_EQ(numbers.size(), rows.size());
    if (c.memosLost) {
      EXPECT_GT(changed, 0u);
      EXPECT_LE(changed, onPage);
    } else {
      EXPECT_EQ(changed, 0u);
    }
  }
}

TEST_F(SALVAGE_SUITE, AKeyPageLostLeavesTheRecordsReadableInRecordOrder) {
  const std::string damaged = Copy();
  const auto page = FindPage(damaged, PageHolds::KeyEntries, 0);  // the first key's entries
  ASSERT_TRUE(page.has_value());
  DamagePage(damaged, *page);
  Result byKey = RunWmk({"export", damaged, "--raw", "--key", "KEYNUMBER"});
  EXPECT_EQ(byKey.status, 1);
  EXPECT_NE(byKey.err.find("File System Error (90)"), std::string::npos) << byKey.err;
  // The corrupt mark lasts while the program has the file open; it is not written to it.
  Result byRecord = RunWmk({"export", damaged, "--raw"});
  EXPECT_EQ(byRecord.status, 0) << byRecord.err;
  EXPECT_EQ(Rows(byRecord.out), masterRows_);
  Result byOtherKey = RunWmk({"export", damaged, "--raw", "--key", "KEYDAY"});
  EXPECT_EQ(byOtherKey.status, 0) << byOtherKey.err;
}

TEST_F(SALVAGE_SUITE, ALostDefinitionNeedsTheDeclaration) {
  const std::string damaged = Copy();
  const auto page = FindPage(damaged, PageHolds::Definition);
  ASSERT_TRUE(page.has_value());
  const size_t onPage = DamagePage(damaged, *page);
  const std::string out = dir_.File("new.wmk");
  Result refused = RunWmk({"salvage", damaged, "--out", out});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("--declare PATH"), std::string::npos) << refused.err;
  EXPECT_FALSE(std::filesystem::exists(out));

  Result r = RunWmk({"salvage", damaged, "--out", out, "--declare", Fixture("orders.decl"), "--table", "UNNAMED"});
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_EQ(RunWmk({"check", out}).status, 0);
  const std::set<std::string> rows = Rows(RunWmk({"export", out, "--raw", "--key", "KEYNUMBER"}).out);
  EXPECT_EQ(long(rows.size()), Reported(r.out, "records copied"));
  // At most the page's records are lost or have lost a note.
  EXPECT_GE(rows.size() + onPage, size_t(kRecords));
  size_t changed = 0;
  for (const std::string& row : rows) changed += masterRows_.count(row) ? 0 : 1;
  EXPECT_LE(changed, onPage);
}

TEST_F(SALVAGE_SUITE, ADamagedHeaderIsSearchedPageByPage) {
  const std::string damaged = Copy();
  ASSERT_TRUE(OverwriteHeader(damaged, 0x5A));
  EXPECT_EQ(RunWmk({"check", damaged}).status, 1);
  const std::string out = dir_.File("new.wmk");
  Result r = RunWmk({"salvage", damaged, "--out", out});
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_NE(r.out.find("the file header is damaged"), std::string::npos) << r.out;
  EXPECT_EQ(RunWmk({"check", out}).status, 0);
  EXPECT_EQ(Rows(RunWmk({"export", out, "--raw", "--key", "KEYNUMBER"}).out), masterRows_);
}

TEST_F(SALVAGE_SUITE, ASoundFileCopiesWholeAndAnExistingTargetIsNeverTouched) {
  const std::string out = dir_.File("new.wmk");
  Result r = RunWmk({"salvage", master_, "--out", out});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(Reported(r.out, "records copied"), kRecords);
  EXPECT_EQ(Reported(r.out, "records lost on unreadable pages"), 0);
  EXPECT_EQ(Rows(RunWmk({"export", out, "--raw", "--key", "KEYNUMBER"}).out), masterRows_);

  const std::string before = ReadAll(out);
  Result again = RunWmk({"salvage", master_, "--out", out});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("exists already"), std::string::npos) << again.err;
  EXPECT_EQ(ReadAll(out), before);
  EXPECT_EQ(RunWmk({"salvage", master_}).status, 2);
}

// An encrypted file is read with its password even when its header is gone, and the copy is
// encrypted with the same password.
TEST(SALVAGE_ENCRYPTED_SUITE, TheCopyKeepsTheCipherAndThePasswordIsNeededToRead) {
  TempFolder dir("wmk-test");
  const std::string file = dir.File("secret.wmk"), out = dir.File("new.wmk");
  const std::string decl = ReadAll(Fixture("data.decl"));
  WriteText(dir.File("decl"), std::string(decl).replace(decl.find(",CREATE"), 7, ",CREATE,ENCRYPT"));
  const std::vector<std::string> password = {"WMK_PASSWORD=s3cret pass"};
  ASSERT_EQ(RunWmk({"create", file, "--declare", dir.File("decl")}, password).status, 0);
  std::string csv = "COMPANY,URL\n";
  for (int i = 1; i <= 300; ++i) csv += "Zeta " + std::to_string(i) + ",https://z.example/" + std::to_string(i) + "\n";
  WriteText(dir.File("rows.csv"), csv);
  ASSERT_EQ(RunWmk({"import", file, "--csv", dir.File("rows.csv")}, password).status, 0);
  const std::string before = RunWmk({"export", file}, password).out;
  ASSERT_TRUE(OverwriteHeader(file, 0));
  Result r = RunWmk({"salvage", file, "--out", out}, password);
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_EQ(Reported(r.out, "records copied"), 300) << r.out;
  EXPECT_EQ(RunWmk({"export", out}).status, 1);
  EXPECT_EQ(RunWmk({"export", out}, password).out, before);
  EXPECT_EQ(RunWmk({"check", out}, password).status, 0);
  EXPECT_EQ(ReadAll(out).find("Zeta"), std::string::npos);
}

}  // namespace
}  // namespace wmk_test
