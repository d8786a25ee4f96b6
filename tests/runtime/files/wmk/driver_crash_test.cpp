// Crash safety of commits: a child process is killed (SIGKILL) after each write, flush or
// truncate of a commit in turn, for a single-file ADD and for a two-file transaction; and
// power-cut images (unflushed writes lost or torn at random) of every moment of a commit.
// Each time the files must open in their state before or after the commit, never a mix.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "runtime/files/transaction.h"
#include "runtime/platform/faulty_file_system.h"
#include "tests/runtime/files/wmk/driver_test_files.h"
#include "tests/support/temp_folder.h"

namespace mivo::wmk::testing {
namespace {

using mivo::testing::TempFolder;

using namespace mivo::files;
namespace fs = std::filesystem;

// Counts the writes, flushes and truncates of every file and kills the process at the n-th.
class KillingFileSystem final : public platform::FileSystem {
 public:
  explicit KillingFileSystem(uint64_t killAt) : killAt_(killAt) {}
  uint64_t Count() const { return count_; }

  platform::IoError Open(const std::string& path, platform::OpenMode mode,
                         platform::CreateMode create, std::unique_ptr<platform::File>* file) override {
    std::unique_ptr<platform::File> inner;
    platform::IoError err = platform::DiskFileSystem().Open(path, mode, create, &inner);
    if (err == 0) *file = std::make_unique<Killing>(std::move(inner), this);
    return err;
  }
  platform::IoError Remove(const std::string& path) override { return platform::DiskFileSystem().Remove(path); }
  platform::IoError Rename(const std::string& from, const std::string& to) override {
    return platform::DiskFileSystem().Rename(from, to);
  }
  bool Exists(const std::string& path) override { return platform::DiskFileSystem().Exists(path); }

 private:
  void Tick() {
    if (++count_ == killAt_) raise(SIGKILL);
  }
  class Killing final : public platform::File {
   public:
    Killing(std::unique_ptr<platform::File> inner, KillingFileSystem* fs) : inner_(std::move(inner)), fs_(fs) {}
    platform::IoError ReadAt(uint64_t o, void* b, size_t n, size_t* got) override { return inner_->ReadAt(o, b, n, got); }
    platform::IoError WriteAt(uint64_t o, const void* b, size_t n) override {
      fs_->Tick();
      return inner_->WriteAt(o, b, n);
    }
    platform::IoError Flush() override {
      fs_->Tick();
      return inner_->Flush();
    }
    platform::IoError Size(uint64_t* s) override { return inner_->Size(s); }
    platform::IoError Truncate(uint64_t s) override {
      fs_->Tick();
      return inner_->Truncate(s);
    }
    platform::IoError Lock(uint64_t o, uint64_t l, bool x) override { return inner_->Lock(o, l, x); }
    platform::IoError Unlock(uint64_t o, uint64_t l) override { return inner_->Unlock(o, l); }
    platform::IoError Share(platform::ShareMode m) override { return inner_->Share(m); }
    const std::string& Path() const override { return inner_->Path(); }

   private:
    std::unique_ptr<platform::File> inner_;
    KillingFileSystem* fs_;
  };
  uint64_t killAt_;
  uint64_t count_ = 0;
};

class CrashSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    base = dir.File("base");
    work = dir.File("work");
    fs::create_directories(base);
    pathA = base + "/a.wmk";
    pathB = base + "/b.wmk";
    for (FileDescriptor* f : {&fileA, &fileB}) {
      Create(*f);
      ASSERT_EQ(ERRORCODE(), 0) << ERROR();
      Open(*f, AccessMode::ReadWrite | AccessMode::DenyNone);
      // Enough records for a tree of several pages, so that a commit changes many of them.
      for (int id = 1; id <= 120; ++id) {
        SetPerson(*f, id * 2, "name " + std::to_string(id), std::string(300, char('a' + id % 26)));
        Add(*f);
        ASSERT_EQ(ERRORCODE(), 0) << ERROR();
      }
      Close(*f);
    }
  }

