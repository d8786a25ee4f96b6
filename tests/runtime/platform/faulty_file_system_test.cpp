// Tests of the fault-injecting, write-recording file system and of its power-cut images.
#include "runtime/platform/faulty_file_system.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/runtime/platform/temp_folder.h"
#include "tests/support/file_text.h"

namespace mivo::platform {
namespace {

using testing::TempFolder;
using mivo::testing::ReadAll;

// Every test gets a fresh folder and a fresh FaultyFileSystem, so counts and faults start at zero.
// Open expects error 0 and returns null otherwise.
class FaultyFileSystemTest : public ::testing::Test {
 protected:
  std::unique_ptr<File> Open(const std::string& name, CreateMode create = CreateMode::OpenAlways) {
    std::unique_ptr<File> file;
    EXPECT_EQ(fs_.Open(dir_ / name, OpenMode::ReadWrite, create, &file), 0);
    return file;
  }
  TempFolder dir_;
  FaultyFileSystem fs_;
};

TEST_F(FaultyFileSystemTest, CountsEveryOperationByKind) {
  auto file = Open("f");
  char buffer[4];
  size_t got = 0;
  uint64_t size = 0;
  file->WriteAt(0, "abcd", 4);
  file->WriteAt(4, "efgh", 4);
  file->ReadAt(0, buffer, 4, &got);
  file->Flush();
  file->Size(&size);
  file->Truncate(2);
  file->Lock(1u << 31, 1, true);
  file->Unlock(1u << 31, 1);
  fs_.Rename(dir_ / "f", dir_ / "g");
  fs_.Remove(dir_ / "g");
  EXPECT_FALSE(fs_.Exists(dir_ / "g"));  // not counted

  // Any totals all kinds: nine kinds with one call each plus the two writes make 11. Exists is the
  // one call left out.
  const std::pair<IoOp, uint64_t> expected[] = {
      {IoOp::Open, 1},     {IoOp::Write, 2}, {IoOp::Read, 1},   {IoOp::Flush, 1},
      {IoOp::Size, 1},     {IoOp::Truncate, 1}, {IoOp::Lock, 1}, {IoOp::Unlock, 1},
      {IoOp::Rename, 1},   {IoOp::Remove, 1}, {IoOp::Any, 11},
  };
  for (const auto& [op, count] : expected) {
    EXPECT_EQ(fs_.Count(op), count) << static_cast<int>(op);
  }
  fs_.ResetCounts();
  EXPECT_EQ(fs_.Count(), 0u);
}

TEST_F(FaultyFileSystemTest, FailsTheChosenOperationOnly) {
  auto file = Open("f");
  // The second write fails with 29 and lands nothing, so offset 1 stays a zero-filled hole between
  // the first and third writes.
  fs_.FailNth(IoOp::Write, 2, 29);
  EXPECT_EQ(file->WriteAt(0, "1", 1), 0);
  EXPECT_EQ(file->WriteAt(1, "2", 1), 29);
  EXPECT_EQ(file->WriteAt(2, "3", 1), 0);
  EXPECT_EQ(ReadAll(dir_ / "f"), std::string("1\0" "3", 3));  // the failed write did nothing
  EXPECT_EQ(fs_.InjectedFailures(), 1u);
  EXPECT_EQ(fs_.Count(IoOp::Write), 3u);  // failed operations count too
}

TEST_F(FaultyFileSystemTest, FailsFromTheNthOnAndByPath) {
  auto data = Open("DATA");
  auto tcf = Open("control.tcf");
  // From the second DATA flush on, every flush of that path fails with 30. Flushes of control.tcf
  // do not advance the count.
  fs_.FailNth(IoOp::Flush, 2, 30, /*and_after=*/true, "DATA");
  EXPECT_EQ(tcf->Flush(), 0);   // another file: neither counted nor failed
  EXPECT_EQ(data->Flush(), 0);  // first flush of DATA
  EXPECT_EQ(data->Flush(), 30);
  EXPECT_EQ(tcf->Flush(), 0);
  EXPECT_EQ(data->Flush(), 30);

  fs_.ClearFaults();
  EXPECT_EQ(data->Flush(), 0);
  fs_.FailNth(IoOp::Any, 1, 4);  // the very next operation, whatever it is
  std::unique_ptr<File> third;
  EXPECT_EQ(fs_.Open(dir_ / "third", OpenMode::ReadWrite, CreateMode::OpenAlways, &third), 4);
  EXPECT_FALSE(third);
  EXPECT_FALSE(fs_.Exists(dir_ / "third"));
  char c;
  // got starts at 7 so the check shows that a failed read resets it to 0.
  size_t got = 7;
  fs_.FailNth(IoOp::Read, 1, 30);
  EXPECT_EQ(data->ReadAt(0, &c, 1, &got), 30);
  EXPECT_EQ(got, 0u);
}

TEST_F(FaultyFileSystemTest, ShortWriteLeavesThePrefix) {
  auto file = Open("f");
  // Only 3 of the first write's bytes land, and it reports 39. The later write of xy leaves the c
  // in place, showing the file stopped at 3 bytes.
  fs_.ShortWriteNth(1, 3);
  EXPECT_EQ(file->WriteAt(0, "abcdef", 6), 39);
  EXPECT_EQ(ReadAll(dir_ / "f"), "abc");
  EXPECT_EQ(file->WriteAt(0, "xy", 2), 0);
  EXPECT_EQ(ReadAll(dir_ / "f"), "xyc");
}

TEST_F(FaultyFileSystemTest, RecordsWritesTruncatesAndFlushes) {
  auto before = Open("f");
  before->WriteAt(0, "old content", 11);
  fs_.StartRecording();  // files already open start from what they hold now
  before->WriteAt(0, "OLD", 3);   // event 0
  before->Flush();                // event 1
  before->WriteAt(4, "CON", 3);   // event 2
  before->Truncate(9);            // event 3
  fs_.ShortWriteNth(1, 1);
  before->WriteAt(20, "zz", 2);   // event 4: only "z" landed
  fs_.StopRecording();
  before->WriteAt(0, "ignored", 7);

  // StateAfter(path, n) replays the first n events on the content at StartRecording. After 4
  // events, OLD content becomes OLD CONtent and the truncate to 9 leaves OLD CONte.
  // SyncedStateAfter keeps only events up to the last flush, event 1, giving OLD content.
  const IoRecording rec = fs_.Recording();
  const std::string path = dir_ / "f";
  ASSERT_EQ(rec.EventCount(), 5u);
  EXPECT_EQ(rec.Paths(), std::vector<std::string>{path});
  EXPECT_EQ(rec.Events()[4].data, "z");
  EXPECT_EQ(rec.StateAfter(path, 0), "old content");
  EXPECT_EQ(rec.StateAfter(path, 4), "OLD CONte");
  EXPECT_EQ(rec.StateAfter(path, 5), std::string("OLD CONte") + std::string(11, '\0') + "z");
  EXPECT_EQ(rec.SyncedStateAfter(path, 5), "OLD content");
  // Pending events are those after the last flush within the first n. At 5 that is events 2, 3 and
  // 4; at 1 the flush is not yet counted, so event 0 is pending.
  ASSERT_EQ(rec.PendingEvents(path, 5).size(), 3u);
  EXPECT_EQ(rec.PendingEvents(path, 1).size(), 1u);
  EXPECT_EQ(rec.PendingEvents(path, 2).size(), 0u);

  // The truncate landed, the first write did not.
  EXPECT_EQ(rec.PowerCutImage(path, 4, {{1}}), "OLD conte");
  // Reordered: the write after the truncate.
  EXPECT_EQ(rec.PowerCutImage(path, 4, {{1}, {0}}), "OLD CONte");
  // Each pair's first value indexes the pending events, here event 2 as 0 and event 3 as 1,
  // applied in the listed order on the synced state. Write then truncate also gives OLD CONte, and
  // an empty list gives the synced state itself.
  EXPECT_EQ(rec.PowerCutImage(path, 4, {{0}, {1}}), "OLD CONte");
  EXPECT_EQ(rec.PowerCutImage(path, 4, {}), rec.SyncedStateAfter(path, 4));
}

// Opening with CreateAlways is recorded as a truncate that is not synced. A cut that lands only
// the write, pending index 1, puts new over kept and yields newt.
TEST_F(FaultyFileSystemTest, CreateAlwaysIsAnUnsyncedTruncate) {
  Open("f")->WriteAt(0, "kept", 4);
  fs_.StartRecording();
  auto file = Open("f", CreateMode::CreateAlways);
  file->WriteAt(0, "new", 3);
  const IoRecording rec = fs_.Recording();
  const std::string path = dir_ / "f";
  EXPECT_EQ(rec.StateAfter(path, rec.EventCount()), "new");
  EXPECT_EQ(rec.SyncedStateAfter(path, rec.EventCount()), "kept");
  EXPECT_EQ(rec.PowerCutImage(path, rec.EventCount(), {{1}}), "newt");
}

TEST_F(FaultyFileSystemTest, TornWritesKeepWholeSectors) {
  const std::string path = dir_ / "f";
  auto file = Open("f");
  const std::string old_data(2048, 'o');
  file->WriteAt(0, old_data.data(), old_data.size());
  file->Flush();
  fs_.StartRecording();
  // Starts in the middle of sector 0 and ends in the middle of sector 3 (4 pieces).
  const std::string new_data(1300, 'N');
  file->WriteAt(300, new_data.data(), new_data.size());
  const IoRecording rec = fs_.Recording();

  // The write covers bytes 300 to 1599, split at sector bounds into pieces 300-511, 512-1023,
  // 1024-1535 and 1536-1599. Bit k of the mask picks piece k, so 0b1010 lands pieces 1 and 3.
  const std::string torn = rec.PowerCutImage(path, 1, {{0, 0b1010}});  // pieces 1 and 3
  std::string expected = old_data;
  std::fill(expected.begin() + 512, expected.begin() + 1024, 'N');
  std::fill(expected.begin() + 1536, expected.begin() + 1600, 'N');
  EXPECT_EQ(torn, expected);

  // Any random image holds each 512-byte sector wholly old or wholly new.
  std::mt19937_64 rng(42);
  for (int round = 0; round < 200; ++round) {
    const std::string image = rec.RandomPowerCutImage(path, 1, rng);
    ASSERT_EQ(image.size(), old_data.size());
    const std::string full = rec.StateAfter(path, 1);
    for (size_t sector = 0; sector < 4; ++sector) {
      const std::string got = image.substr(sector * 512, 512);
      EXPECT_TRUE(got == old_data.substr(sector * 512, 512) || got == full.substr(sector * 512, 512))
          << "sector " << sector;
    }
  }
}

}  // namespace
}  // namespace mivo::platform
