// Tests of the disk file system: reading and writing, errors as system error numbers, and
// byte-range locks between File objects of one process and between processes.
#include "runtime/platform/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/runtime/platform/temp_folder.h"
#include "tests/support/file_text.h"

namespace mivo::platform {
namespace {

using testing::TempFolder;
using mivo::testing::ReadAll;

constexpr uint64_t kLockBase = uint64_t{1} << 31;  // where the storage engine locks
// This offset lies past 2^32, to check that lock offsets are not cut to 32 bits.
constexpr uint64_t kBeyond4G = (uint64_t{1} << 32) + 1024;

// Opens on the disk file system directly, not through CurrentFileSystem. A failure is recorded but
// does not stop the test, and the null file is returned.
std::unique_ptr<File> OpenOrFail(const std::string& path, OpenMode mode = OpenMode::ReadWrite,
                                 CreateMode create = CreateMode::OpenAlways) {
  std::unique_ptr<File> file;
  const IoError error = DiskFileSystem().Open(path, mode, create, &file);
  EXPECT_EQ(error, 0) << path;
  return file;
}

TEST(DiskFileTest, ReadsWritesTruncatesAndReportsSize) {
  TempFolder dir;
  auto file = OpenOrFail(dir / "data", OpenMode::ReadWrite, CreateMode::CreateNew);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Path(), dir / "data");

  ASSERT_EQ(file->WriteAt(0, "hello world", 11), 0);
  ASSERT_EQ(file->WriteAt(6, "WORLD", 5), 0);
  ASSERT_EQ(file->WriteAt(20, "tail", 4), 0);  // leaves a hole of zeros
  ASSERT_EQ(file->Flush(), 0);
  uint64_t size = 0;
  ASSERT_EQ(file->Size(&size), 0);
  // 20 plus the four bytes of tail.
  EXPECT_EQ(size, 24u);

  char buffer[64] = {};
  size_t got = 0;
  ASSERT_EQ(file->ReadAt(0, buffer, 11, &got), 0);
  EXPECT_EQ(std::string(buffer, got), "hello WORLD");
  ASSERT_EQ(file->ReadAt(11, buffer, 9, &got), 0);
  // Bytes 11 to 19 are the hole left by the write at 20.
  EXPECT_EQ(std::string(buffer, got), std::string(9, '\0'));
  // A read across the end is short, a read past the end delivers nothing; neither is an error.
  ASSERT_EQ(file->ReadAt(18, buffer, sizeof buffer, &got), 0);
  EXPECT_EQ(std::string(buffer, got), std::string("\0\0tail", 6));
  ASSERT_EQ(file->ReadAt(1000, buffer, sizeof buffer, &got), 0);
  EXPECT_EQ(got, 0u);

