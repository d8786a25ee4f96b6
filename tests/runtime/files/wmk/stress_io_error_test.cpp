// I/O errors at every operation of a workload: the n-th operation of a kind (open, read, write,
// flush, size, truncate, lock, unlock, share) fails once or from then on, or the n-th write is
// cut short by a full disk. Whatever fails, no step may report success for a change that is not
// on disk, every change a step reported done must be there, a failed step is either wholly there
// or not at all (every file of a transaction alike), and the files walk clean afterwards. After
// a single failure the program goes on working with the files.
//
// Writes, flushes, truncates and opens are failed at every n; the many reads and locks at a
// sample (fixed seed, MIVO_STRESS_SEED overrides; MIVO_STRESS_SCALE multiplies the sample).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>

#include "runtime/core/error_state.h"
#include "runtime/files/statements.h"
#include "runtime/files/wmk/physical_file.h"
#include "runtime/platform/faulty_file_system.h"
#include "tests/runtime/files/wmk/driver_test_files.h"
#include "tests/runtime/files/wmk/stress_workload.h"

namespace mivo::wmk::stress {
namespace {

using namespace mivo::files;
using platform::IoOp;

constexpr int32_t kReadShared = AccessMode::ReadOnly | AccessMode::DenyNone;
constexpr int32_t kWriteShared = AccessMode::ReadWrite | AccessMode::DenyNone;
constexpr int kRecords = 12;

// One armed fault.
struct Injection {
  IoOp op = IoOp::Write;
  uint64_t n = 1;
  platform::IoError error = 29;
  bool persistent = false;
  bool shortWrite = false;
  std::string Text() const {
    static const std::map<IoOp, const char*> names = {
        {IoOp::Open, "open"},   {IoOp::Read, "read"},   {IoOp::Write, "write"},       {IoOp::Flush, "flush"},
        {IoOp::Size, "size"},   {IoOp::Truncate, "truncate"}, {IoOp::Lock, "lock"}, {IoOp::Unlock, "unlock"},
        {IoOp::Share, "share"}};
    std::string text = shortWrite ? std::string("short write") : std::string(names.at(op));
    return text + " #" + std::to_string(n) + " error " + std::to_string(error) +
           (persistent ? " and every later one" : " once");
  }
};

class IoErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    base = dir.File("base");
    work = dir.File("work");
    reference = dir.File("reference");
    std::filesystem::create_directories(base);
    savedWaits = CurrentLockWaits();
    // A lock that fails for good must not hold a run up for half a minute.
    CurrentLockWaits() = LockWaits{150, 150, 150};
    started = std::chrono::steady_clock::now();
  }
  void TearDown() override {
    platform::InstallFileSystem(nullptr);
    CurrentLockWaits() = savedWaits;
  }

  // The state after exactly the steps of `mask` (bit i: step i), run on a copy of the base.
  const FilesState& StateOf(uint32_t mask, PeopleFiles& files) {
    auto it = stateCache.find(mask);
    if (it != stateCache.end()) return it->second;
    CopyFolder(base, reference);
    files.MoveTo(reference);
    std::vector<bool> only;
    for (size_t i = 0; i < steps.size(); ++i) only.push_back((mask >> i) & 1);
    for (int error : RunSteps(files, steps, &only)) EXPECT_TRUE(error == 0 || error == -1);
    FilesState state = files.State(kReadShared);
    files.MoveTo(work);
    return stateCache.emplace(mask, std::move(state)).first->second;
  }

  bool OutOfTime() const {
    return std::chrono::steady_clock::now() - started > std::chrono::seconds(StressSeconds(45));
  }

