// The common path of an operation, through the in-memory test driver: unsupported codes,
// error posting, instance creation and discarding, key-first operations, pre-check, post-step,
// trace, type check, text results and the remote-access retry.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/core/error_state.h"
#include "runtime/files/driver_registry.h"
#include "runtime/files/file_declaration.h"
#include "runtime/files/remote_access.h"
#include "runtime/files/statements.h"
#include "tests/runtime/files/test_driver.h"

namespace mivo::files {
namespace {

using testing::ResetTestDriver;
using testing::TestState;

FileDescriptor DeclarePeople(uint8_t attributes = FileAttr::Create) {
  testing::TestDriver();  // registered before the first operation
  return FileDeclaration("PEOPLE")
      .Prefix("PEO")
      .Driver("TESTDRV")
      .Attributes(attributes)
      .String("NAME", 10)
      .Long("AGE")
      .Key("ByName", {"NAME"}, KeyAttr::NoCase)
      .Key("ByAge", {"-AGE"}, KeyAttr::Dup)
      .Build();
}

class CommonPath : public ::testing::Test {
 protected:
  // The test driver keeps counters and recorded calls from test to test, and the error state is
  // global, so both are reset before each test. This lets counts such as instancesCreated start at
  // zero.
  void SetUp() override {
    ResetTestDriver();
    ClearError();
  }
  // A remote component registered by one test would otherwise make OPEN retry in every test after
  // it.
  void TearDown() override { UnregisterRemoteAccess(); }
};

TEST_F(CommonPath, UnlistedCodeGives80AndChangesNothing) {
  FileDescriptor people = DeclarePeople();
  Pack(people);  // no instance yet: none is made
  EXPECT_EQ(ERRORCODE(), 80);
  EXPECT_EQ(ERROR(), "Unsupported File Driver Function");
  EXPECT_EQ(ERRORFILE(), "PEOPLE");
  EXPECT_EQ(people.instance, nullptr);

  Open(people, AccessMode::ShareDefault);
  ASSERT_EQ(ERRORCODE(), 0);
  const DriverInstance* before = people.instance.get();
  const size_t calls = TestState().Calls().size();
  // STREAM is not in the test driver's list either. The code is refused before the driver is
  // reached, so the open instance, its last error and the recorded call count all stay as they
  // were.
  Stream(people);
  EXPECT_EQ(ERRORCODE(), 80);
  EXPECT_EQ(people.instance.get(), before);
  EXPECT_TRUE(people.instance->IsOpen());
  EXPECT_EQ(people.instance->LastError(), 0);
  EXPECT_EQ(TestState().Calls().size(), calls);
}

TEST_F(CommonPath, QueryViewIsAnsweredAtOnceWithoutEffect) {
  FileDescriptor people = DeclarePeople();
  // Posted first so the test can show that QUERY_VIEW leaves an earlier error untouched.
  PostError(33);
  ArgBlock args;
  EXPECT_EQ(Call(people, OpCode::QUERY_VIEW, args), 0);
  EXPECT_EQ(ERRORCODE(), 33);
  EXPECT_EQ(people.instance, nullptr);
  // RunOperation gives the same answer even with the WMK descriptor and no arguments, although WMK
  // does not list QUERY_VIEW.
  EXPECT_EQ(RunOperation(WmkDriverDescriptor(), OpCode::QUERY_VIEW, &people, nullptr), 0);
  EXPECT_EQ(ERRORCODE(), 33);
}

TEST_F(CommonPath, ErrorsArePostedSuccessClearsAndMinusOneLeavesTheState) {
  FileDescriptor people = DeclarePeople();
  Next(people);  // not open
  EXPECT_EQ(ERRORCODE(), 37);
  EXPECT_EQ(ERRORFILE(), "PEOPLE");
  // The error state keeps a pointer to the descriptor itself, not only its label.
  EXPECT_EQ(CurrentErrorState().file, &people);
  // Next made an instance even though the file was not open, and the driver's code is kept on it
  // as well as posted.
  EXPECT_EQ(people.instance->LastError(), 37);

  Open(people);
  EXPECT_EQ(ERRORCODE(), 0);
  PostError(43);
  // A driver result of -1 means nothing is posted.
  TestState().failRun[OpCode::UNLOCK] = -1;
  Unlock(people);
  EXPECT_EQ(ERRORCODE(), 43);                    // -1 leaves the error state alone
  EXPECT_EQ(people.instance->LastError(), 0);    // and is kept as 0
}

TEST_F(CommonPath, BofAndEofAreTrueWheneverAnErrorOccurred) {
  FileDescriptor people = DeclarePeople();
  EXPECT_TRUE(Eof(people));  // not open: 37
  EXPECT_EQ(ERRORCODE(), 37);
  EXPECT_TRUE(Bof(people));

  Open(people);
  // The file is still empty here, so EOF reports true from the driver's own answer without an
  // error.
  Set(people);
  EXPECT_TRUE(Eof(people));  // empty file, the driver's own answer
  EXPECT_EQ(ERRORCODE(), 0);
  Add(people);
  Add(people);
  Set(people);
  Next(people);
  EXPECT_FALSE(Eof(people));
  // Makes the driver's EOF operation fail with 33, so Eof answers true from the error alone
  // although a record remains.
  TestState().failRun[OpCode::EOF_] = 33;
  EXPECT_TRUE(Eof(people));
  EXPECT_EQ(ERRORCODE(), 33);
  // An unsupported code counts as an error too.
  FileDescriptor wmkFile = FileDeclaration("W").Driver("NODRIVER").Long("X").Build();
  // No driver named NODRIVER is registered, so BOF is refused with 80 and Bof still answers true.
  EXPECT_TRUE(Bof(wmkFile));
  EXPECT_EQ(ERRORCODE(), 80);
}

TEST_F(CommonPath, FailedOpenDiscardsTheInstanceButNotAnOpenOne) {
  FileDescriptor people = DeclarePeople(0);  // no CREATE
  // Without the CREATE attribute, opening a file that does not exist fails with 2, and the
  // instance made for this call is discarded again.
  Open(people);
  EXPECT_EQ(ERRORCODE(), 2);
  EXPECT_EQ(ERROR(), "File Not Found");
  EXPECT_EQ(people.instance, nullptr);
  EXPECT_EQ(TestState().instancesDiscarded, 1);

  // Creating the file lets the next Open find it.
  Create(people);
  EXPECT_EQ(ERRORCODE(), 0);
  Open(people);
  ASSERT_EQ(ERRORCODE(), 0);
  const DriverInstance* open = people.instance.get();
  Open(people);  // already open: the error leaves the open instance in place
  EXPECT_EQ(ERRORCODE(), 52);
  EXPECT_EQ(people.instance.get(), open);
  EXPECT_TRUE(people.instance->IsOpen());
}

TEST_F(CommonPath, CloseRunsOnTheOpenInstanceAndDiscardsItAtTheEnd) {
  FileDescriptor people = DeclarePeople();
  Open(people);
  const DriverInstance* open = people.instance.get();
  Close(people);
  EXPECT_EQ(ERRORCODE(), 0);
  EXPECT_EQ(people.instance, nullptr);
  // CLOSE is recorded while the instance is still open; the descriptor drops the instance only
  // after the driver returns.
  const auto closes = TestState().CallsOf(OpCode::CLOSE);
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0].instance, open);
  EXPECT_TRUE(closes[0].wasOpen);
  // CLOSE of a file never opened makes an instance for the call and drops it again.
  Close(people);
  EXPECT_EQ(people.instance, nullptr);
  // One instance came from Open and one from the second Close, and each was discarded.
  EXPECT_EQ(TestState().instancesCreated, 2);
  EXPECT_EQ(TestState().instancesDiscarded, 2);
}