  // Copies the base files into a fresh working folder and points the declarations there.
  void FreshCopy() {
    fs::remove_all(work);
    fs::create_directories(work);
    for (const char* name : {"a.wmk", "b.wmk"}) fs::copy_file(base + "/" + name, work + "/" + name);
    pathA = work + "/a.wmk";
    pathB = work + "/b.wmk";
  }

  // The commit under test: an ADD that splits pages, a PUT and a DELETE.
  static void SingleFileWork(FileDescriptor& f) {
    Open(f, AccessMode::ReadWrite | AccessMode::DenyNone);
    Logout(0, {&f});
    SetPerson(f, 1, "inserted", std::string(500, 'n'));
    Add(f);
    Get(f, f.Key(1));  // id 1 again
    SetPerson(f, 3, "moved");
    Put(f);
    SetPerson(f, 40, "");
    Get(f, f.Key(1));
    Delete(f);
    Commit();
    Close(f);
  }

  // Single-file commits one after another without a close between them, of different sizes
  // (so that each pending area is placed beside the last one's, which stays until the next
  // commit's first flush), ended by the close that settles the last.
  static constexpr int kSteps = 6;
  static void ConsecutiveStep(FileDescriptor& f, int step) {
    switch (step) {
      case 0: SetPerson(f, 1, "first", std::string(900, 'f')); Add(f); break;
      case 1: SetPerson(f, 3, "small"); Add(f); break;
      case 2: SetPerson(f, 40, ""); Get(f, f.Key(1)); SetPerson(f, 40, "renamed", std::string(700, 'r')); Put(f); break;
      case 3: for (int id = 5; id <= 11; id += 2) { SetPerson(f, id, "batch " + std::to_string(id), std::string(400, 'b')); Add(f); } break;
      case 4: SetPerson(f, 80, ""); Get(f, f.Key(1)); Delete(f); break;
      default: SetPerson(f, 13, "last"); Add(f); break;
    }
  }
  static void ConsecutiveWork(FileDescriptor& f) {
    Open(f, AccessMode::ReadWrite | AccessMode::DenyNone);
    for (int step = 0; step < kSteps; ++step) ConsecutiveStep(f, step);
    Close(f);
  }
  // The contents after 0 .. kSteps of those commits (each ADD of step 3 is a commit of its own).
  std::vector<std::vector<std::string>> ConsecutiveStates() {
    std::vector<std::vector<std::string>> states;
    FreshCopy();
    states.push_back(Contents(fileA));
    for (int step = 0; step < kSteps; ++step) {
      Open(fileA, AccessMode::ReadWrite | AccessMode::DenyNone);
      if (step == 3) {
        for (int id = 5; id <= 11; id += 2) {
          SetPerson(fileA, id, "batch " + std::to_string(id), std::string(400, 'b'));
          Add(fileA);
          Close(fileA);
          states.push_back(Contents(fileA));
          Open(fileA, AccessMode::ReadWrite | AccessMode::DenyNone);
        }
      } else {
        ConsecutiveStep(fileA, step);
        Close(fileA);
        states.push_back(Contents(fileA));
        Open(fileA, AccessMode::ReadWrite | AccessMode::DenyNone);
      }
      Close(fileA);
    }
    return states;
  }

  static void TwoFileWork(FileDescriptor& a, FileDescriptor& b) {
    Open(a, AccessMode::ReadWrite | AccessMode::DenyNone);
    Open(b, AccessMode::ReadWrite | AccessMode::DenyNone);
    Logout(0, {&a, &b});
    for (FileDescriptor* f : {&a, &b}) {
      SetPerson(*f, 1, "inserted", std::string(500, 'n'));
      Add(*f);
      SetPerson(*f, 40, "");
      Get(*f, f->Key(1));
      Delete(*f);
    }
    Commit();
    Close(a);
    Close(b);
  }