  // Runs the workload with `injection` armed and checks the outcome. False when the fault was
  // never reached.
  bool RunInjected(PeopleFiles& files, platform::FaultyFileSystem& faulty, const Injection& injection) {
    CopyFolder(base, work);
    files.MoveTo(work);
    faulty.ClearFaults();
    faulty.ResetCounts();
    const uint64_t injectedBefore = faulty.InjectedFailures();
    if (injection.shortWrite) {
      faulty.ShortWriteNth(injection.n, 100, injection.error);
    } else {
      faulty.FailNth(injection.op, injection.n, injection.error, injection.persistent);
    }
    std::vector<int> errors;
    std::vector<uint64_t> injectedAfter;
    for (const Step& step : steps) {
      errors.push_back(step.run(files));
      injectedAfter.push_back(faulty.InjectedFailures() - injectedBefore);
    }
    faulty.ClearFaults();
    if (injectedAfter.back() == 0) return false;

    const std::string where = injection.Text();
    uint32_t succeeded = 0, failed = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
      if (errors[i] == 0) succeeded |= 1u << i;
      else failed |= 1u << i;
      if (injectedAfter[i] == 0) {
        EXPECT_EQ(errors[i], 0) << where << ": " << steps[i].name << " failed before the fault";
      }
    }
    ++outcomes[errors[FirstFaulted(injectedAfter)] == 0 ? "the step that met the fault reported success"
                                                          : "the step that met the fault reported its error"];
    const FilesState now = files.State(kReadShared);
    EXPECT_TRUE(PeopleFiles::Clean(now)) << where << ":" << Describe(now);
    // Every step reported done is there; a failed one wholly or not at all.
    bool fits = false;
    uint32_t landed = 0;
    for (uint32_t extra = failed;; extra = (extra - 1) & failed) {
      if (StateOf(succeeded | extra, files) == now) {
        fits = true;
        landed = extra;
        break;
      }
      if (extra == 0) break;
    }
    EXPECT_TRUE(fits) << where << ": the files hold neither the steps reported done nor those plus whole failed steps"
                      << StepReport(errors) << Describe(now);
    if (fits && landed != 0) ++outcomes["a step that reported an error was committed all the same"];
    if (!injection.persistent) {
      // The program goes on: a later change in the same process works and is kept.
      FileDescriptor& f = files.File(0);
      Open(f, kWriteShared);
      testing::SetPerson(f, 777777, "Later");
      Add(f);
      EXPECT_EQ(ERRORCODE(), 0) << where << ": an ADD after the fault: " << ERROR() << " " << FILEERROR();
      Close(f);
    }
    return true;
  }

  static size_t FirstFaulted(const std::vector<uint64_t>& injectedAfter) {
    size_t i = 0;
    while (i + 1 < injectedAfter.size() && injectedAfter[i] == 0) ++i;
    return i;
  }

  std::string StepReport(const std::vector<int>& errors) const {
    std::string text;
    for (size_t i = 0; i < steps.size(); ++i) text += "\n    " + steps[i].name + ": " + std::to_string(errors[i]);
    return text;
  }

  ScratchDir dir;
  std::string base, work, reference;
  LockWaits savedWaits;
  std::vector<Step> steps;
  std::map<uint32_t, FilesState> stateCache;
  std::map<std::string, size_t> outcomes;
  std::chrono::steady_clock::time_point started;
  int failingInjections = 0;

  // Every planned injection over `steps`; writes cut short too when `withShortWrites`.
  void RunCampaign();
  bool withShortWrites = false;
};

