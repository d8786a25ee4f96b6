// File manager and files manager over real WMK files: lazy and two-attempt opening with its
// messages, reading to the end, duplicate keys, automatic numbers, saved buffers and file
// states, another station's change, and the usage stack of nested procedures.
#include <filesystem>

#include "tests/framework/file_fixture.h"
#include "runtime/files/transaction.h"
#include "tests/support/page_damage.h"
#include "tests/support/station.h"

namespace mivo::testing {
namespace {

// Tests the FileManager over real WMK files, with ManagerTest supplying the headless window
// backend whose scripted answers close each message box and whose hooks turn program termination
// and assertions into recorded values and a ProgramTerminated exception. FileManagerTest binds one
// manager to the PARENT file and its two keys, and AutoNumberTest binds three managers whose
// AddKey calls also name the component to number automatically. Each fixture calls Init and then
// AddKey in its constructor, and Kill in its destructor. A Station plays a second user of the same
// disk file, with its own descriptor: it reports codes with Report, which the test reads with
// Receive, and it waits at AwaitGo until the test calls Go.
constexpr int32_t kShared = 0x42;

class FileManagerTest : public ManagerTest {
 protected:
  // path_ must be built before file_, because the declaration keeps a pointer to path_ as its name
  // variable; the member order below guarantees this.
  FileManagerTest() : path_(folder_.File("parent")), file_(DeclareParent(&path_)) {
    access_.Init(file_, errors_);
    access_.AddKey(file_.Key(1), "PAR:KeyId");
    access_.AddKey(file_.Key(2), "PAR:KeyName");
  }
  // Kill runs before the base destructor kills errors_ and removes the hooks, so the manager never
  // outlives its error manager.
  ~FileManagerTest() override { access_.Kill(); }

  // The driver stores the file under the name variable with ".WMK" appended, which is how the test
  // sees whether the disk was touched.
  bool DiskFileExists() const { return std::filesystem::exists(path_ + ".WMK"); }

  // Each id is stored with the name "name <id>", so later checks can tell records apart by field
  // 2. An id that is already present makes Insert fail the assertion.
  void AddParents(std::initializer_list<int32_t> ids) {
    for (int32_t id : ids) {
      file_.ClearRecord();
      SetLong(file_, 1, id);
      SetText(file_, 2, "name " + std::to_string(id));
      ASSERT_EQ(access_.Insert(), LevelBenign);
    }
  }

