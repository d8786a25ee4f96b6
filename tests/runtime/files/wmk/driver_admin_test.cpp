// Whole-file operations of the WMK driver: EMPTY and PACK (exclusive only), COPY, RENAME and
// REMOVE, the BLOB operations on memo buffers, and THREAD instances sharing one disk file.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "tests/runtime/files/wmk/driver_test_files.h"
#include "tests/support/temp_folder.h"

namespace mivo::wmk::testing {
namespace {

using mivo::testing::TempFolder;

using namespace mivo::files;

class DriverAdmin : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.File("admin.wmk");
    Create(people);
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
    Open(people, AccessMode::ReadWrite | AccessMode::DenyAll);
    Stream(people);  // one commit for the whole load, at FLUSH
    for (int id = 1; id <= 50; ++id) {
      SetPerson(people, id, "n" + std::to_string(id), std::string(200, 'm'));
      Add(people);
      ASSERT_EQ(ERRORCODE(), 0) << ERROR();
    }
    Flush(people);
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  }
  void TearDown() override { Close(people); }

  TempFolder dir;
  std::string path;
  FileDescriptor people = DeclarePeople(&path);
};

TEST_F(DriverAdmin, PackKeepsEveryRecordAndEmptyRemovesThem) {
  for (int id = 1; id <= 50; id += 2) {
    SetPerson(people, id, "");
    Get(people, people.Key(1));
    Delete(people);
  }
  Pack(people);
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  EXPECT_EQ(Records(people), 25);
  SetPerson(people, 24, "");
  Get(people, people.Key(1));
  EXPECT_EQ(PersonName(people), "n24");
  Close(people);
  Open(people, AccessMode::ReadWrite | AccessMode::DenyNone);
  EXPECT_EQ(Records(people.Key(2)), 25);
  Empty(people);
  EXPECT_EQ(ERRORCODE(), 63);  // others may have it open
  Pack(people);
  EXPECT_EQ(ERRORCODE(), 63);
  Close(people);
  Open(people, AccessMode::ReadWrite | AccessMode::DenyAll);
  Empty(people);
  ASSERT_EQ(ERRORCODE(), 0);
  EXPECT_EQ(Records(people), 0);
  Set(people);
  Next(people);
  EXPECT_EQ(ERRORCODE(), 33);
}

// BUILD takes every entry of a key out and adds them again in record order, which is another
// order than the key's: with the first key's entries leading the file, the pages they held go
// and the refill splits the page that took their place. The file must reopen with every key
// whole and in order.
TEST_F(DriverAdmin, BuildOfEveryKeyLeavesAFileThatReopensWithEveryKeyInOrder) {
  constexpr int kPeople = 1500;
  Stream(people);
  for (int n = 0; n < kPeople; ++n) {
    const int id = 1000 + n * 7919 % kPeople;  // ids out of record order
    SetPerson(people, id, "Company " + std::to_string(id * 31 % 997));
    Add(people);
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  }
  Flush(people);
  Send(people, "FULLBUILD=ON");
  Build(people);
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  Close(people);
  Open(people, AccessMode::ReadOnly | AccessMode::DenyNone);
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  for (int k = 1; k <= 2; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(Records(people.Key(k)), 50 + kPeople);
    Set(people.Key(k));
    int read = 0;
    std::string previous;
    for (Next(people); ERRORCODE() == 0; Next(people)) {
      const std::string value = k == 1 ? std::to_string(100000 + PersonId(people)) : PersonName(people);
      EXPECT_LE(previous, value);
      previous = value;
      ++read;
    }
    EXPECT_EQ(ERRORCODE(), 33) << ERROR();
    EXPECT_EQ(read, 50 + kPeople);
  }
}

TEST_F(DriverAdmin, CopyRenameRemove) {
  Copy(people, dir.File("copy.wmk"));
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  Close(people);
  Remove(people);
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  EXPECT_FALSE(std::filesystem::exists(path));
  path = dir.File("copy.wmk");
  Rename(people, dir.File("renamed.wmk"));
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  path = dir.File("renamed.wmk");
  Open(people);
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  EXPECT_EQ(Records(people), 50);
  Rename(people, dir.File("other.wmk"));
  EXPECT_EQ(ERRORCODE(), 52);  // open
}

TEST_F(DriverAdmin, BlobOperationsWorkOnTheMemoBuffer) {
  const std::string text = "hello memo";
  BlobTake(people, 1, text.data(), uint32_t(text.size()));
  EXPECT_EQ(BlobSize(people, 1), 600);
  char back[32] = {};
  EXPECT_EQ(BlobYield(people, 1, back, 10), 10);
  EXPECT_EQ(std::string(back, 10), text);
  BlobSize(people, 2);
  EXPECT_EQ(ERRORCODE(), 78);
}

TEST_F(DriverAdmin, ThreadInstancesShareTheDiskFile) {
  Close(people);
  std::string threadPath = path;
  FileDescriptor shared = files::FileDeclaration("PEOPLE").Prefix("PEO").Driver("WMK")
                              .NameVariable(&threadPath).Thread()
                              .Long("ID").String("NAME", 20, "@s20").Memo("NOTE", 600)
                              .Key("KeyId", {"ID"}, 0)
                              .Key("KeyName", {"NAME"}, KeyAttr::Dup | KeyAttr::NoCase)
                              .Build();
  auto work = [&](int base, int* errors) {
    Open(shared, AccessMode::ReadWrite | AccessMode::DenyNone);
    if (ERRORCODE() != 0) ++*errors;
    for (int i = 0; i < 20; ++i) {
      SetPerson(shared.Current(), base + i, "t");
      Add(shared);
      if (ERRORCODE() != 0) ++*errors;
    }
    Close(shared);
    ReleaseThreadCopies();
  };
  int errorsA = 0, errorsB = 0;
  std::thread a(work, 1000, &errorsA), b(work, 2000, &errorsB);
  a.join();
  b.join();
  EXPECT_EQ(errorsA + errorsB, 0);
  Open(people);
  EXPECT_EQ(Records(people), 90);
  EXPECT_EQ(Records(people.Key(1)), 90);
}

}  // namespace
}  // namespace mivo::wmk::testing