TEST_F(CommonPath, DeclarationOperationsStartAfreshUnlessTheFileIsOpen) {
  FileDescriptor people = DeclarePeople();
  Records(people);  // makes an instance that is not open
  ASSERT_NE(people.instance, nullptr);
  EXPECT_EQ(Name(people), "PEOPLE");  // NAME discards it and starts from a new one
  // RECORDS made one instance and NAME made another; only the first is discarded, and the second
  // is still held.
  EXPECT_EQ(TestState().instancesCreated, 2);
  EXPECT_EQ(TestState().instancesDiscarded, 1);

  Open(people);
  const DriverInstance* open = people.instance.get();
  // With the file open, NAME and the property calls reuse the open instance instead of starting
  // afresh, so the property set here can be read back.
  Name(people);
  SetProperty(people, 7, "x");
  EXPECT_EQ(people.instance.get(), open);
  EXPECT_EQ(GetProperty(people, 7), "x");
}

TEST_F(CommonPath, FailedCreationIsPostedAndTheOperationNotRun) {
  FileDescriptor people = DeclarePeople();
  // Makes instance creation fail. The code is posted and the driver operation never runs, so no
  // call is recorded.
  TestState().failCreate = 47;
  Open(people);
  EXPECT_EQ(ERRORCODE(), 47);
  EXPECT_EQ(people.instance, nullptr);
  EXPECT_TRUE(TestState().Calls().empty());
  TestState().failCreate = 8;
  // A failed creation counts as an error, so Eof answers true.
  EXPECT_TRUE(Eof(people));
  EXPECT_EQ(ERRORCODE(), 8);
}

