// Kill campaign: the wmk tool is killed (SIGKILL) at random moments while it imports 200,000
// DATA rows in transactions of 1, 100 and 1,000 rows into a file that already holds records,
// while it packs a file or rebuilds its keys, and a child process of this test is killed
// during transactions over two files. After every kill:
//   - a read-only open sees whole transactions only, and every transaction the importer
//     reported committed (its progress log) is there;
//   - the next writer recovers the file: it then names no unfinished commit and holds the
//     same rows;
//   - the file is sound: `wmk check` and a read of every record after every kill of PACK and
//     BUILD, after every fifth two-file kill, and on the import's file when it is left (at the
//     end, and before the import starts over). Between those, a kill costs little whatever
//     the size the file has reached: the rows are counted (RECORDS of the file and of every
//     key) and looked up at both ends of each importer's rows, not read.
//
// The imports are one import of the 200,000 rows of a CSV, killed again and again: each kill
// ends an import of the rows not yet in the file, in transactions of 1, 100 or 1,000 rows by
// turns, and the next import goes on from the rows the file holds after the kill (it is the
// next writer, and recovers the file first). So the kills fall all along the import, at every
// size of the file; once all 200,000 rows are in, it starts over on a fresh copy of the
// prefilled file.
//
// Environment: MIVO_KILLS the kills of the import test (default 100; PACK and BUILD get a third
// of it, the two-file transactions, whose kills cost least, two thirds: 200 kills in all);
// MIVO_STRESS_SECONDS the time budget of each test (default 120 s for the imports, 60 s for
// the others; a test that reaches it starts no more kills and says so); MIVO_STRESS_SEED the
// seed (printed; a failure names the seed and the kill); MIVO_FULL_CHECK_EVERY a full check
// after every n-th kill of the imports and of the two-file transactions.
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
#include <sstream>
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
// Full checks (`wmk check` and every record read in key order) in the imports and the
// two-file transactions: after every n-th kill, unless MIVO_FULL_CHECK_EVERY says otherwise
// (0: none but those on the file left). A kill whose counts look wrong gets one too, to tell
// what is wrong.
constexpr long kFullCheckEveryImport = 0;
constexpr long kFullCheckEveryPair = 5;

struct Figures {
  int kills = 0;
  int filesChecked = 0;
  int fullChecks = 0;
  int pendingCommits = 0;          // files whose header named an unfinished commit after a kill
  int afterCommits = 0;            // files checked after a transaction was reported committed
  long transactionsChecked = 0;    // reported-committed transactions found in place
};

