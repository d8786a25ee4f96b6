// Kill campaign: the wmk tool is killed (SIGKILL) at a random moment while it imports 200,000
// DATA rows (transactions of 1, 100 and 1,000 rows) into a file that already holds records,
// while it packs the file or rebuilds its keys, and a child process of this test is killed
// during transactions over two files. After every kill:
//   - a read-only open sees whole transactions only, and every transaction the importer
//     reported committed (its progress log) is there;
//   - `wmk check` finds the file sound;
//   - the next writer recovers the file: it then names no unfinished commit and holds the
//     same rows.
// Each round copies a prefilled file and kills within its first seconds, so that a kill costs
// little. MIVO_KILLS sets the kills of the import test (default 130; pack and build, and the
// two-file transactions, get a quarter of it and 3 more each: 200 kills in all),
// MIVO_STRESS_SECONDS the time budget of each test (default 100 s for the imports, 50 s for the
// others; a test that reaches it stops and says so), MIVO_STRESS_SEED the seed (printed).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <thread>

#include "data_campaign.h"
#include "runtime/core/error_state.h"
#include "runtime/files/statements.h"
#include "runtime/files/transaction.h"
#include "runtime/files/wmk/wmk_driver.h"
#include "runtime/values/field.h"
#include "tests/support/data_shape.h"
#include "wmk_process.h"

namespace wmk_test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kImportRows = 200000;
constexpr int kPrefillRows = 1000;

struct Figures {
  int kills = 0;
  int filesChecked = 0;
  int pendingCommits = 0;          // files whose header named an unfinished commit after a kill
  int afterCommits = 0;            // files checked after a transaction was reported committed
  long transactionsChecked = 0;    // reported-committed transactions found in place
};

