// Sharing a file between stations, each station a process of its own (fork): held records,
// WATCH, table locks with and without a time, and readers that meet a writer's commits.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <thread>
#include <vector>

#include "runtime/files/transaction.h"
#include "runtime/files/wmk/physical_file.h"
#include "tests/runtime/files/wmk/driver_test_files.h"
#include "tests/support/temp_folder.h"

namespace mivo::wmk::testing {
namespace {

using mivo::testing::TempFolder;

using namespace mivo::files;

// A second station: a child process that reports numbers back and waits for go-aheads.
class Station {
 public:
  explicit Station(const std::function<void(Station&)>& body) {
    if (pipe(toChild_) != 0 || pipe(toParent_) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      close(toChild_[1]);
      close(toParent_[0]);
      body(*this);
      _exit(0);
    }
    close(toChild_[0]);
    close(toParent_[1]);
  }
  ~Station() {
    close(toChild_[1]);
    close(toParent_[0]);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  // In the child.
  void Report(int value) { (void)!write(toParent_[1], &value, sizeof value); }
  void AwaitGo() {
    int v;
    (void)!read(toChild_[0], &v, sizeof v);
  }
  // In the parent.
  int Receive() {
    int v = -999;
    (void)!read(toParent_[0], &v, sizeof v);
    return v;
  }
  void Go() {
    int v = 1;
    (void)!write(toChild_[1], &v, sizeof v);
  }

 private:
  pid_t pid_ = -1;
  int toChild_[2];
  int toParent_[2];
};

std::string ReadWholeFileForTest(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Sharing : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.File("shared.wmk");
    Create(people);
    Open(people, kShared);
    for (int id = 1; id <= 3; ++id) {
      SetPerson(people, id, "person " + std::to_string(id));
      Add(people);
      ASSERT_EQ(ERRORCODE(), 0) << ERROR();
    }
  }
  void TearDown() override { Close(people); }

  void GetId(FileDescriptor& f, int id) {
    SetPerson(f, id, "");
    Get(f, f.Key(1));
  }