long MillisecondsSince(Clock::time_point start) {
  return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

class KillCampaign : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder = new CampaignFolder("wmk-kills");
    std::ofstream(folder->File("data.decl")) << DataDeclaration();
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
    if (f.kills >= wanted || ::testing::Test::HasFailure()) return false;
    if (Clock::now() - started < std::chrono::seconds(seconds)) return true;
    std::cout << "[ kills ] time budget of " << seconds << " s reached after " << f.kills << " of "
              << wanted << " kills\n";
    return false;
  }

  // A fresh copy of the prefilled file at `path`.
  static void FreshCopy(const std::string& path) {
    fs::remove(path);
    fs::copy_file(folder->File("base.wmk"), path);
  }

  // The import's rows, kept in memory so that the rest of them from any row on is written out
  // at little cost.
  void ReadImportRows() {
    WriteDataRows(folder->File("rows.csv"), "imp", kImportRows, 7);
    std::ifstream in(folder->File("rows.csv"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    rows = text.str();
    rowStarts.clear();
    for (size_t at = rows.find('\n'); at != std::string::npos && at + 1 < rows.size(); at = rows.find('\n', at + 1)) {
      rowStarts.push_back(at + 1);
    }
    ASSERT_EQ(rowStarts.size(), size_t(kImportRows));
  }
  // The CSV of the import's rows from row `first` on (header row first).
  void WriteRowsFrom(const std::string& path, int first) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(rows.data(), std::streamsize(rowStarts[0]));
    if (first < kImportRows) {
      const size_t at = rowStarts[size_t(first)];
      out.write(rows.data() + at, std::streamsize(rows.size() - at));
    }
  }

  // A random pause of up to `maxMs` milliseconds (microsecond steps).
  void PauseUpTo(long maxMs) {
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % (uint64_t(std::max(0L, maxMs)) * 1000 + 1)));
  }

  // What a file must hold after a kill of the importer `tag`: at least the rows reported
  // committed, at most one transaction more, and whole transactions of `unit` rows counted
  // from `from` (the rows it held when that import started) unless all `all` rows are in.
  struct Expect {
    std::string tag;
    int atLeast = 0;
    int atMost = 0;
    int unit = 1;
    int from = 0;
    int all = 0;
  };

  // The checks after a kill; `full` adds `wmk check` and a read of every record. Returns the
  // rows the file holds of the first expectation's tag (-1 after a failure).
  int CheckAfterKill(const std::string& path, const std::vector<Expect>& expected,
                     const std::string& what, bool full, Figures* figures) {
    ++figures->filesChecked;
    const bool pending = !HeaderSettled(path);
    if (pending) ++figures->pendingCommits;
    const std::string where = what + ", kill " + std::to_string(figures->kills) + ", seed " + std::to_string(seed);
    std::map<std::string, int> known = {{"pre", kPrefillRows}};
    const std::string counted = expected.empty() ? std::string("none") : expected.front().tag;
    // Read-only first: nothing may change the file yet.
    Holding viewed = CountHolding(path, false, counted, known);
    if (viewed.error != 0 || !viewed.problem.empty()) full = true;  // tell more
    if (full) {
      ++figures->fullChecks;
      const Holding read = ReadHolding(path, false);
      EXPECT_EQ(read.error, 0) << where << ": read-only open: " << mivo::ERROR();
      EXPECT_EQ(read.problem, "") << where;
      EXPECT_EQ(read.rows, viewed.rows) << where << ": the rows read differ from the rows counted";
      Result check = RunWmk({"check", path});
      EXPECT_EQ(LastLine(check.out), "sound") << where << "\n" << check.out << check.err;
    }
    EXPECT_EQ(viewed.error, 0) << where << ": read-only open: " << mivo::ERROR();
    EXPECT_EQ(viewed.problem, "") << where;
    for (const Expect& e : expected) {
      const int held = viewed.Rows(e.tag);
      EXPECT_GE(held, e.atLeast) << where << ": a transaction reported committed is missing (" << e.tag << ")";
      EXPECT_LE(held, e.atMost) << where << " (" << e.tag << ")";
      EXPECT_TRUE((held - e.from) % e.unit == 0 || held == e.all)
          << where << ": " << held << " rows of " << e.tag << " after " << e.from
          << " are no whole transactions of " << e.unit;
      if (e.atLeast > e.from) ++figures->afterCommits;
      figures->transactionsChecked += (e.atLeast - e.from) / e.unit;
    }
    // The next writer recovers and sees the same.
    const Holding recovered = CountHolding(path, true, counted, known);
    EXPECT_EQ(recovered.error, 0) << where << ": open for writing: " << mivo::ERROR();
    EXPECT_EQ(recovered.problem, "") << where;
    EXPECT_EQ(recovered.rows, viewed.rows) << where;
    EXPECT_EQ(recovered.records, viewed.records) << where;
    EXPECT_TRUE(HeaderSettled(path)) << where << ": the writer left an unfinished commit";
    if (::testing::Test::HasFailure()) {
      std::cout << "[ kills ] failed at " << where << (pending ? " (an unfinished commit was on disk)" : "")
                << "\n";
      return -1;
    }
    return viewed.Rows(counted);
  }

  // The full check of a file left for good: every row read and `wmk check`.
  void ExpectSound(const std::string& path, int importRows, const std::string& what) {
    const Holding read = ReadHolding(path, false);
    EXPECT_EQ(read.error, 0) << what << ", seed " << seed;
    EXPECT_EQ(read.problem, "") << what << ", seed " << seed;
    EXPECT_EQ(read.Rows("pre"), kPrefillRows) << what << ", seed " << seed;
    EXPECT_EQ(read.Rows("imp"), importRows) << what << ", seed " << seed;
    Result check = RunWmk({"check", path});
    EXPECT_EQ(LastLine(check.out), "sound") << what << ", seed " << seed << "\n" << check.out << check.err;
  }

  void Report(const Figures& f) {
    std::cout << "[ kills ] " << f.kills << " kills, " << f.filesChecked << " files checked ("
              << f.pendingCommits << " named an unfinished commit, " << f.afterCommits
              << " after reported commits, " << f.fullChecks << " fully checked), " << f.transactionsChecked
              << " reported transactions checked, " << MillisecondsSince(started) / 1000 << " s\n";
  }

  static CampaignFolder* folder;
  std::string rows;
  std::vector<size_t> rowStarts;
  uint64_t seed = 0;
  std::mt19937_64 rng;
  Clock::time_point started;
  long seconds = EnvNumber("MIVO_STRESS_SECONDS", 60);
};