class KillCampaign : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder = new CampaignFolder("wmk-kills");
    std::ofstream(folder->File("data.decl")) << DataDeclaration();
    WriteDataRows(folder->File("rows.csv"), "imp", kImportRows, 7);
    WriteDataRows(folder->File("prefill.csv"), "pre", kPrefillRows, 11);
    const std::string base = folder->File("base.wmk");
    ASSERT_EQ(RunWmk({"create", base, "--declare", folder->File("data.decl")}).status, 0);
    Result filled = RunWmk({"import", base, "--csv", folder->File("prefill.csv"), "--commit-every", "500"});
    ASSERT_EQ(filled.status, 0) << filled.err;
  }
  static void TearDownTestSuite() {
    delete folder;
    folder = nullptr;
  }

  void SetUp() override {
    seed = uint64_t(EnvNumber("MIVO_STRESS_SEED", long(std::random_device{}() & 0x7FFFFFFF)));
    rng.seed(seed);
    started = Clock::now();
    std::cout << "[ kills ] " << ::testing::UnitTest::GetInstance()->current_test_info()->name()
              << ": seed " << seed << " (MIVO_STRESS_SEED)\n";
  }

  bool Continue(const Figures& f, long wanted) const {
    if (f.kills >= wanted) return false;
    if (Clock::now() - started < std::chrono::seconds(seconds)) return true;
    std::cout << "[ kills ] time budget of " << seconds << " s reached\n";
    return false;
  }

  // A fresh copy of the prefilled file at `path`.
  static void FreshCopy(const std::string& path) {
    fs::remove(path);
    fs::copy_file(folder->File("base.wmk"), path);
  }

  // A random pause of up to `maxMs` milliseconds (microsecond steps).
  void PauseUpTo(int maxMs) {
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % (uint64_t(maxMs) * 1000 + 1)));
  }

  // The checks after a kill. `expected` gives, per tag, the rows the file must hold at least
  // (reported committed) and at most; rows must be a multiple of `unit` (whole transactions)
  // unless all of them are in. Returns false after the first failure.
  struct Expect {
    std::string tag;
    int atLeast = 0;
    int atMost = 0;
    int unit = 1;
    int all = 0;
  };
  bool CheckAfterKill(const std::string& path, const std::vector<Expect>& expected,
                      const std::string& what, Figures* figures) {
    ++figures->filesChecked;
    if (!HeaderSettled(path)) ++figures->pendingCommits;
    const std::string where = what + ", kill " + std::to_string(figures->kills) + ", seed " + std::to_string(seed);
    // Read-only first: nothing may change the file yet.
    const Holding viewed = ReadHolding(path, false);
    EXPECT_EQ(viewed.error, 0) << where << ": read-only open: " << mivo::ERROR();
    EXPECT_EQ(viewed.problem, "") << where;
    EXPECT_EQ(viewed.Rows("pre"), kPrefillRows) << where;
    for (const Expect& e : expected) {
      const int rows = viewed.Rows(e.tag);
      EXPECT_GE(rows, e.atLeast) << where << ": a transaction reported committed is missing (" << e.tag << ")";
      EXPECT_LE(rows, e.atMost) << where << " (" << e.tag << ")";
      EXPECT_TRUE(rows % e.unit == 0 || rows == e.all) << where << ": " << rows << " rows of " << e.tag
                                                       << " are no whole transactions of " << e.unit;
      if (e.atLeast > 0) ++figures->afterCommits;
      figures->transactionsChecked += e.atLeast / e.unit;
    }
    Result check = RunWmk({"check", path});
    EXPECT_EQ(LastLine(check.out), "sound") << where << "\n" << check.out << check.err;
    // The next writer recovers and sees the same.
    const Holding recovered = ReadHolding(path, true);
    EXPECT_EQ(recovered.error, 0) << where << ": open for writing: " << mivo::ERROR();
    EXPECT_EQ(recovered.rows, viewed.rows) << where;
    EXPECT_EQ(recovered.records, viewed.records) << where;
    EXPECT_TRUE(HeaderSettled(path)) << where << ": the writer left an unfinished commit";
    return !::testing::Test::HasFailure();
  }

  void Report(const Figures& f) {
    std::cout << "[ kills ] " << f.kills << " kills, " << f.filesChecked << " files checked ("
              << f.pendingCommits << " named an unfinished commit, " << f.afterCommits
              << " after reported commits), " << f.transactionsChecked << " reported transactions checked, "
              << std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started).count() << " s\n";
  }

  static CampaignFolder* folder;
  uint64_t seed = 0;
  std::mt19937_64 rng;
  Clock::time_point started;
  long seconds = EnvNumber("MIVO_STRESS_SECONDS", 50);
};

CampaignFolder* KillCampaign::folder = nullptr;

TEST_F(KillCampaign, ImportsOfTransactionsOfOneHundredAndAThousandRows) {
  const long wanted = EnvNumber("MIVO_KILLS", 130);
  seconds = EnvNumber("MIVO_STRESS_SECONDS", 100);
  const std::string path = folder->File("import.wmk");
  const std::string log = folder->File("import.log");
  const int units[] = {1, 100, 1000};
  Figures figures;
  while (Continue(figures, wanted)) {
    const int unit = units[figures.kills % 3];
    FreshCopy(path);
    fs::remove(log);
    const pid_t importer = StartWmk({"import", path, "--csv", folder->File("rows.csv"), "--commit-every",
                                     std::to_string(unit), "--progress-log", log});
    // Within the first seconds: the larger transactions need longer to commit one.
    PauseUpTo(unit == 1000 ? 2500 : 1200);
    kill(importer, SIGKILL);
    const int status = WaitWmk(importer);
    ASSERT_EQ(status, -1) << "the import ended before it was killed; use more rows";
    ++figures.kills;
    const int reported = ReportedCommitted(log);
    if (!CheckAfterKill(path, {{"imp", reported, reported + unit, unit, kImportRows}},
                        "import in transactions of " + std::to_string(unit), &figures)) {
      break;
    }
  }
  Report(figures);
  EXPECT_GT(figures.afterCommits, 0);
}