  std::string path_;
  files::FileDescriptor file_;
  FileManager access_;
};

TEST_F(FileManagerTest, LazyOpenTouchesTheDiskAtFirstUseAndNestsOpens) {
  EXPECT_EQ(access_.Open(), LevelBenign);
  EXPECT_FALSE(DiskFileExists());  // nothing happened on disk yet
  EXPECT_EQ(access_.Open(), LevelBenign);
  EXPECT_EQ(access_.State().Opened, 2);
  // The declaration has Create, so the first real use builds the empty file, and the read then
  // runs straight off its end.
  EXPECT_EQ(access_.TryNext(), LevelNotify);  // opens (creating the file), then the end
  EXPECT_TRUE(DiskFileExists());
  EXPECT_EQ(access_.State().Used, 1);
  EXPECT_EQ(BoxCount(), 0u);

  EXPECT_EQ(access_.Close(), LevelBenign);
  EXPECT_EQ(access_.State().Used, 1);  // still open once
  EXPECT_EQ(access_.Close(), LevelBenign);
  EXPECT_EQ(access_.State().Used, 0);
  EXPECT_EQ(access_.State().Opened, 0);
  // The open count never goes below zero.
  EXPECT_EQ(access_.Close(), LevelBenign);  // one close too many does nothing
  EXPECT_EQ(access_.State().Opened, 0);
}

TEST_F(FileManagerTest, UsingTheFileBeforeItWasOpenedEndsTheProgramWithMessage39) {
  // The termination handler only records the status, so the ending surfaces as ProgramTerminated
  // instead of leaving the process.
  backend_.ScriptAnswers({button::Ok, button::Ok});
  EXPECT_THROW(access_.TryNext(), ProgramTerminated);
  ASSERT_GE(BoxCount(), 1u);
  EXPECT_EQ(Boxes()[0].caption, "File Usage Error");
  EXPECT_EQ(Boxes()[0].text,
            "Attempt to use file (" + path_ + ") before it was opened"
            "  Press OK to end this application");
  EXPECT_NE(Stops::status, -1);
}

TEST_F(FileManagerTest, MissingFileWithoutCreateIsMessage23AndTheEnd) {
  // With both flags off, Open goes to the disk at once and has no way to make the missing file.
  access_.Create = 0;
  access_.LazyOpen = 0;
  backend_.ScriptAnswers({button::Ok, button::Ok});
  EXPECT_THROW(access_.Open(), ProgramTerminated);
  ASSERT_GE(BoxCount(), 1u);
  EXPECT_EQ(Boxes()[0].caption, "File Access Error");
  EXPECT_NE(Boxes()[0].text.find("could not be opened.  Error: File Not Found (2)."),
            std::string::npos)
      << Boxes()[0].text;

  // TryOpen shows nothing and returns 5.
  const size_t shown = BoxCount();
  EXPECT_EQ(access_.TryOpen(), LevelNotify);
  EXPECT_EQ(BoxCount(), shown);
}

TEST_F(FileManagerTest, WriteAccessRefusedFallsBackToReadOnlyWithMessage2) {
  // The file must exist on disk before the other station can open it.
  files::Create(file_);
  ASSERT_EQ(ERRORCODE(), 0);
  // Another station keeps the file open and denies others writing.
  Station other([&](Station& s) {
    std::string path = path_;
    files::FileDescriptor mine = DeclareParent(&path);
    files::Open(mine, 0x22);  // read/write, deny write
    s.Report(ERRORCODE());
    s.AwaitGo();
    files::Close(mine);
  });
  // A zero report means the other station now holds the file open while denying writes to others.
  ASSERT_EQ(other.Receive(), 0);
  // LazyOpen is off so that TryOpen meets the other station's lock now, not at a later first use.
  access_.LazyOpen = 0;
  backend_.ScriptAnswers({button::Ok});
  EXPECT_EQ(access_.TryOpen(), LevelBenign);  // message 2 is shown by TryOpen too
  ASSERT_EQ(BoxCount(), 1u);
  EXPECT_EQ(LastBox().caption, "Access Denied");
  EXPECT_EQ(LastBox().text, "Could not get write access to " + path_ + " so trying read-only.");
  EXPECT_EQ(access_.State().Used, 1);
  access_.Close();
  // The station is released only after the manager has closed, so it keeps its lock for the whole
  // check.
  other.Go();
}

TEST_F(FileManagerTest, ReadingRunsOffTheEndAndBackOn) {
  access_.Open();
  AddParents({1, 2});
  access_.SetSequence(&file_.Key(1));
  EXPECT_EQ(access_.TryNext(), LevelBenign);
  EXPECT_EQ(LongOf(file_, 1), 1);
  EXPECT_EQ(access_.Next(), LevelBenign);
  EXPECT_EQ(access_.TryNext(), LevelNotify);
  // Running off the end sets the end flag, and the successful TryPrevious on the next line clears
  // it again.
  EXPECT_EQ(access_.GetEOF(), 1);
  EXPECT_EQ(access_.TryPrevious(), LevelBenign);
  EXPECT_EQ(access_.GetEOF(), 0);
  EXPECT_EQ(BoxCount(), 0u);

  // Fetch by key; a missing record clears the buffer.
  file_.ClearRecord();
  SetLong(file_, 1, 2);
  EXPECT_EQ(access_.Fetch(file_.Key(1)), LevelBenign);
  EXPECT_EQ(TextOf(file_, 2), "name 2");
  SetLong(file_, 1, 7);
  // Id 7 does not exist, so the Notify answer comes with a cleared buffer, and the id reads back
  // as 0.
  EXPECT_EQ(access_.Fetch(file_.Key(1)), LevelNotify);
  EXPECT_EQ(LongOf(file_, 1), 0);
  access_.Close();
}

TEST_F(FileManagerTest, DuplicateInsertNamesTheKeyDescription) {
  access_.Open();
  AddParents({5});
  file_.ClearRecord();
  SetLong(file_, 1, 5);
  // The Try variant records the duplicate in LastError but shows no box. Insert shows the box
  // naming the key description that was given to AddKey.
  EXPECT_EQ(access_.TryInsert(), LevelNotify);
  EXPECT_EQ(BoxCount(), 0u);
  EXPECT_EQ(access_.State().LastError, msg::DuplicateKey);

  backend_.ScriptAnswers({button::Ok});
  EXPECT_EQ(access_.Insert(), LevelNotify);
  ASSERT_EQ(BoxCount(), 1u);
  EXPECT_EQ(LastBox().caption, "Duplicate Key Error");
  EXPECT_EQ(LastBox().text, "Adding this record creates a duplicate entry for the key: PAR:KeyId");
  access_.Close();
}

TEST_F(FileManagerTest, SavedBufferComparesRecordAndMemo) {
  access_.Open();
  AddParents({1});
  // The memo is set before the save, so the saved copy includes memo contents as well as the
  // record.
  auto& memo = file_.MemoBuffer(1);
  memo[0] = 'x';
  uint16_t handle = access_.SaveBuffer();
  EXPECT_EQ(access_.EqualBuffer(handle), 1);
  SetText(file_, 2, "changed");
  EXPECT_EQ(access_.EqualBuffer(handle), 0);
  access_.RestoreBuffer(handle, nullptr, 1);
  // Restoring frees the saved buffer and zeroes the caller's handle, which is passed by reference.
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(TextOf(file_, 2), "name 1");

  handle = access_.SaveBuffer();
  file_.Current().MemoBuffer(1)[3] = 'y';  // only the memo changes
  EXPECT_EQ(access_.EqualBuffer(handle), 0);
  access_.RestoreBuffer(handle, nullptr, 1);
  EXPECT_EQ(file_.Current().MemoBuffer(1)[3], ' ');
  // Each save was freed by its restore, so no saved buffer remains.
  EXPECT_TRUE(access_.Buffers->empty());

  // No saved buffer has handle 9, so the assertion hook captures the message and the call unwinds.
  uint16_t unknown = 9;
  EXPECT_THROW(access_.RestoreBuffer(unknown, nullptr, 1), ProgramTerminated);
  EXPECT_EQ(Stops::assertion, "Restore handle is invalid");
  access_.Close();
}

TEST_F(FileManagerTest, SavedFileStateResumesTheScanAfterTheSavedRecord) {
  access_.Open();
  AddParents({1, 2, 3, 4});
  access_.SetSequence(&file_.Key(1));
  ASSERT_EQ(access_.Next(), LevelBenign);
  ASSERT_EQ(access_.Next(), LevelBenign);  // record 2
  uint16_t handle = access_.SaveFile();
  // Switching to record order and reading on moves both the position and the buffer away from
  // record 2. The restore must bring both back.
  access_.SetSequence(nullptr);
  ASSERT_EQ(access_.Next(), LevelBenign);
  SetText(file_, 2, "scribbled");
  access_.RestoreFile(handle, nullptr, 1);
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(LongOf(file_, 1), 2);
  EXPECT_EQ(TextOf(file_, 2), "name 2");
  ASSERT_EQ(access_.Next(), LevelBenign);
  EXPECT_EQ(LongOf(file_, 1), 3);
  access_.Close();
}

// The saved state is what the file is doing, even when the program set the key, the hold or
// the watch with the plain statements; restoring it watches and holds the record again, so a
// second station's change is caught by the next update and its held read is refused.
TEST_F(FileManagerTest, SavedFileStateComesFromTheFileAndIsWatchedAndHeldAgain) {
  access_.Open();
  file_.ClearRecord();
  for (auto [id, name] : {std::pair{1, "delta"}, {2, "alpha"}, {3, "charlie"}, {4, "bravo"}}) {
    file_.ClearRecord();
    SetLong(file_, 1, id);
    SetText(file_, 2, name);
    ASSERT_EQ(access_.Insert(), LevelBenign);
  }
  // The key, watch and hold are set with the plain statements, which the manager never saw, to
  // show that SaveFile reads them from the file itself.
  files::Set(file_.Key(2));  // by name, not through SetSequence
  files::Watch(file_);
  files::Hold(file_);
  ASSERT_EQ(access_.Next(), LevelBenign);
  ASSERT_EQ(TextOf(file_, 2), "alpha");
  uint16_t handle = access_.SaveFile();
  // The hold is dropped before moving on, so any hold found later must come from RestoreFile.
  files::Release(file_);
  access_.SetSequence(nullptr);
  ASSERT_EQ(access_.Next(), LevelBenign);
  ASSERT_EQ(access_.Next(), LevelBenign);
  access_.RestoreFile(handle, nullptr, 1);
  EXPECT_EQ(LongOf(file_, 1), 2);

  {
    Station other([&](Station& s) {
      std::string path = path_;
      files::FileDescriptor mine = DeclareParent(&path);
      files::Open(mine, kShared);
      mine.ClearRecord();
      SetLong(mine, 1, 2);
      files::Hold(mine);
      files::Get(mine, mine.Key(1));
      s.Report(ERRORCODE());  // held by the test again
      s.AwaitGo();
      files::Get(mine, mine.Key(1));
      SetText(mine, 2, "theirs");
      files::Put(mine);
      s.Report(ERRORCODE());
      files::Close(mine);
    });
    // RecordHeld proves that the restore held record 2 again for this station.
    EXPECT_EQ(other.Receive(), errors::RecordHeld);
    // The hold is released so that the other station's Put can succeed; the watch set by the
    // restore stays in force.
    files::Release(file_);
    other.Go();
    ASSERT_EQ(other.Receive(), 0);
  }
  SetText(file_, 2, "mine");
  backend_.ScriptAnswers({button::Ok});
  EXPECT_EQ(access_.Update(), LevelNotify);  // 89: changed by another station
  EXPECT_EQ(LastBox().caption, "Record Was Not Updated");
  EXPECT_EQ(TextOf(file_, 2), "theirs");

  // The scan goes on in the key the file was reading by: after "alpha" comes "bravo".
  files::Set(file_.Key(2));
  ASSERT_EQ(access_.Next(), LevelBenign);
  handle = access_.SaveFile();
  access_.SetSequence(nullptr);
  ASSERT_EQ(access_.Next(), LevelBenign);
  access_.RestoreFile(handle, nullptr, 1);
  ASSERT_EQ(access_.Next(), LevelBenign);
  EXPECT_EQ(TextOf(file_, 2), "charlie");
  access_.Close();
}

TEST_F(FileManagerTest, NestedProcedureGetsTheFileBackAsItFoundIt) {
  // The procedure name marks which level of the usage stack an open belongs to.
  errors_.SetProcedureName("BrowseParent");
  access_.Open();
  AddParents({1, 2, 3});
  access_.SetSequence(&file_.Key(1));
  ASSERT_EQ(access_.Next(), LevelBenign);  // record 1

  // The inner procedure opens the file as a relation manager does: its first use saves the
  // outer procedure's state.
  errors_.SetProcedureName("UpdateParent");
  // A second Open under a new procedure name, followed by UseFile, saves the outer procedure's
  // buffer and position before the inner one reads record 3.
  access_.Open();
  ASSERT_EQ(access_.UseFile(), LevelBenign);
  file_.ClearRecord();
  SetLong(file_, 1, 3);
  ASSERT_EQ(access_.Fetch(file_.Key(1)), LevelBenign);
  EXPECT_EQ(LongOf(file_, 1), 3);
  // Closing in the inner procedure and leaving it hands back the state saved on its first use.
  access_.Close();
  errors_.SetProcedureName();

  EXPECT_EQ(LongOf(file_, 1), 1);  // buffer and position back
  EXPECT_EQ(TextOf(file_, 2), "name 1");
  ASSERT_EQ(access_.Next(), LevelBenign);
  EXPECT_EQ(LongOf(file_, 1), 2);
  access_.Close();
  errors_.SetProcedureName();
  // Both procedures have left, so no usage entries remain.
  EXPECT_TRUE(GlobalFilesManager().Usage.empty());
}

TEST_F(FileManagerTest, ChangeByAnotherStationIsMessage6AndShowsTheirVersion) {
  access_.Open();
  AddParents({1});
  // Watching before the fetch lets the later Update notice that another station changed the
  // record.
  files::Watch(file_);
  file_.ClearRecord();
  SetLong(file_, 1, 1);
  ASSERT_EQ(access_.Fetch(file_.Key(1)), LevelBenign);
  {
    Station other([&](Station& s) {
      std::string path = path_;
      files::FileDescriptor mine = DeclareParent(&path);
      files::Open(mine, kShared);
      mine.ClearRecord();
      SetLong(mine, 1, 1);
      files::Get(mine, mine.Key(1));
      SetText(mine, 2, "theirs");
      files::Put(mine);
      s.Report(ERRORCODE());
      files::Close(mine);
    });
    // A zero report means the other station's Put was written before this station updates.
    ASSERT_EQ(other.Receive(), 0);
  }
  SetText(file_, 2, "mine");
  backend_.ScriptAnswers({button::Ok});
  EXPECT_EQ(access_.Update(), LevelNotify);
  ASSERT_EQ(BoxCount(), 1u);
  EXPECT_EQ(LastBox().caption, "Record Was Not Updated");
  EXPECT_EQ(LastBox().text, "This record was changed by another station.");
  EXPECT_EQ(TextOf(file_, 2), "theirs");
  access_.Close();
}

// A real corruption met while reading: the box that reports it carries the driver's caption,
// and the file answers 90 from then on.
TEST_F(FileManagerTest, CorruptFileIsReportedUnderTheDriversCaption) {
  files::Create(file_);
  files::Open(file_, kShared);
  // The records go in within one transaction. A thousand of them fill enough data pages that one
  // page can be damaged while earlier records stay readable.
  files::Logout(0, {&file_});
  for (int32_t id = 1; id <= 1000; ++id) {
    file_.ClearRecord();
    SetLong(file_, 1, id);
    SetText(file_, 2, "company number " + std::to_string(id));
    files::Add(file_);
    ASSERT_EQ(ERRORCODE(), 0);
  }
  files::Commit();
  files::Close(file_);
  const auto leaf = FindPage(path_ + ".WMK", PageHolds::DataRecords, 3);
  ASSERT_TRUE(leaf.has_value());
  DamagePage(path_ + ".WMK", *leaf);

  access_.Open();
  access_.SetSequence(nullptr);
  backend_.ScriptAnswers({button::Ok});
  uint8_t level = LevelBenign;
  int read = 0;
  while ((level = access_.Next()) == LevelBenign) ++read;
  EXPECT_GT(read, 0);
  EXPECT_EQ(level, LevelNotify);
  ASSERT_EQ(BoxCount(), 1u);
  EXPECT_EQ(LastBox().caption, "Wendmark File Driver Error");
  EXPECT_NE(LastBox().text.find("Possible data corruption in file"), std::string::npos)
      << LastBox().text;
  // The file system error code stays set after the box.
  EXPECT_EQ(ERRORCODE(), errors::FileSystemError);

  // An error that is not a corruption keeps its message's own caption.
  ClearError();
  backend_.ScriptAnswers({button::Ok});
  errors_.Throw(msg::RetrieveRecord);
  EXPECT_EQ(LastBox().caption, "Record Retrieval Error");
  access_.Close();
}

// --- Automatic numbers ---------------------------------------------------------------------------

class AutoNumberTest : public ManagerTest {
 protected:
  AutoNumberTest()
      : parentPath_(folder_.File("parent")),
        childPath_(folder_.File("child")),
        linesPath_(folder_.File("lines")),
        parent_(DeclareParent(&parentPath_)),
        child_(DeclareChild(&childPath_)),
        lines_(files::FileDeclaration("LINES")
                   .Prefix("LIN").Driver("WMK").Create().NameVariable(&linesPath_)
                   .Long("ORDERNO").Long("LINENO")
                   .Key("KeyLine", {"ORDERNO", "LINENO"}, 0)
                   .Build()) {
    parents_.Init(parent_, errors_);
    // The third argument names the key component that is numbered automatically, here ID, the
    // first and only one.
    parents_.AddKey(parent_.Key(1), "PAR:KeyId", 1);
    parents_.AddKey(parent_.Key(2), "PAR:KeyName");
    children_.Init(child_, errors_);
    children_.AddKey(child_.Key(1), "CHI:KeyId");
    children_.AddKey(child_.Key(2), "CHI:KeyParent", 2);
    lineAccess_.Init(lines_, errors_);
    lineAccess_.AddKey(lines_.Key(1), "LIN:KeyLine", 2);
  }
  ~AutoNumberTest() override {
    parents_.Kill();
    children_.Kill();
    lineAccess_.Kill();
  }
  std::string parentPath_, childPath_, linesPath_;
  files::FileDescriptor parent_, child_, lines_;
  FileManager parents_, children_, lineAccess_;
};

TEST_F(AutoNumberTest, FirstNumberIsOneThenHighestPlusOne) {
  parents_.Open();
  ASSERT_EQ(parents_.PrimeRecord(), LevelBenign);
  EXPECT_EQ(LongOf(parent_, 1), 1);
  EXPECT_EQ(parents_.State().AutoIncDone, 1);
  SetText(parent_, 2, "first");
  // AutoIncDone drops back to 0 once the insert has used the reserved record.
  ASSERT_EQ(parents_.Insert(), LevelBenign);  // writes over the reserved record
  EXPECT_EQ(parents_.State().AutoIncDone, 0);

  parent_.ClearRecord();
  // A record with id 41 is added behind the manager's back. The next number is therefore the
  // highest present plus one: 41 + 1 = 42.
  SetLong(parent_, 1, 41);
  files::Add(parent_);
  ASSERT_EQ(parents_.PrimeRecord(), LevelBenign);
  EXPECT_EQ(LongOf(parent_, 1), 42);
  // Cancelling removes the reserved record.
  EXPECT_EQ(parents_.CancelAutoInc(), LevelBenign);
  // The two records left are id 1 ("first") and id 41; the reserved 42 is gone.
  EXPECT_EQ(files::Records(parent_), 2);
  parents_.Close();
}

TEST_F(AutoNumberTest, TwoComponentKeyNumbersWithinItsPrefix) {
  lineAccess_.Open();
  const struct {
    int32_t order;
    int32_t expected;
  } cases[] = {{7, 1}, {7, 2}, {3, 1}, {7, 3}, {9, 1}, {3, 2}, {1, 1}};
  for (const auto& c : cases) {
    lines_.ClearRecord();
    SetLong(lines_, 1, c.order);
    ASSERT_EQ(lineAccess_.PrimeRecord(1), LevelBenign);
    EXPECT_EQ(LongOf(lines_, 2), c.expected) << "order " << c.order;
    EXPECT_EQ(LongOf(lines_, 1), c.order);
    ASSERT_EQ(lineAccess_.Insert(), LevelBenign);
  }
  EXPECT_EQ(BoxCount(), 0u);
  lineAccess_.Close();
}

TEST_F(AutoNumberTest, ThirdFailedReservationAsksWhetherToTryAgain) {
  // The reservation's ADD fails every time: the number comes from CHI:KeyParent within
  // parent 2 (so 1), and CHI:KeyId, which is unique, already holds 1.
  children_.Open();
  // UseFile opens the file now, so the plain Add on the next lines can write through the same
  // descriptor.
  ASSERT_EQ(children_.UseFile(), LevelBenign);
  child_.ClearRecord();
  SetLong(child_, 1, 1);
  SetLong(child_, 2, 1);
  files::Add(child_);
  ASSERT_EQ(ERRORCODE(), 0);

  child_.ClearRecord();
  SetLong(child_, 2, 2);
  // Yes after the third failure starts three more attempts, and No after those ends the
  // reservation with Notify.
  backend_.ScriptAnswers({button::Yes, button::No});
  EXPECT_EQ(children_.PrimeAutoInc(), LevelNotify);
  ASSERT_EQ(BoxCount(), 2u);  // asked after the 3rd failure, and again after 3 more
  EXPECT_EQ(LastBox().caption, "Auto Increment Error");
  // The Try variant fails in the same way but asks nothing, so no box is added.
  EXPECT_EQ(children_.TryPrimeAutoInc(), LevelNotify);
  EXPECT_EQ(BoxCount(), 2u);
  children_.Close();
}

}  // namespace
}  // namespace mivo::testing