  static constexpr int32_t kShared = AccessMode::ReadWrite | AccessMode::DenyNone;
  TempFolder dir;
  std::string path;
  FileDescriptor people = DeclarePeople(&path);
};

TEST_F(Sharing, HeldRecordRefusesOtherStationsUntilReleased) {
  Hold(people);
  GetId(people, 2);
  ASSERT_EQ(ERRORCODE(), 0);
  Station b([&](Station& s) {
    FileDescriptor mine = DeclarePeople(&path);
    Open(mine, kShared);
    Hold(mine);
    GetId(mine, 2);
    s.Report(ERRORCODE());  // held elsewhere: 43
    GetId(mine, 2);
    FieldFromText(mine.Field(2), "changed by b");
    Put(mine);
    s.Report(ERRORCODE());  // locked elsewhere: 5
    s.AwaitGo();
    Hold(mine);
    GetId(mine, 2);
    s.Report(ERRORCODE());
    FieldFromText(mine.Field(2), "changed by b");
    Put(mine);
    s.Report(ERRORCODE());
    Close(mine);
  });
  EXPECT_EQ(b.Receive(), 43);
  EXPECT_EQ(b.Receive(), 5);
  Release(people);
  b.Go();
  EXPECT_EQ(b.Receive(), 0);
  EXPECT_EQ(b.Receive(), 0);
  GetId(people, 2);
  EXPECT_EQ(PersonName(people), "changed by b");
}

TEST_F(Sharing, WatchedRecordChangedElsewhereIsNotOverwritten) {
  Watch(people);
  GetId(people, 1);
  ASSERT_EQ(ERRORCODE(), 0);
  {
    Station b([&](Station& s) {
      FileDescriptor mine = DeclarePeople(&path);
      Open(mine, kShared);
      GetId(mine, 1);
      FieldFromText(mine.Field(2), "b was here");
      Put(mine);
      s.Report(ERRORCODE());
      Close(mine);
    });
    EXPECT_EQ(b.Receive(), 0);
  }
  FieldFromText(people.Field(2), "a overwrites");
  Put(people);
  EXPECT_EQ(ERRORCODE(), 89);
  GetId(people, 1);
  EXPECT_EQ(PersonName(people), "b was here");
  // Read again under WATCH, the change goes through.
  Watch(people);
  GetId(people, 1);
  FieldFromText(people.Field(2), "a overwrites");
  Put(people);
  EXPECT_EQ(ERRORCODE(), 0);
}

TEST_F(Sharing, TableLockWithAndWithoutTime) {
  Lock(people);
  ASSERT_EQ(ERRORCODE(), 0);
  Station b([&](Station& s) {
    FileDescriptor mine = DeclarePeople(&path);
    Open(mine, kShared);
    const auto started = std::chrono::steady_clock::now();
    Lock(mine, 1);
    s.Report(ERRORCODE());
    s.Report(int(std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - started).count()));
    s.AwaitGo();
    Lock(mine);  // waits until it is had
    s.Report(ERRORCODE());
    Unlock(mine);
    Close(mine);
  });
  EXPECT_EQ(b.Receive(), 32);
  EXPECT_GE(b.Receive(), 900);
  b.Go();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Unlock(people);
  EXPECT_EQ(b.Receive(), 0);
}

TEST_F(Sharing, ReadersSeeWholeCommitsOnly) {
  // A writer renames every record in one transaction, round after round; a reader must always
  // find all names equal.
  for (int id = 1; id <= 3; ++id) {
    GetId(people, id);
    FieldFromText(people.Field(2), "round 0");
    Put(people);
  }
  Station writer([&](Station& s) {
    FileDescriptor mine = DeclarePeople(&path);
    Open(mine, kShared);
    s.Report(ERRORCODE());
    for (int round = 1; round <= 40; ++round) {
      Logout(0, {&mine});
      for (int id = 1; id <= 3; ++id) {
        GetId(mine, id);
        FieldFromText(mine.Field(2), "round " + std::to_string(round));
        Put(mine);
      }
      Commit();
      if (ERRORCODE() != 0) s.Report(ERRORCODE());
    }
    s.Report(0);
    Close(mine);
  });
  ASSERT_EQ(writer.Receive(), 0);
  int mixed = 0, reads = 0;
  for (int i = 0; i < 200; ++i) {
    std::set<std::string> names;
    Set(people.Key(1));
    Logout(0, {&people});  // one consistent view: no writer commits meanwhile
    for (Next(people); ERRORCODE() == 0; Next(people)) names.insert(PersonName(people));
    Rollback();
    ++reads;
    if (names.size() != 1) {
      ++mixed;
      std::string all;
      for (const std::string& n : names) all += n + "|";
      ADD_FAILURE() << "mixed: " << all << " error " << ERRORCODE();
    }
  }
  EXPECT_EQ(writer.Receive(), 0);
  EXPECT_EQ(mixed, 0);
  EXPECT_EQ(reads, 200);
}

// A station keeps its reader slot from one read to the next. Another station's commit, which
// needs every slot, must still go through at once: when the reader has stopped reading (its
// slot goes after an idle moment) and while it reads on without a pause (it lets the slot go
// when it sees the writer wait). A reader that reads on sees each commit soon after it lands.
TEST_F(Sharing, KeptReaderSlotsLetStationsCommitAndReadersSeeTheirCommits) {
  GetId(people, 1);  // a read: this station keeps its slot now
  ASSERT_EQ(ERRORCODE(), 0);
  Station writer([&](Station& s) {
    CurrentLockWaits() = LockWaits{1000, 1000, 1000};  // a commit kept waiting fails fast
    FileDescriptor mine = DeclarePeople(&path);
    Open(mine, kShared);
    s.Report(ERRORCODE());
    for (int round = 1; round <= 20; ++round) {
      if (round == 2) s.AwaitGo();  // the first commit while the reader is idle
      GetId(mine, 1);
      FieldFromText(mine.Field(2), "round " + std::to_string(round));
      Put(mine);
      s.Report(ERRORCODE());
    }
    Close(mine);
  });
  ASSERT_EQ(writer.Receive(), 0);
  EXPECT_EQ(writer.Receive(), 0) << "a commit while the reader was idle";
  GetId(people, 1);
  EXPECT_EQ(PersonName(people), "round 1");
  writer.Go();
  // Reads without a pause while the writer commits round after round.
  std::thread reports([&] {
    for (int round = 2; round <= 20; ++round) EXPECT_EQ(writer.Receive(), 0) << "round " << round;
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int reads = 0;
  std::string name;
  while (name != "round 20" && std::chrono::steady_clock::now() < until) {
    Set(people.Key(1));
    for (Next(people); ERRORCODE() == 0; Next(people)) ++reads;
    GetId(people, 1);
    ASSERT_EQ(ERRORCODE(), 0);
    name = PersonName(people);
  }
  reports.join();
  EXPECT_EQ(name, "round 20") << reads << " reads";
}

TEST_F(Sharing, AnotherThreadsTransactionIsInvisibleUntilCommitted) {
  Close(people);
  // One program, two threads, one THREAD file: they share the physical file and its cache.
  FileDescriptor threaded = DeclarePeople(&path, true);
  // What a browse in thread B shows: every record in name order, and the record counts.
  auto browse = [&] {
    std::string seen;
    std::thread reader([&] {
      FileDescriptor& copy = threaded.Current();  // this thread's copy of the THREAD file
      Open(copy, kShared);
      Set(copy.Key(2));
      for (Next(copy); ERRORCODE() == 0; Next(copy)) seen += PersonName(copy) + "|";
      GetId(copy, 50);
      seen += ERRORCODE() == 0 ? "got 50|" : "";
      seen += std::to_string(Records(copy));
      Close(copy);
    });
    reader.join();
    return seen;
  };
  const std::string before = "person 1|person 2|person 3|3";
  FileDescriptor& mine = threaded.Current();  // this thread's copy
  Open(mine, kShared);
  for (bool commit : {false, true}) {
    Logout(0, {&mine});
    SetPerson(mine, 50, "added in a transacti");
    Add(mine);
    GetId(mine, 2);
    FieldFromText(mine.Field(2), "a renamed person");
    Put(mine);
    GetId(mine, 3);
    Delete(mine);
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
    EXPECT_EQ(browse(), before) << "commit " << commit;
    if (!commit) {
      Rollback();
      EXPECT_EQ(browse(), before);
    } else {
      Commit();
      ASSERT_EQ(ERRORCODE(), 0) << ERROR();
      EXPECT_EQ(browse(), "a renamed person|added in a transacti|person 1|got 50|3");
    }
  }
  Close(mine);
  Open(people, kShared);
}

TEST_F(Sharing, AnotherThreadsStreamIsInvisibleAndItsWritersWaitForTheFlush) {
  Close(people);
  FileDescriptor threaded = DeclarePeople(&path, true);
  // Every name in name order, a point read of the streamed record, and the record count.
  auto browse = [&](FileDescriptor& copy) {
    std::string seen;
    Set(copy.Key(2));
    for (Next(copy); ERRORCODE() == 0; Next(copy)) seen += PersonName(copy) + "|";
    GetId(copy, 50);
    seen += ERRORCODE() == 0 ? "got 50|" : "";
    return seen + std::to_string(Records(copy));
  };
  FileDescriptor& mine = threaded.Current();
  Open(mine, kShared);
  Stream(mine);
  SetPerson(mine, 50, "streamed");
  Add(mine);
  GetId(mine, 2);
  FieldFromText(mine.Field(2), "renamed in a stream");
  Put(mine);
  GetId(mine, 3);
  Delete(mine);
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  std::string seen;
  std::atomic<bool> browsed{false}, added{false};
  int addError = -1;
  std::thread other([&] {
    FileDescriptor& copy = threaded.Current();
    Open(copy, kShared);
    seen = browse(copy);
    browsed = true;
    SetPerson(copy, 60, "from thread two");
    Add(copy);  // waits for the stream's end, as for another station's
    addError = ERRORCODE();
    added = true;
    Close(copy);
  });
  while (!browsed) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(added) << "a write of another thread went in beside the stream's changes";
  Flush(mine);
  EXPECT_EQ(ERRORCODE(), 0) << ERROR();
  other.join();
  EXPECT_EQ(seen, "person 1|person 2|person 3|3");
  EXPECT_EQ(addError, 0);
  EXPECT_EQ(browse(mine), "from thread two|person 1|renamed in a stream|streamed|got 50|4");
  Close(mine);
  Open(people, kShared);
  EXPECT_EQ(browse(people), "from thread two|person 1|renamed in a stream|streamed|got 50|4");
}

// A hold of another thread of this program refuses as another station's does (43 for a held
// read, 5 for a PUT), and a PUT refused inside a transaction that was then rolled back goes
// through when tried again after the release (the form's "try to save again"). Only a record
// the rolled-back transaction had added is gone (33).
TEST_F(Sharing, AHoldOfAnotherThreadRefusesLikeAStationsAndARefusedSaveCanBeRetried) {
  Close(people);
  FileDescriptor threaded = DeclarePeople(&path, true);
  FileDescriptor& mine = threaded.Current();
  Open(mine, kShared);
  Hold(mine);
  GetId(mine, 2);
  ASSERT_EQ(ERRORCODE(), 0);
  std::atomic<int> phase{0};
  std::vector<int> errors;
  std::thread other([&] {
    FileDescriptor& copy = threaded.Current();
    Open(copy, kShared);
    auto note = [&] { errors.push_back(ERRORCODE()); };
    Hold(copy);
    GetId(copy, 2);
    note();  // 43
    GetId(copy, 2);
    note();  // 0: a plain read
    Logout(0, {&copy});
    FieldFromText(copy.Field(2), "saved by two");
    Put(copy);
    note();  // 5
    Rollback();
    phase = 1;
    while (phase < 2) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Logout(0, {&copy});
    Put(copy);
    note();  // 0: the same record, tried again
    Commit();
    note();
    Logout(0, {&copy});
    SetPerson(copy, 70, "added and rolled back");
    Add(copy);
    Rollback();
    Put(copy);
    note();  // 33
    Close(copy);
  });
  while (phase < 1) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  Release(mine);
  phase = 2;
  other.join();
  EXPECT_EQ(errors, (std::vector<int>{43, 0, 5, 0, 0, 33}));
  GetId(mine, 2);
  EXPECT_EQ(PersonName(mine), "saved by two");
  EXPECT_EQ(Records(mine), 3);
  Close(mine);
  Open(people, kShared);
}

TEST_F(Sharing, ReadOnlyOpenerFollowsAnotherStationsCommitsAfterReadingAnUnfinishedOne) {
  Close(people);
  // A read-only opener cannot recover: while another station's last commit is unfinished on
  // disk, it reads that commit's pages from the pending area. Once the file has moved on
  // (further commits, settled at the writer's close, the area truncated) it must read the
  // pages in place again.
  Station writer([&](Station& s) {
    FileDescriptor mine = DeclarePeople(&path);
    Open(mine, kShared);
    for (int id = 10; id < 40; ++id) {
      SetPerson(mine, id, "first " + std::to_string(id), std::string(300, 'f'));
      Add(mine);
    }
    s.Report(ERRORCODE());  // its last commit stays unfinished on disk while it is open
    s.AwaitGo();
    for (int id = 40; id < 90; ++id) {
      SetPerson(mine, id, "second " + std::to_string(id), std::string(500, 's'));
      Add(mine);
    }
    GetId(mine, 12);
    Delete(mine);
    const int error = ERRORCODE();
    Close(mine);
    s.Report(error);
  });
  auto names = [&](FileDescriptor& f, int* error) {
    std::vector<std::string> seen;
    Set(f.Key(1));
    for (Next(f); ERRORCODE() == 0; Next(f)) seen.push_back(PersonName(f));
    *error = ERRORCODE() == errors::RecordNotAvailable ? 0 : ERRORCODE();
    return seen;
  };
  ASSERT_EQ(writer.Receive(), 0);
  std::string before = ReadWholeFileForTest(path);
  ASSERT_NE(before.substr(6, 4), before.substr(10, 4)) << "the writer's commit is settled already";
  FileDescriptor reader = DeclarePeople(&path);
  Open(reader, AccessMode::ReadOnly | AccessMode::DenyNone);
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  int error = 0;
  EXPECT_EQ(names(reader, &error).size(), 33u);
  EXPECT_EQ(error, 0) << ERROR();
  writer.Go();
  ASSERT_EQ(writer.Receive(), 0);
  const std::vector<std::string> after = names(reader, &error);
  EXPECT_EQ(error, 0) << ERROR();
  EXPECT_EQ(after.size(), 82u);
  if (after.size() == 82u) {
    EXPECT_EQ(after.back(), "second 89");
  }
  GetId(reader, 88);
  EXPECT_EQ(ERRORCODE(), 0) << ERROR();
  EXPECT_EQ(PersonName(reader), "second 88");
  Close(reader);
  Open(people, kShared);
}

}  // namespace
}  // namespace mivo::wmk::testing