TEST_F(KillCampaign, PackAndBuild) {
  const long wanted = EnvNumber("MIVO_KILLS", 130) / 4 + 3;
  const std::string path = folder->File("maintain.wmk");
  // How long each takes un-killed, so that kills fall anywhere in it.
  std::map<std::string, long> tookMs;
  for (const char* command : {"pack", "build"}) {
    FreshCopy(path);
    const auto begin = Clock::now();
    Result done = RunWmk({command, path});
    ASSERT_EQ(done.status, 0) << command << ": " << done.err;
    tookMs[command] = std::max<long>(
        1, long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count()));
  }
  Figures figures;
  while (Continue(figures, wanted)) {
    const std::string command = figures.kills % 2 == 0 ? "pack" : "build";
    FreshCopy(path);
    const pid_t worker = StartWmk({command, path});
    PauseUpTo(int(tookMs[command] * 11 / 10));
    kill(worker, SIGKILL);
    WaitWmk(worker);
    ++figures.kills;
    if (!CheckAfterKill(path, {}, command, &figures)) break;
  }
  Report(figures);
}

// A child of this test commits transactions over two files through the control file; each
// transaction adds the same rows to both. Both files must always hold the same rows.
TEST_F(KillCampaign, TransactionsOverTwoFiles) {
  const long wanted = EnvNumber("MIVO_KILLS", 130) / 4 + 3;
  const std::string pathA = folder->File("pair-a.wmk"), pathB = folder->File("pair-b.wmk");
  const std::string log = folder->File("pair.log");
  constexpr int kUnit = 20;
  Figures figures;
  while (Continue(figures, wanted)) {
    FreshCopy(pathA);
    FreshCopy(pathB);
    fs::remove(log);
    for (const char* name : {"wendmark.TCF"}) fs::remove(folder->File(name));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      mivo::wmk::InstallWmkDriver();
      std::string nameA = pathA, nameB = pathB;
      mivo::files::FileDescriptor a = mivo::testing::DeclareDataShape({.path = &nameA, .thread = false});
      mivo::files::FileDescriptor b = mivo::testing::DeclareDataShape({.path = &nameB, .thread = false});
      namespace access = mivo::files::AccessMode;
      mivo::files::Open(a, access::ReadWrite | access::DenyNone);
      mivo::files::Open(b, access::ReadWrite | access::DenyNone);
      std::ofstream progress(log, std::ios::app);
      for (int committed = 0; committed < kImportRows; committed += kUnit) {
        mivo::files::Logout(0, {&a, &b});
        for (int i = committed; i < committed + kUnit; ++i) {
          char id[24];
          std::snprintf(id, sizeof id, "imp-%07d", i);
          for (mivo::files::FileDescriptor* f : {&a, &b}) {
            f->ClearRecord();
            FieldFromText(f->Field(1), "Company " + std::to_string(i % 613));
            FieldFromText(f->Field(3), id);
            FieldFromText(f->Field(5), "https://example.com/pair/" + std::to_string(i));
            mivo::files::Add(*f);
            if (mivo::ERRORCODE() != 0) _exit(2);
          }
        }
        mivo::files::Commit();
        if (mivo::ERRORCODE() != 0) _exit(3);
        progress << "committed " << committed + kUnit << std::endl;
      }
      _exit(0);
    }
    PauseUpTo(1500);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended before it was killed: " << status;
    ++figures.kills;
    const int reported = ReportedCommitted(log);
    const std::vector<Expect> expect = {{"imp", reported, reported + kUnit, kUnit, kImportRows}};
    if (!CheckAfterKill(pathA, expect, "two-file transaction, file a", &figures)) break;
    if (!CheckAfterKill(pathB, expect, "two-file transaction, file b", &figures)) break;
    EXPECT_EQ(ReadHolding(pathA, false).rows, ReadHolding(pathB, false).rows) << "seed " << seed;
  }
  Report(figures);
}

}  // namespace
}  // namespace wmk_test