CampaignFolder* KillCampaign::folder = nullptr;

TEST_F(KillCampaign, ImportOfTwoHundredThousandRowsInTransactionsOfOneHundredAndAThousand) {
  const long wanted = EnvNumber("MIVO_KILLS", 100);
  const long fullEvery = EnvNumber("MIVO_FULL_CHECK_EVERY", kFullCheckEveryImport);
  seconds = EnvNumber("MIVO_STRESS_SECONDS", 120);
  ASSERT_NO_FATAL_FAILURE(ReadImportRows());
  const std::string path = folder->File("import.wmk");
  const std::string csv = folder->File("rest.csv");
  const std::string log = folder->File("import.log");
  const std::string output = folder->File("import.out");
  // Per transaction size: how many transactions an import may commit before the moment of its
  // kill is drawn (0 up to this), and how long the import takes to its first commit and from
  // one commit to the next (milliseconds; first guesses, then measured). With no transaction
  // before it, the kill falls anywhere from the start of the import to its first commit: the
  // start, the recovery of the file, the first transaction and its commit; else anywhere in
  // the transaction after the last one waited for, its commit included.
  struct Size {
    int unit;
    int maxAhead;
    long firstCommitMs;
    long transactionMs;
  };
  Size sizes[] = {{1, 40, 300, 10}, {100, 2, 600, 300}, {1000, 1, 2500, 2000}};
  const int order[] = {0, 1, 2, 0, 1};  // a transaction of 1,000 rows takes long: kill it less often
  FreshCopy(path);
  int inFile = 0;       // the import's rows the file holds
  int passes = 0;       // imports of all 200,000 rows finished
  int furthest = 0;
  Figures figures;
  int round = 0;
  while (Continue(figures, wanted)) {
    Size& size = sizes[order[round++ % 5]];
    if (inFile >= kImportRows) {
      ++passes;
      FreshCopy(path);
      inFile = 0;
    }
    WriteRowsFrom(csv, inFile);
    fs::remove(log);
    const Clock::time_point begin = Clock::now();
    const pid_t importer = StartWmk({"import", path, "--csv", csv, "--commit-every", std::to_string(size.unit),
                                     "--progress-log", log},
                                    output);
    const int ahead = int(rng() % uint64_t(size.maxAhead + 1)) * size.unit;
    int reported = 0, status = -1;
    bool ended = false;
    long firstMs = -1, lastMs = -1;
    int firstReported = 0, lastReported = 0;
    while (reported < ahead && !ended) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      reported = ReportedCommitted(log);
      if (reported > lastReported) {
        lastMs = MillisecondsSince(begin);
        if (firstMs < 0) firstMs = lastMs, firstReported = reported;
        lastReported = reported;
      }
      int raw = 0;
      ended = waitpid(importer, &raw, WNOHANG) == importer;
      if (ended) status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      if (!ended && MillisecondsSince(begin) > 600000) {
        kill(importer, SIGKILL);
        WaitWmk(importer);
        FAIL() << "the import makes no progress; seed " << seed << ", kill " << figures.kills;
      }
    }
    if (firstMs >= 0) size.firstCommitMs = firstMs;
    if (lastReported > firstReported) {
      size.transactionMs = std::max(1L, (lastMs - firstMs) * size.unit / (lastReported - firstReported));
    } else if (firstMs >= 0) {
      size.transactionMs = std::max(1L, firstMs * 9 / 10);  // one commit seen: most of it was its transaction
    }
    if (!ended) {
      PauseUpTo(ahead == 0 ? size.firstCommitMs * 11 / 10 : size.transactionMs * 5 / 4);
      kill(importer, SIGKILL);
      status = WaitWmk(importer);
    }
    reported = ReportedCommitted(log);
    if (status > 0) {
      ADD_FAILURE() << "the import failed; seed " << seed << ", kill " << figures.kills << "\n" << ReadAll(output);
      break;
    }
    if (status == -1) ++figures.kills;  // else it finished the rows before its kill
    const bool full = fullEvery > 0 && figures.kills % fullEvery == 0;
    const int atLeast = inFile + reported;
    const int held = CheckAfterKill(
        path, {{"imp", atLeast, std::min(kImportRows, atLeast + size.unit), size.unit, inFile, kImportRows}},
        "import of rows " + std::to_string(inFile) + " on in transactions of " + std::to_string(size.unit), full,
        &figures);
    if (held < 0) break;
    if (held >= kImportRows) ExpectSound(path, held, "the finished import");
    inFile = held;
    furthest = std::max(furthest, inFile);
  }
  // The file as the last kill and its recovery left it.
  if (!HasFailure() && inFile < kImportRows) ExpectSound(path, inFile, "the file after the last kill");
  Report(figures);
  std::cout << "[ kills ] the import reached row " << furthest << " of " << kImportRows << " ("
            << passes << " imports finished whole)\n";
  EXPECT_GT(figures.afterCommits, 0);
}