  ASSERT_EQ(file->Truncate(5), 0);
  ASSERT_EQ(file->Size(&size), 0);
  EXPECT_EQ(size, 5u);
  ASSERT_EQ(file->Truncate(8), 0);  // growing fills with zeros
  EXPECT_EQ(ReadAll(dir / "data"), std::string("hello\0\0\0", 8));
}

TEST(DiskFileTest, CreateModes) {
  TempFolder dir;
  const std::string path = dir / "f";
  std::unique_ptr<File> file;
  // A missing file under OpenExisting gives 2, ENOENT's value in the errno table below. It leaves
  // the pointer empty and creates nothing.
  EXPECT_EQ(DiskFileSystem().Open(path, OpenMode::ReadWrite, CreateMode::OpenExisting, &file), 2);
  EXPECT_FALSE(file);
  EXPECT_FALSE(DiskFileSystem().Exists(path));

  OpenOrFail(path, OpenMode::ReadWrite, CreateMode::CreateNew)->WriteAt(0, "abc", 3);
  EXPECT_TRUE(DiskFileSystem().Exists(path));
  // CreateNew refuses a file that exists with 80, the value the table gives for EEXIST.
  EXPECT_EQ(DiskFileSystem().Open(path, OpenMode::ReadWrite, CreateMode::CreateNew, &file), 80);

  // The returned file is a temporary, released at the end of the statement, so each open here is
  // checked only for its effect on the content.
  OpenOrFail(path, OpenMode::ReadWrite, CreateMode::OpenAlways);
  EXPECT_EQ(ReadAll(path), "abc");  // kept
  OpenOrFail(path, OpenMode::ReadWrite, CreateMode::OpenExisting);
  EXPECT_EQ(ReadAll(path), "abc");
  OpenOrFail(path, OpenMode::ReadWrite, CreateMode::CreateAlways);
  EXPECT_EQ(ReadAll(path), "");  // truncated
}

TEST(DiskFileTest, OpenErrorsAreSystemErrorNumbers) {
  TempFolder dir;
  OpenOrFail(dir / "plain");
  ::mkdir((dir / "folder").c_str(), 0755);
  struct Case {
    std::string path;
    CreateMode create;
    IoError expected;
  };
  // A missing folder, a file used as a folder and a 300-character name all give 3, the value of
  // ENOTDIR and ENAMETOOLONG below. The error is the same in both open modes, and the pointer
  // stays empty.
  const Case cases[] = {
      {dir / "missing", CreateMode::OpenExisting, 2},
      {dir / "no-folder/file", CreateMode::OpenExisting, 3},
      {dir / "no-folder/file", CreateMode::OpenAlways, 3},
      {dir / "plain/file", CreateMode::OpenAlways, 3},  // a file used as a folder
      {dir / "folder", CreateMode::OpenExisting, 5},
      {dir / "plain", CreateMode::CreateNew, 80},
      {dir / std::string(300, 'x'), CreateMode::OpenAlways, 3},
  };
  for (const Case& c : cases) {
    for (OpenMode mode : {OpenMode::ReadOnly, OpenMode::ReadWrite}) {
      std::unique_ptr<File> file;
      EXPECT_EQ(DiskFileSystem().Open(c.path, mode, c.create, &file), c.expected) << c.path;
      EXPECT_FALSE(file);
    }
  }
}

TEST(DiskFileTest, ReadOnlyFileRefusesChanges) {
  TempFolder dir;
  OpenOrFail(dir / "f")->WriteAt(0, "abc", 3);
  auto file = OpenOrFail(dir / "f", OpenMode::ReadOnly, CreateMode::OpenExisting);
  // The read-only handle refuses writes and truncation with 5 and leaves the content as it was.
  EXPECT_EQ(file->WriteAt(0, "x", 1), 5);
  EXPECT_EQ(file->Truncate(0), 5);
  char c = 0;
  size_t got = 0;
  EXPECT_EQ(file->ReadAt(1, &c, 1, &got), 0);
  EXPECT_EQ(c, 'b');
  EXPECT_EQ(ReadAll(dir / "f"), "abc");
  // Stations lock exclusively even when they only read.
  EXPECT_EQ(file->Lock(kLockBase, 1, true), 0);
}

// Runs `child` in a forked process and returns its exit status (the child's IoError).
template <typename Fn>
int RunInChild(Fn child) {
  // Exit codes keep only the low 8 bits, so the child's value must be under 256, as each one used
  // here is. A child ended by a signal gives -1.
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(child());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The exclusive lock follows the right to write the file, not the open mode. Here the process may
// not write, unlike in ReadOnlyFileRefusesChanges, so a shared lock works but an exclusive one and
// a writing open both give 5.
TEST(DiskFileTest, ExclusiveLockNeedsTheRightToWrite) {
  TempFolder dir;
  const std::string path = dir / "f";
  OpenOrFail(path);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  // The folder is opened up so the child can still reach the file after leaving root.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  // Returns 0 when all went as expected, else the number of the failed step.
  const int failed_step = RunInChild([&] {
    // Root passes file permission checks, so a child running as root first changes to another user
    // and group; 90 reports that the change failed.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 90;
    std::unique_ptr<File> file;
    if (DiskFileSystem().Open(path, OpenMode::ReadOnly, CreateMode::OpenExisting, &file) != 0) {
      return 1;
    }
    if (file->Lock(kLockBase, 1, false) != 0) return 2;
    if (file->Lock(kLockBase + 1, 1, true) != 5) return 3;
    std::unique_ptr<File> writer;
    if (DiskFileSystem().Open(path, OpenMode::ReadWrite, CreateMode::OpenExisting, &writer) != 5) {
      return 4;
    }
    return 0;
  });
  EXPECT_EQ(failed_step, 0);
}

TEST(DiskFileTest, RemoveRenameAndExists) {
  TempFolder dir;
  OpenOrFail(dir / "a")->WriteAt(0, "A", 1);
  OpenOrFail(dir / "b")->WriteAt(0, "B", 1);
  EXPECT_EQ(DiskFileSystem().Rename(dir / "a", dir / "b"), 80);  // nothing is replaced
  EXPECT_EQ(ReadAll(dir / "b"), "B");
  EXPECT_EQ(DiskFileSystem().Rename(dir / "a", dir / "c"), 0);
  EXPECT_FALSE(DiskFileSystem().Exists(dir / "a"));
  EXPECT_EQ(ReadAll(dir / "c"), "A");
  // Renaming or removing what is gone gives 2, and a missing folder in the path gives 3.
  EXPECT_EQ(DiskFileSystem().Rename(dir / "a", dir / "d"), 2);
  EXPECT_EQ(DiskFileSystem().Remove(dir / "c"), 0);
  EXPECT_EQ(DiskFileSystem().Remove(dir / "c"), 2);
  EXPECT_EQ(DiskFileSystem().Remove(dir / "nowhere/c"), 3);
}

// InstallFileSystem returns the file system it replaces, null while the disk one is in use, and
// nullptr puts the disk one back.
TEST(DiskFileTest, InstallFileSystemSwitchesAndRestores) {
  // Fails every call with 31 and claims every path exists, so any use of it is easy to tell apart.
  struct NullFileSystem : FileSystem {
    IoError Open(const std::string&, OpenMode, CreateMode, std::unique_ptr<File>*) override {
      return 31;
    }
    IoError Remove(const std::string&) override { return 31; }
    IoError Rename(const std::string&, const std::string&) override { return 31; }
    bool Exists(const std::string&) override { return true; }
  } null_fs;
  EXPECT_EQ(&CurrentFileSystem(), &DiskFileSystem());
  EXPECT_EQ(InstallFileSystem(&null_fs), nullptr);
  EXPECT_EQ(&CurrentFileSystem(), &null_fs);
  EXPECT_EQ(InstallFileSystem(nullptr), &null_fs);
  EXPECT_EQ(&CurrentFileSystem(), &DiskFileSystem());
}

// The same errno can give different numbers by context: EIO is 29 on write, 30 on read and 31
// otherwise. The one-argument call at the end behaves as General.
TEST(SystemErrorTest, MapsErrnoValues) {
  struct Case {
    int err;
    IoContext context;
    IoError expected;
  };
  const Case cases[] = {
      {0, IoContext::General, 0},          {ENOENT, IoContext::General, 2},
      {ENOTDIR, IoContext::General, 3},    {ENAMETOOLONG, IoContext::General, 3},
      {EMFILE, IoContext::General, 4},     {ENFILE, IoContext::General, 4},
      {EACCES, IoContext::General, 5},     {EPERM, IoContext::General, 5},
      {EROFS, IoContext::Write, 19},       {EBADF, IoContext::General, 6},
      {ENOMEM, IoContext::General, 8},     {EEXIST, IoContext::General, 80},
      {ENOSPC, IoContext::Write, 39},      {EDQUOT, IoContext::Write, 39},
      {EIO, IoContext::Write, 29},         {EIO, IoContext::Read, 30},
      {EIO, IoContext::General, 31},       {EAGAIN, IoContext::General, 33},
      {EDEADLK, IoContext::General, 33},   {EBUSY, IoContext::General, 32},
      {EINVAL, IoContext::General, 87},    {EPIPE, IoContext::General, 31},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SystemErrorFromErrno(c.err, c.context), c.expected) << std::strerror(c.err);
  }
  EXPECT_EQ(SystemErrorFromErrno(EIO), 31);
}

// --- Sharing

TEST(DiskFileShareTest, OpenersSeeEachOthersShareModes) {
  // Each case opens a first File with its share mode, then a second. The second open fails with 32
  // when the first's share denies its mode. The second's Share fails with 32 when its own denial
  // clashes with the first's open, as {W, None} then {R, DenyW} shows.
  TempFolder dir;
  const std::string path = dir / "shared";
  OpenOrFail(path)->WriteAt(0, "data", 4);
  struct Opener {
    OpenMode mode;
    ShareMode share;
  };
  struct Case {
    Opener first;
    Opener second;
    IoError open_error;   // of the second open
    IoError share_error;  // of the second's Share, when it opened
  };
  const auto R = OpenMode::ReadOnly;
  const auto W = OpenMode::ReadWrite;
  const auto None = ShareMode::DenyNone;
  const auto DenyW = ShareMode::DenyWrite;
  const auto All = ShareMode::DenyAll;
  const Case cases[] = {
      {{W, None}, {W, None}, 0, 0},    {{W, None}, {R, DenyW}, 0, 32},
      {{W, None}, {R, All}, 0, 32},    {{R, None}, {R, DenyW}, 0, 0},
      {{R, DenyW}, {R, None}, 0, 0},   {{R, DenyW}, {R, DenyW}, 0, 0},
      {{R, DenyW}, {W, None}, 32, 0},  {{W, DenyW}, {R, DenyW}, 0, 32},
      {{W, All}, {R, None}, 32, 0},    {{R, All}, {W, None}, 32, 0},
      {{R, None}, {W, All}, 0, 32},
  };
  // Both Files of a case are released at the end of each pass, so no case sees another's denials.
  for (const Case& c : cases) {
    // The case's index, taken from its place in the array.
    const std::string label = std::to_string(&c - cases);
    auto first = OpenOrFail(path, c.first.mode, CreateMode::OpenExisting);
    ASSERT_EQ(first->Share(c.first.share), 0) << label;
    std::unique_ptr<File> second;
    EXPECT_EQ(DiskFileSystem().Open(path, c.second.mode, CreateMode::OpenExisting, &second),
              c.open_error) << label;
    if (second) {
      EXPECT_EQ(second->Share(c.second.share), c.share_error) << label;
    }
  }
  // Nothing was left behind: a lone opener may deny everything.
  EXPECT_EQ(OpenOrFail(path, W, CreateMode::OpenExisting)->Share(All), 0);
}

// A DenyAll holder keeps even CreateAlways out. Lowering to DenyWrite lets a reader in, and
// raising back fails until that reader is released.
TEST(DiskFileShareTest, DenialsEndWithTheirFileOrOnRequest) {
  TempFolder dir;
  const std::string path = dir / "shared";
  auto owner = OpenOrFail(path, OpenMode::ReadWrite, CreateMode::CreateNew);
  owner->WriteAt(0, "keep", 4);
  ASSERT_EQ(owner->Share(ShareMode::DenyAll), 0);
  std::unique_ptr<File> other;
  // CreateAlways must not cut a file that it may not open.
  EXPECT_EQ(DiskFileSystem().Open(path, OpenMode::ReadWrite, CreateMode::CreateAlways, &other), 32);
  EXPECT_EQ(ReadAll(path), "keep");
  ASSERT_EQ(owner->Share(ShareMode::DenyWrite), 0);  // readers may come now
  EXPECT_EQ(DiskFileSystem().Open(path, OpenMode::ReadOnly, CreateMode::OpenExisting, &other), 0);
  EXPECT_EQ(owner->Share(ShareMode::DenyAll), 32);  // not while a reader is there
  other.reset();
  EXPECT_EQ(owner->Share(ShareMode::DenyAll), 0);
  owner.reset();
  EXPECT_EQ(DiskFileSystem().Open(path, OpenMode::ReadWrite, CreateMode::OpenExisting, &other), 0);
}

// Two threads open and deny all 300 times each. holders counts who holds a denial at once;
// fetch_add returning nonzero means the other thread still held one, which must never happen.
TEST(DiskFileShareTest, RacingExclusiveOpenersNeverBothWin) {
  TempFolder dir;
  const std::string path = dir / "shared";
  OpenOrFail(path);
  std::atomic<int> holders{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> wins{0};
  auto contend = [&] {
    for (int i = 0; i < 300; ++i) {
      std::unique_ptr<File> file;
      if (DiskFileSystem().Open(path, OpenMode::ReadWrite, CreateMode::OpenExisting, &file) != 0 ||
          file->Share(ShareMode::DenyAll) != 0) {
        continue;
      }
      if (holders.fetch_add(1) != 0) overlaps.fetch_add(1);
      // wins above zero shows at least one denial took effect, so zero overlaps is not met
      // trivially.
      wins.fetch_add(1);
      std::this_thread::yield();
      holders.fetch_sub(1);
    }
  };
  std::thread a(contend);
  std::thread b(contend);
  a.join();
  b.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_GT(wins.load(), 0);
}

// Share modes bind other processes too: under the parent's DenyWrite, a forked child's writing
// open fails with 32 and its reading open works.
TEST(DiskFileShareTest, SharingHoldsBetweenProcesses) {
  TempFolder dir;
  const std::string path = dir / "shared";
  auto owner = OpenOrFail(path);
  ASSERT_EQ(owner->Share(ShareMode::DenyWrite), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::unique_ptr<File> file;
    const IoError write_open =
        DiskFileSystem().Open(path, OpenMode::ReadWrite, CreateMode::OpenExisting, &file);
    const IoError read_open =
        DiskFileSystem().Open(path, OpenMode::ReadOnly, CreateMode::OpenExisting, &file);
    ::_exit(write_open == 32 && read_open == 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// --- Locks within one process

class FileLockTest : public ::testing::Test {
 protected:
  // Each call makes a new File on the same path, so two of them act as two stations within one
  // process.
  std::unique_ptr<File> Open() { return OpenOrFail(dir_ / "locked"); }
  TempFolder dir_;
};

// Two shared locks coexist, and any exclusive one on the same byte gives 33. The same holds at the
// base, near it and past 4 GiB.
TEST_F(FileLockTest, TwoFilesOfOneProcessConflictLikeTwoStations) {
  struct Case {
    bool first_exclusive;
    bool second_exclusive;
    IoError expected;
  };
  const Case cases[] = {
      {false, false, 0},
      {false, true, 33},
      {true, false, 33},
      {true, true, 33},
  };
  // a and b are made anew each pass, and releasing them ends their locks before the next case.
  for (uint64_t offset : {kLockBase, kLockBase + 1023, kBeyond4G}) {
    for (const Case& c : cases) {
      auto a = Open();
      auto b = Open();
      ASSERT_EQ(a->Lock(offset, 1, c.first_exclusive), 0);
      EXPECT_EQ(b->Lock(offset, 1, c.second_exclusive), c.expected)
          << offset << " " << c.first_exclusive << c.second_exclusive;
    }
  }
}

// a's 1023 bytes cover base to base+1022. So two bytes from base+1022 overlap, while one byte at
// base+1023 or at base-1 does not.
TEST_F(FileLockTest, RangesConflictOnlyWhereTheyOverlap) {
  auto a = Open();
  auto b = Open();
  // a writer holds all reader slots 0..1022
  ASSERT_EQ(a->Lock(kLockBase, 1023, true), 0);
  EXPECT_EQ(b->Lock(kLockBase + 500, 1, false), 33);
  EXPECT_EQ(b->Lock(kLockBase + 1022, 2, true), 33);   // overlaps the last slot
  EXPECT_EQ(b->Lock(kLockBase + 1023, 1, true), 0);    // the update lock right after
  EXPECT_EQ(b->Lock(kLockBase - 1, 1, true), 0);       // right before
  EXPECT_EQ(a->Lock(kLockBase + 1023, 1, false), 33);  // and now b holds it
}

TEST_F(FileLockTest, UnlockLetsOthersIn) {
  auto a = Open();
  auto b = Open();
  ASSERT_EQ(a->Lock(kBeyond4G, 10, true), 0);
  EXPECT_EQ(b->Lock(kBeyond4G + 9, 1, true), 33);
  // Unlocking part of a range frees only that part: bytes 0 to 4 open up while byte 9 stays held
  // until the second unlock.
  ASSERT_EQ(a->Unlock(kBeyond4G, 5), 0);  // part of the range only
  EXPECT_EQ(b->Lock(kBeyond4G, 5, true), 0);
  EXPECT_EQ(b->Lock(kBeyond4G + 9, 1, true), 33);
  ASSERT_EQ(a->Unlock(kBeyond4G + 5, 5), 0);
  EXPECT_EQ(b->Lock(kBeyond4G + 9, 1, true), 0);
  EXPECT_EQ(a->Unlock(kLockBase, 1), 0);  // not locked: no error
}

// A holder alone can turn its shared lock exclusive and back. Once b shares the byte, a can no
// longer raise it.
TEST_F(FileLockTest, SharedLockCanBeRaisedAndLowered) {
  auto a = Open();
  auto b = Open();
  ASSERT_EQ(a->Lock(kLockBase, 1, false), 0);
  ASSERT_EQ(a->Lock(kLockBase, 1, true), 0);  // nobody else shares it: raised
  EXPECT_EQ(b->Lock(kLockBase, 1, false), 33);
  ASSERT_EQ(a->Lock(kLockBase, 1, false), 0);  // lowered again
  EXPECT_EQ(b->Lock(kLockBase, 1, false), 0);
  EXPECT_EQ(a->Lock(kLockBase, 1, true), 33);  // b shares it now
}

// POSIX fcntl record locks belong to the process and end at any close of the file. Here closing
// other must drop only other's lock; bytes 8 and 9 past base+1024 keep the two locks apart.
TEST_F(FileLockTest, ClosingOneFileKeepsTheLocksOfAnother) {
  auto holder = Open();
  auto other = Open();
  ASSERT_EQ(holder->Lock(kLockBase + 1024 + 8, 1, true), 0);
  ASSERT_EQ(other->Lock(kLockBase + 1024 + 9, 1, true), 0);
  other.reset();  // closing a File of the same file in the same process
  auto probe = Open();
  EXPECT_EQ(probe->Lock(kLockBase + 1024 + 8, 1, true), 33);  // holder's lock survived
  EXPECT_EQ(probe->Lock(kLockBase + 1024 + 9, 1, true), 0);   // other's went with it
}

// A zero length gives 87, EINVAL's value in the table. So does a range starting at 2^64-3 with
// five bytes, which passes 2^64.
TEST_F(FileLockTest, RejectsEmptyAndOverflowingRanges) {
  auto a = Open();
  EXPECT_EQ(a->Lock(kLockBase, 0, true), 87);
  EXPECT_EQ(a->Unlock(kLockBase, 0), 87);
  EXPECT_EQ(a->Lock(~uint64_t{0} - 2, 5, true), 87);
}

// --- Locks between processes

TEST_F(FileLockTest, LocksHoldBetweenProcesses) {
  // Other processes may share the parent's reader slot but not take it exclusively. The parent's
  // exclusive bytes block them, while the byte after kBeyond4G stays free.
  const std::string path = dir_ / "locked";
  auto parent = Open();
  ASSERT_EQ(parent->Lock(kLockBase, 1, false), 0);       // a reader slot, shared
  ASSERT_EQ(parent->Lock(kLockBase + 1023, 1, true), 0);  // the update lock
  ASSERT_EQ(parent->Lock(kBeyond4G, 1, true), 0);

  // Each try opens the file anew in a child and exits with the lock's result; 100 marks a failed
  // open. Capturing by reference works because RunInChild waits for the child.
  auto try_lock = [&](uint64_t offset, bool exclusive) {
    return RunInChild([&] {
      std::unique_ptr<File> file;
      if (DiskFileSystem().Open(path, OpenMode::ReadWrite, CreateMode::OpenExisting, &file) != 0) {
        return 100;
      }
      return file->Lock(offset, 1, exclusive);
    });
  };
  EXPECT_EQ(try_lock(kLockBase, false), 0);
  EXPECT_EQ(try_lock(kLockBase, true), 33);
  EXPECT_EQ(try_lock(kLockBase + 1023, false), 33);
  EXPECT_EQ(try_lock(kBeyond4G, true), 33);
  EXPECT_EQ(try_lock(kBeyond4G + 1, true), 0);

  ASSERT_EQ(parent->Unlock(kBeyond4G, 1), 0);
  EXPECT_EQ(try_lock(kBeyond4G, true), 0);
}

TEST_F(FileLockTest, ChildLocksBlockTheParentUntilItEnds) {
  const std::string path = dir_ / "locked";
  // Creates the file so the child's OpenExisting finds it; the File itself is released at once.
  Open();
  // Two pipes hand control back and forth. The child reports whether it got the lock, then waits
  // for a byte from the parent before it exits.
  int to_parent[2];
  int to_child[2];
  ASSERT_EQ(::pipe(to_parent), 0);
  ASSERT_EQ(::pipe(to_child), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::unique_ptr<File> file;
    char c = 'x';
    if (DiskFileSystem().Open(path, OpenMode::ReadWrite, CreateMode::OpenExisting, &file) == 0 &&
        file->Lock(kLockBase, 1023, true) == 0) {
      // 'L' tells the parent the lock is held; any failure sends 'x', which the parent's check
      // rejects.
      c = 'L';
    }
    (void)!::write(to_parent[1], &c, 1);
    (void)!::read(to_child[0], &c, 1);  // hold the lock until the parent has looked
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(to_parent[0], &c, 1), 1);
  ASSERT_EQ(c, 'L');
  auto reader = Open();
  EXPECT_EQ(reader->Lock(kLockBase + 77, 1, false), 33);  // the child writes
  ASSERT_EQ(::write(to_child[1], "g", 1), 1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The child's locks end with the child, so the same shared lock now works.
  EXPECT_EQ(reader->Lock(kLockBase + 77, 1, false), 0);  // gone with the child
  // The parent closes all four pipe ends it still holds.
  for (int fd : {to_parent[0], to_parent[1], to_child[0], to_child[1]}) ::close(fd);
}

}  // namespace
}  // namespace mivo::platform