  // What a file holds: every (id, name) in key order, or the open error.
  std::vector<std::string> Contents(FileDescriptor& f) {
    std::vector<std::string> rows;
    Open(f, AccessMode::ReadOnly | AccessMode::DenyNone);
    if (ERRORCODE() != 0) return {"open error " + std::to_string(ERRORCODE()) + " " + FILEERROR()};
    Set(f.Key(1));
    for (Next(f); ERRORCODE() == 0; Next(f)) {
      rows.push_back(std::to_string(PersonId(f)) + " " + PersonName(f));
    }
    if (ERRORCODE() != 33) rows.push_back("read error " + std::to_string(ERRORCODE()));
    rows.push_back("records " + std::to_string(Records(f)) + " keys " + std::to_string(Records(f.Key(2))));
    Close(f);
    return rows;
  }

  // Runs `work` in a child killed at the n-th write/flush/truncate; true when it was killed.
  bool RunKilledAt(uint64_t n, const std::function<void()>& work) {
    pid_t child = fork();
    if (child == 0) {
      KillingFileSystem killer(n);
      platform::InstallFileSystem(&killer);
      work();
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  TempFolder dir;
  std::string base, work, pathA, pathB;
  FileDescriptor fileA = DeclarePeople(&pathA);
  FileDescriptor fileB = DeclarePeople(&pathB);
};

TEST_F(CrashSafety, KilledAtEveryStepOfASingleFileCommit) {
  FreshCopy();
  const auto before = Contents(fileA);
  SingleFileWork(fileA);
  const auto after = Contents(fileA);
  ASSERT_NE(before, after);
  bool survived = false;
  uint64_t n = 1;
  for (; !survived && n < 400; ++n) {
    FreshCopy();
    survived = !RunKilledAt(n, [&] { SingleFileWork(fileA); });
    const auto now = Contents(fileA);
    EXPECT_TRUE(now == before || now == after) << "killed at " << n << ": " << now.front();
    if (!survived) {
      // The file stays usable: a later commit works on it.
      Open(fileA, AccessMode::ReadWrite | AccessMode::DenyNone);
      SetPerson(fileA, 999, "later");
      Add(fileA);
      EXPECT_EQ(ERRORCODE(), 0) << "after kill at " << n << ": " << ERROR();
      Close(fileA);
    }
  }
  EXPECT_TRUE(survived);
  EXPECT_GT(n, 10u);  // the commit took many steps, each one a crash point
}

TEST_F(CrashSafety, KilledAtEveryStepOfConsecutiveCommits) {
  const auto states = ConsecutiveStates();
  ASSERT_EQ(states.size(), size_t(kSteps + 4));
  FreshCopy();
  ConsecutiveWork(fileA);
  ASSERT_EQ(Contents(fileA), states.back());
  bool survived = false;
  uint64_t n = 1;
  size_t furthest = 0;
  for (; !survived && n < 2000; ++n) {
    FreshCopy();
    survived = !RunKilledAt(n, [&] { ConsecutiveWork(fileA); });
    const auto now = Contents(fileA);
    auto at = std::find(states.begin(), states.end(), now);
    ASSERT_TRUE(at != states.end()) << "killed at " << n << ": " << now.front();
    // A kill never loses a commit that an earlier kill point had already made durable.
    const size_t reached = size_t(at - states.begin());
    EXPECT_GE(reached, furthest) << "killed at " << n;
    furthest = std::max(furthest, reached);
    if (!survived) {
      Open(fileA, AccessMode::ReadWrite | AccessMode::DenyNone);
      SetPerson(fileA, 999, "later");
      Add(fileA);
      EXPECT_EQ(ERRORCODE(), 0) << "after kill at " << n << ": " << ERROR();
      Close(fileA);
      const auto later = Contents(fileA);
      EXPECT_EQ(later.back(), "records " + std::to_string(std::stoi(now.back().substr(8)) + 1) +
                                  " keys " + std::to_string(std::stoi(now.back().substr(8)) + 1))
          << "after kill at " << n << ::testing::PrintToString(later);
    }
  }
  EXPECT_TRUE(survived);
  EXPECT_EQ(furthest, states.size() - 1);
}

TEST_F(CrashSafety, PowerCutImagesOfConsecutiveCommitsOpenInOneOfTheirStates) {
  const auto states = ConsecutiveStates();
  FreshCopy();
  platform::FaultyFileSystem faulty;
  platform::InstallFileSystem(&faulty);
  faulty.StartRecording();
  ConsecutiveWork(fileA);
  faulty.StopRecording();
  platform::InstallFileSystem(nullptr);
  ASSERT_EQ(Contents(fileA), states.back());
  const platform::IoRecording recording = faulty.Recording();
  std::string recorded;
  for (const std::string& p : recording.Paths()) {
    if (p.find("a.wmk") != std::string::npos) recorded = p;
  }
  ASSERT_FALSE(recorded.empty());
  std::mt19937_64 rng(11);
  std::set<size_t> seen;
  for (size_t n = 0; n <= recording.EventCount(); ++n) {
    for (int round = 0; round < 3; ++round) {
      const std::string image = recording.RandomPowerCutImage(recorded, n, rng);
      std::ofstream(pathA, std::ios::binary | std::ios::trunc).write(image.data(), image.size());
      const auto now = Contents(fileA);
      auto at = std::find(states.begin(), states.end(), now);
      EXPECT_TRUE(at != states.end()) << "after event " << n << ": " << now.front();
      if (at != states.end()) seen.insert(size_t(at - states.begin()));
    }
  }
  // Every commit was once the state a power cut left.
  EXPECT_EQ(seen.size(), states.size());
}

TEST_F(CrashSafety, KilledAtEveryStepOfATwoFileTransaction) {
  FreshCopy();
  const auto beforeA = Contents(fileA), beforeB = Contents(fileB);
  TwoFileWork(fileA, fileB);
  const auto afterA = Contents(fileA), afterB = Contents(fileB);
  bool survived = false;
  uint64_t n = 1;
  for (; !survived && n < 600; ++n) {
    FreshCopy();
    survived = !RunKilledAt(n, [&] { TwoFileWork(fileA, fileB); });
    const auto nowA = Contents(fileA), nowB = Contents(fileB);
    const bool old = nowA == beforeA && nowB == beforeB;
    const bool committed = nowA == afterA && nowB == afterB;
    EXPECT_TRUE(old || committed) << "killed at " << n << ": " << nowA.front() << " / " << nowB.front()
                                  << (nowA == beforeA) << (nowA == afterA) << (nowB == beforeB)
                                  << (nowB == afterB);
  }
  EXPECT_TRUE(survived);
  EXPECT_GT(n, 20u);
}

TEST_F(CrashSafety, PowerCutImagesOfACommitOpenBeforeOrAfter) {
  FreshCopy();
  const auto before = Contents(fileA);
  platform::FaultyFileSystem faulty;
  platform::InstallFileSystem(&faulty);
  faulty.StartRecording();
  SingleFileWork(fileA);
  faulty.StopRecording();
  platform::InstallFileSystem(nullptr);
  const auto after = Contents(fileA);
  const platform::IoRecording recording = faulty.Recording();
  std::string recorded;
  for (const std::string& p : recording.Paths()) {
    if (p.find("a.wmk") != std::string::npos) recorded = p;
  }
  ASSERT_FALSE(recorded.empty());
  std::mt19937_64 rng(7);
  for (size_t n = 0; n <= recording.EventCount(); ++n) {
    for (int round = 0; round < 4; ++round) {
      const std::string image = recording.RandomPowerCutImage(recorded, n, rng);
      std::ofstream(pathA, std::ios::binary | std::ios::trunc).write(image.data(), image.size());
      const auto now = Contents(fileA);
      EXPECT_TRUE(now == before || now == after) << "after event " << n << ": " << now.front();
    }
  }
}

}  // namespace
}  // namespace mivo::wmk::testing