TEST_F(CommonPath, KeyFirstOperationsReachTheFileThroughTheKey) {
  FileDescriptor people = DeclarePeople();
  FileDescriptor other = DeclarePeople();
  Open(people);
  // A key-first statement: the driver sees the key's owning file and the key's number, here 2 for
  // ByAge.
  Set(people.Key(2));
  EXPECT_EQ(ERRORCODE(), 0);
  auto sets = TestState().CallsOf(OpCode::SETkey);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].file, &people);
  EXPECT_EQ(sets[0].keyNumber, 2);

  // The key belongs to another descriptor, so the call is refused with 78 before the driver is
  // reached, and the open file is left as it was.
  Get(people, other.Key(1));  // a key of another file
  EXPECT_EQ(ERRORCODE(), 78);
  EXPECT_TRUE(TestState().CallsOf(OpCode::GETfilekey).empty());
  EXPECT_TRUE(people.instance->IsOpen());
}

TEST_F(CommonPath, KeysSortAscendingAndDescendingComponents) {
  FileDescriptor people = DeclarePeople();
  Open(people);
  const std::pair<const char*, int32_t> rows[] = {{"bob", 30}, {"Alice", 20}, {"carl", 40}};
  for (const auto& [name, age] : rows) {
    // ClearRecord blanks the string field, so each name needs no terminator and the rest of NAME
    // stays spaces.
    people.ClearRecord();
    std::memcpy(people.Field(1).address, name, std::strlen(name));
    // AGE is a Long, so its four bytes are copied as they lie in memory.
    std::memcpy(people.Field(2).address, &age, 4);
    Add(people);
  }
  // Sets the key, then reads with Next until an error ends the loop. The end of the file must show
  // as 33, not as some other failure.
  auto readAll = [&](KeyDescriptor& key) {
    std::vector<int32_t> ages;
    Set(key);
    for (Next(people); ERRORCODE() == 0; Next(people)) {
      int32_t age;
      std::memcpy(&age, people.Field(2).address, 4);
      ages.push_back(age);
    }
    EXPECT_EQ(ERRORCODE(), 33);
    return ages;
  };
  EXPECT_EQ(readAll(people.Key(1)), (std::vector<int32_t>{20, 30, 40}));  // NOCASE by name
  // The leading minus in "-AGE" sorts the ages from highest to lowest.
  EXPECT_EQ(readAll(people.Key(2)), (std::vector<int32_t>{40, 30, 20}));  // -AGE
}

TEST_F(CommonPath, PreCheckRefusesUnlessTheFileSkipsIt) {
  FileDescriptor people = DeclarePeople();
  Open(people);
  // Besides echoing the text, this request puts the test file in a state that the pre-check
  // refuses.
  EXPECT_EQ(Send(people, "CORRUPT"), "echo:CORRUPT");
  Records(people);
  EXPECT_EQ(ERRORCODE(), 90);
  // The file error text names the file by number.
  EXPECT_EQ(FILEERROR(), "Possible data corruption in file 1");
  EXPECT_EQ(Name(people), "PEOPLE");  // NAME passes
  EXPECT_EQ(ERRORCODE(), 0);

  // With SkipPreCheck set, the check is not made and RECORDS runs.
  people.runtimeFlags |= RuntimeFlag::SkipPreCheck;
  Records(people);
  EXPECT_EQ(ERRORCODE(), 0);
  people.runtimeFlags &= ~RuntimeFlag::SkipPreCheck;
  Close(people);  // CLOSE passes and ends the corrupt state
  EXPECT_EQ(ERRORCODE(), 0);
  EXPECT_EQ(people.instance, nullptr);
}

TEST_F(CommonPath, PostStepErrorCountsOnlyWhenTheOperationReportedNone) {
  FileDescriptor people = DeclarePeople();
  Open(people);
  // The test driver adds error 48 after ADD returns; it is posted only because ADD itself returned
  // 0.
  TestState().postStepOp = OpCode::ADD;
  TestState().postStepError = 48;
  Add(people);
  EXPECT_EQ(ERRORCODE(), 48);
  // With ADD failing, its 40 is kept and the post-step's 48 is dropped.
  TestState().failRun[OpCode::ADD] = 40;
  Add(people);
  EXPECT_EQ(ERRORCODE(), 40);
}