TEST_F(KillCampaign, PackAndBuild) {
  const long wanted = EnvNumber("MIVO_KILLS", 100) / 3;
  const std::string path = folder->File("maintain.wmk");
  // How long each takes un-killed, so that kills fall anywhere in it.
  std::map<std::string, long> tookMs;
  for (const char* command : {"pack", "build"}) {
    FreshCopy(path);
    const auto begin = Clock::now();
    Result done = RunWmk({command, path});
    ASSERT_EQ(done.status, 0) << command << ": " << done.err;
    tookMs[command] = std::max(1L, MillisecondsSince(begin));
    ASSERT_EQ(LastLine(RunWmk({"check", path}).out), "sound") << command << " un-killed";
  }
  Figures figures;
  while (Continue(figures, wanted)) {
    const std::string command = figures.kills % 2 == 0 ? "pack" : "build";
    FreshCopy(path);
    const pid_t worker = StartWmk({command, path});
    // Every other kill falls in the last part of the run, where the commit writes.
    const long took = tookMs[command];
    if (figures.kills % 4 < 2) {
      PauseUpTo(took * 11 / 10);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(took * 6 / 10));
      PauseUpTo(took / 2);
    }
    kill(worker, SIGKILL);
    WaitWmk(worker);
    ++figures.kills;
    // Before or after, the file holds the same rows; every page may have moved.
    if (CheckAfterKill(path, {}, command, true, &figures) < 0) break;
  }
  Report(figures);
}

// A child of this test commits transactions over two files through the control file; each
// transaction adds the same rows to both. Both files must always hold the same rows.
TEST_F(KillCampaign, TransactionsOverTwoFiles) {
  const long wanted = EnvNumber("MIVO_KILLS", 100) * 2 / 3 + 1;
  const long fullEvery = EnvNumber("MIVO_FULL_CHECK_EVERY", kFullCheckEveryPair);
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
    PauseUpTo(800);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended before it was killed: " << status;
    ++figures.kills;
    const int reported = ReportedCommitted(log);
    const std::vector<Expect> expect = {{"imp", reported, reported + kUnit, kUnit, 0, kImportRows}};
    const bool full = figures.kills % fullEvery == 0;
    const int heldA = CheckAfterKill(pathA, expect, "two-file transaction, file a", full, &figures);
    if (heldA < 0) break;
    const int heldB = CheckAfterKill(pathB, expect, "two-file transaction, file b", full, &figures);
    if (heldB < 0) break;
    EXPECT_EQ(heldA, heldB) << "the two files hold different rows; kill " << figures.kills << ", seed " << seed;
  }
  Report(figures);
}

}  // namespace
}  // namespace wmk_test