void IoErrors::RunCampaign() {
  PeopleFiles files(base, {"a.wmk", "b.wmk"});
  ASSERT_EQ(FillPeople(files, kRecords, 200), 0);
  platform::FaultyFileSystem faulty;
  platform::InstallFileSystem(&faulty);
  // A clean run: every step works, and the operations it takes are counted.
  CopyFolder(base, work);
  files.MoveTo(work);
  faulty.ResetCounts();
  for (int error : RunSteps(files, steps)) ASSERT_EQ(error, 0);
  std::map<IoOp, uint64_t> counts;
  for (IoOp op : {IoOp::Open, IoOp::Read, IoOp::Write, IoOp::Flush, IoOp::Size, IoOp::Truncate, IoOp::Lock,
                  IoOp::Unlock, IoOp::Share}) {
    counts[op] = faulty.Count(op);
  }
  ASSERT_EQ(files.State(kReadShared), StateOf((1u << steps.size()) - 1, files));

  // The injections: every write, flush, truncate and open; a sample of the rest.
  const uint64_t seed = StressSeed(911);
  std::mt19937_64 rng(seed);
  const size_t sampled = size_t(24 * StressScale());
  std::vector<Injection> plan;
  // Writing operations first: a run cut short by its time budget covers them whole.
  const std::vector<std::pair<IoOp, std::vector<platform::IoError>>> errorsOf = {
      {IoOp::Write, {29, 39}}, {IoOp::Flush, {29}}, {IoOp::Truncate, {29}}, {IoOp::Open, {5}},
      {IoOp::Read, {30}},      {IoOp::Size, {31}},  {IoOp::Lock, {33}},     {IoOp::Unlock, {158}},
      {IoOp::Share, {32}}};
  for (const auto& [op, errorList] : errorsOf) {
    std::vector<uint64_t> ns;
    for (uint64_t n = 1; n <= counts[op]; ++n) ns.push_back(n);
    const bool every = op == IoOp::Write || op == IoOp::Flush || op == IoOp::Truncate || op == IoOp::Open;
    if (!every && ns.size() > sampled) {
      std::shuffle(ns.begin(), ns.end(), rng);
      ns.resize(sampled);
    }
    for (uint64_t n : ns) {
      for (platform::IoError error : errorList) {
        plan.push_back({op, n, error, false, false});
        plan.push_back({op, n, error, true, false});
      }
      if (op == IoOp::Write && withShortWrites) plan.push_back({op, n, 39, false, true});
    }
  }
  std::cout << "[ io errors ] " << counts[IoOp::Write] << " writes, " << counts[IoOp::Flush] << " flushes, "
            << counts[IoOp::Read] << " reads, " << counts[IoOp::Lock] << " locks in the workload; " << plan.size()
            << " injections planned, seed " << seed << "\n";
  size_t run = 0, reached = 0;
  for (const Injection& injection : plan) {
    if (OutOfTime()) {
      std::cout << "[ io errors ] time budget reached after " << run << " injections\n";
      break;
    }
    ++run;
    const bool failedBefore = HasFailure();
    if (RunInjected(files, faulty, injection)) ++reached;
    if (HasFailure() && !failedBefore) ++failingInjections;
    if (failingInjections > 12) break;  // enough to see the pattern
  }
  std::cout << "[ io errors ] " << run << " injections run, " << reached << " reached their operation\n";
  for (const auto& [what, count] : outcomes) std::cout << "[ io errors ]   " << count << " times " << what << "\n";
  EXPECT_GT(reached, plan.size() / 4);
}

// Single-file operations and transactions on each of two files.
TEST_F(IoErrors, EveryOperationOfSingleFileCommitsFailingOnceOrForGood) {
  steps = {AddStep(0, 0, 300), ChangeStep(0, 1, kRecords), DeleteStep(1, 1, kRecords),
           FileTransactionStep(0, 2, kRecords), FileTransactionStep(1, 3, kRecords)};
  RunCampaign();
}

// The same with every write cut short once (see FileOpensAfterItsHeaderWriteIsCutShort).
TEST_F(IoErrors, EveryWriteOfSingleFileCommitsCutShort) {
  steps = {AddStep(0, 0, 300), ChangeStep(0, 1, kRecords), DeleteStep(1, 1, kRecords),
           FileTransactionStep(0, 2, kRecords), FileTransactionStep(1, 3, kRecords)};
  withShortWrites = true;
  RunCampaign();
}