TEST_F(CommonPath, TraceLineForEveryOperationWhenTracing) {
  FileDescriptor people = DeclarePeople();
  TestState().tracing = true;
  Open(people);
  Next(people);
  Records(people);
  // Each line holds the operation's trace name, the file label in brackets and the resulting code.
  // NEXT on the open, empty file ends with 33, and RECORDS traces under its variant name
  // RECORDSfile.
  const std::vector<std::string> expected = {"OPEN(PEOPLE) 0", "NEXT(PEOPLE) 33",
                                             "RECORDSfile(PEOPLE) 0"};
  EXPECT_EQ(TestState().traceLines, expected);
}

TEST_F(CommonPath, UnsupportedFieldTypeFailsOpenAndCreateWith79) {
  testing::TestDriver();
  // The test driver does not store REAL fields.
  FileDescriptor file =
      FileDeclaration("ODD").Driver("TESTDRV").Create().Long("ID").Real("VALUE").Build();
  Create(file);
  EXPECT_EQ(ERRORCODE(), 79);
  EXPECT_EQ(ERROR(), "Unsupported Data Type In File");
  Open(file);
  EXPECT_EQ(ERRORCODE(), 79);
  // All three refuse the file before an instance is made or the driver is called.
  Share(file);
  EXPECT_EQ(ERRORCODE(), 79);
  EXPECT_EQ(file.instance, nullptr);
  EXPECT_TRUE(TestState().Calls().empty());
}

TEST_F(CommonPath, TextResultsReachTheCaller) {
  FileDescriptor people = FileDeclaration("PEOPLE")
                              .Driver("TESTDRV")
                              .Name("people.dat")
                              .Create()
                              .String("NAME", 10)
                              .Build();
  // Registered after the declaration: the driver is looked up when an operation runs, not when the
  // file is built.
  testing::TestDriver();
  // NAME returns the declared name, not the label.
  EXPECT_EQ(Name(people), "people.dat");
  Open(people);
  Add(people);
  Add(people);
  // The position holds embedded NUL bytes, so both sides are built with an explicit length of 4.
  EXPECT_EQ(Position(people), std::string("\0\0\0\2", 4));
  EXPECT_EQ(Send(people, "hello"), "echo:hello");
  // Going back to the first added record's position leaves the pointer at 1.
  Reget(people, std::string("\0\0\0\1", 4));
  EXPECT_EQ(ERRORCODE(), 0);
  EXPECT_EQ(Pointer(people), 1);
}

TEST_F(CommonPath, OpenAndCreateRetryThroughARegisteredRemoteComponent) {
  FileDescriptor people = DeclarePeople();
  TestState().failRun[OpCode::OPEN] = 90;
  Open(people);  // nothing registered: 90 stands
  EXPECT_EQ(ERRORCODE(), 90);
  // With no component registered there is no retry, so the remote property is never set.
  EXPECT_TRUE(TestState().CallsOf(OpCode::SET_PROPERTY).empty());

  RegisterRemoteAccess("REMOTE");
  // Set again before this Open so that its first attempt fails with 90.
  TestState().failRun[OpCode::OPEN] = 90;
  // The failed attempt leads to setting the remote driver property to the registered name and
  // opening again.
  Open(people);
  EXPECT_EQ(ERRORCODE(), 0);
  const auto sets = TestState().CallsOf(OpCode::SET_PROPERTY);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].property, kRemoteDriverProperty);
  EXPECT_EQ(sets[0].text, "REMOTE");
  // One OPEN comes from the first attempt above and two come from here: the failed one and the
  // retry.
  EXPECT_EQ(TestState().CallsOf(OpCode::OPEN).size(), 3u);
  // The descriptor is marked remote once the retry has succeeded.
  EXPECT_NE(people.runtimeFlags & RuntimeFlag::Remote, 0u);

  TestState().failRun[OpCode::OPEN] = 5;  // other errors are not retried
  Close(people);
  Open(people);
  EXPECT_EQ(ERRORCODE(), 5);
  // Only one more OPEN: an error of 5 is posted as it stands.
  EXPECT_EQ(TestState().CallsOf(OpCode::OPEN).size(), 4u);
}

TEST_F(CommonPath, FileOfADriverNotInstalledGets80) {
  FileDescriptor file = FileDeclaration("DATA").Driver("WMK").Long("X").Build();
  // The check only holds where WMK has no entry point; otherwise the file would open.
  if (WmkDriverDescriptor().entry != nullptr) GTEST_SKIP() << "the WMK driver is installed";
  // DATA names WMK, whose descriptor has no entry, so OPEN is refused with 80 and the file is
  // named.
  Open(file);
  EXPECT_EQ(ERRORCODE(), 80);
  EXPECT_EQ(ERRORFILE(), "DATA");
}

}  // namespace
}  // namespace mivo::files