// The same with a transaction over both files through the control file (writes cut short are
// left to the single-file campaign).
TEST_F(IoErrors, EveryOperationWithATwoFileTransactionFailingOnceOrForGood) {
  steps = {AddStep(0, 0, 300), ChangeStep(0, 1, kRecords), DeleteStep(1, 1, kRecords),
           SpreadTransactionStep({0, 1}, 3, kRecords)};
  RunCampaign();
}

}  // namespace
}  // namespace mivo::wmk::stress

namespace mivo::wmk::stress {
namespace {

// A transaction over two files stays whole when a flush of the second file fails while the files
// are prepared (found by the injection run, flushes #23 and #25 of it): the failed file's pending
// header may have reached the disk, so the transaction keeps its number in the control file
// until every file is seen back in its old state; recovery drops the pending pages of a listed
// transaction, never installs them in one file only. Every flush of the second file, once.
TEST_F(IoErrors, TwoFileTransactionStaysAtomicWhenAFlushOfTheSecondFileFails) {
  PeopleFiles files(base, {"a.wmk", "b.wmk"});
  ASSERT_EQ(FillPeople(files, kRecords, 200), 0);
  steps = {SpreadTransactionStep({0, 1}, 0, kRecords)};
  platform::FaultyFileSystem faulty;
  platform::InstallFileSystem(&faulty);
  const FilesState before = StateOf(0, files), after = StateOf(1, files);
  for (uint64_t k = 1; k <= 12; ++k) {
    CopyFolder(base, work);
    files.MoveTo(work);
    faulty.ClearFaults();
    faulty.FailNth(IoOp::Flush, k, 29, false, "b.wmk");
    const int error = steps[0].run(files);
    faulty.ClearFaults();
    const FilesState now = files.State(kReadShared);
    // Before or after the transaction, both files alike (a failure after the transaction's end
    // was logged may still report an error for a commit that stands).
    EXPECT_TRUE(now == before || now == after)
        << "flush #" << k << " of b.wmk fails, COMMIT gives " << error << ":" << Describe(now, 40);
    // Opened for writing (recovery writes), the files show the same state.
    EXPECT_EQ(files.State(kWriteShared), now) << "flush #" << k << " of b.wmk";
  }
}

}  // namespace
}  // namespace mivo::wmk::stress

namespace mivo::wmk::stress {
namespace {

// Fault found by the injection run (short write #24 of its workload, in the transaction on
// a.wmk): the write of the 512-byte header at offset 0 is cut short by a full disk after 100
// bytes. COMMIT reported 339 and the file no longer opened (36 "Invalid Data File"): nothing
// wrote a whole header again after the failed write. Now the header last known to be on disk
// goes back whole (in place, no new space needed) before the error is reported.
TEST_F(IoErrors, FileOpensAfterItsHeaderWriteIsCutShort) {
  PeopleFiles files(base, {"a.wmk", "b.wmk"});
  ASSERT_EQ(FillPeople(files, kRecords, 200), 0);
  steps = {AddStep(0, 0, 300), ChangeStep(0, 1, kRecords), DeleteStep(1, 1, kRecords),
           FileTransactionStep(0, 2, kRecords), FileTransactionStep(1, 3, kRecords)};
  platform::FaultyFileSystem faulty;
  platform::InstallFileSystem(&faulty);
  faulty.StartRecording();
  EXPECT_TRUE(RunInjected(files, faulty, Injection{IoOp::Write, 24, 39, false, true}));
  faulty.StopRecording();
  const platform::IoRecording recording = faulty.Recording();
  for (const platform::IoEvent& e : recording.Events()) {
    if (e.kind == platform::IoEvent::Kind::Write && e.data.size() == 100) {
      std::cout << "cut short: " << e.path << " at " << e.offset << "\n";
    }
  }
  std::cout << "size of a.wmk now: " << std::filesystem::file_size(files.Path(0)) << "\n";
}

}  // namespace
}  // namespace mivo::wmk::stress
