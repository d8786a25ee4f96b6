// The statements: each puts its arguments in order and reaches the right operation; access
// modes; transactions over several files; OS error codes.
#include "runtime/files/statements.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "runtime/core/error_state.h"
#include "runtime/files/file_declaration.h"
#include "runtime/files/os_error.h"
#include "runtime/files/transaction.h"
#include "tests/runtime/files/test_driver.h"

namespace mivo::files {
namespace {

using testing::RecordedCall;
using testing::TestState;

// CREATE lets Open make the file. PICTURE is blob 1, and K2 is K1 reversed.
FileDescriptor Declare(const char* label) {
  testing::TestDriver();
  return FileDeclaration(label)
      .Prefix("T")
      .Driver("TESTDRV")
      .Create()
      .String("NAME", 8)
      .Blob("PICTURE")
      .Key("K1", {"NAME"})
      .Key("K2", {"-NAME"})
      .Build();
}

class Statements : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ResetTestDriver();
    ClearError();
  }
  // The transaction state is global, so an open transaction would carry into the next test.
  void TearDown() override {
    if (InTransaction()) Rollback();
  }
};

TEST_F(Statements, ArgumentsReachTheDriverInOrder) {
  FileDescriptor file = Declare("F");
  KeyDescriptor& k1 = file.Key(1);
  KeyDescriptor& k2 = file.Key(2);
  char bytes[16] = {};
  struct Case {
    const char* what;
    std::function<void()> statement;
    OpCode op;
    std::function<void(const RecordedCall&)> check;
  };
  // Used for statements whose recorded arguments are not checked further.
  auto none = [](const RecordedCall&) {};
  // The cases run in order on the same file; the first opens it with mode 0x42, which must reach
  // the driver unchanged.
  const Case cases[] = {
      {"OPEN", [&] { Open(file, 0x42); }, OpCode::OPEN,
       [](const RecordedCall& c) { EXPECT_EQ(c.mode, 0x42); }},
      {"SET(file,key)", [&] { Set(file, k2); }, OpCode::SETfilekey,
       [](const RecordedCall& c) { EXPECT_EQ(c.keyNumber, 2); }},
      {"SET(file,ptr)", [&] { Set(file, 7); }, OpCode::SETfileptr,
       [](const RecordedCall& c) { EXPECT_EQ(c.pointer, 7); }},
      {"SET(key,key)", [&] { Set(k1, k2); }, OpCode::SETkeykey,
       [](const RecordedCall& c) {
         EXPECT_EQ(c.keyNumber, 1);
         EXPECT_EQ(c.secondKeyNumber, 2);
       }},
      {"SET(key,ptr)", [&] { Set(k2, 3); }, OpCode::SETkeyptr,
       [](const RecordedCall& c) {
         EXPECT_EQ(c.keyNumber, 2);
         EXPECT_EQ(c.pointer, 3);
       }},
      {"SET(key,key,ptr)", [&] { Set(k1, k1, 9); }, OpCode::SETkeykeyptr,
       [](const RecordedCall& c) { EXPECT_EQ(c.pointer, 9); }},
      {"GET(key,ptr)", [&] { Get(k1, 4); }, OpCode::GETkeyptr,
       [](const RecordedCall& c) { EXPECT_EQ(c.pointer, 4); }},
      {"GET(file,ptr,len)", [&] { Get(file, 4, 6u); }, OpCode::GETfileptrlen,
       [](const RecordedCall& c) { EXPECT_EQ(c.length, 6u); }},
      {"RESET(key,pos)", [&] { Reset(k2, "abcd"); }, OpCode::RESETkey,
       [](const RecordedCall& c) { EXPECT_EQ(c.text, "abcd"); }},
      {"REGET(key,pos)", [&] { Reget(k1, "xy"); }, OpCode::REGETkey,
       [](const RecordedCall& c) { EXPECT_EQ(c.text, "xy"); }},
      {"POSITION(key)", [&] { Position(k1); }, OpCode::POSITIONkey, none},
      {"HOLD(file,sec)", [&] { Hold(file, 5); }, OpCode::HOLDfilesec,
       [](const RecordedCall& c) { EXPECT_EQ(c.seconds, 5); }},
      {"LOCK(file,sec)", [&] { Lock(file, 2); }, OpCode::LOCKfilesec,
       [](const RecordedCall& c) { EXPECT_EQ(c.seconds, 2); }},
      {"LOCK(file)", [&] { Lock(file); }, OpCode::LOCKfile, none},
      {"SKIP", [&] { Skip(file, -3); }, OpCode::SKIP,
       [](const RecordedCall& c) { EXPECT_EQ(c.count, -3); }},
      {"PUT(file,ptr,len)", [&] { Put(file, 2, 8u); }, OpCode::PUTfileptrlen,
       [](const RecordedCall& c) {
         EXPECT_EQ(c.pointer, 2);
         EXPECT_EQ(c.length, 8u);
       }},
      {"APPEND(file,len)", [&] { Append(file, 8u); }, OpCode::APPENDlen, none},
      {"RECORDS(key)", [&] { Records(k2); }, OpCode::RECORDSkey,
       [](const RecordedCall& c) { EXPECT_EQ(c.keyNumber, 2); }},
      {"DUPLICATE(key)", [&] { Duplicate(k1); }, OpCode::DUPLICATEkey, none},
      {"POINTER(key)", [&] { Pointer(k1); }, OpCode::POINTERkey, none},
      {"BUILD(index,list,filter)", [&] { Build(k2, "+T:NAME", "T:NAME > 'A'"); },
       OpCode::BUILDdynfilter,
       [](const RecordedCall& c) {
         EXPECT_EQ(c.text, "+T:NAME");
         EXPECT_EQ(c.filter, "T:NAME > 'A'");
       }},
      {"key property get", [&] { GetProperty(k1, 12, 3); }, OpCode::GETPROPERTYkey,
       [](const RecordedCall& c) {
         EXPECT_EQ(c.property, 12);
         EXPECT_EQ(c.index, 3);
       }},
      {"key property set", [&] { SetProperty(k2, 12, "v", 1); }, OpCode::SETPROPERTYkey,
       [](const RecordedCall& c) {
         EXPECT_EQ(c.keyNumber, 2);
         EXPECT_EQ(c.text, "v");
       }},
      {"COPY", [&] { Copy(file, "copy.dat"); }, OpCode::COPY,
       [](const RecordedCall& c) { EXPECT_EQ(c.text, "copy.dat"); }},
      {"BLOB size", [&] { BlobSize(file, 1); }, OpCode::BLOB_SIZE,
       [](const RecordedCall& c) { EXPECT_EQ(c.blob, 1); }},
      {"BLOB yield", [&] { BlobYield(file, 1, bytes, sizeof bytes); }, OpCode::BLOB_YIELD,
       [](const RecordedCall& c) { EXPECT_EQ(c.length, 16u); }},
      {"NULL", [&] { Null(file, 1); }, OpCode::NULL_,
       [](const RecordedCall& c) { EXPECT_EQ(c.blob, 1); }},
  };
  // Each statement must record exactly one driver call with the expected code, and key-first
  // statements must still name the owning file.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = TestState().Calls().size();
    c.statement();
    const auto calls = TestState().Calls();
    ASSERT_EQ(calls.size(), before + 1);
    EXPECT_EQ(calls.back().op, c.op);
    EXPECT_EQ(calls.back().file, &file);
    c.check(calls.back());
  }
}

TEST_F(Statements, RecordsAreAddedReadChangedAndDeleted) {
  FileDescriptor file = Declare("F");
  Open(file, AccessMode::ReadOnly);
  Add(file);
  EXPECT_EQ(ERRORCODE(), 5);  // read only
  Close(file);
  // Reopened for writing so that records can be added.
  Open(file, AccessMode::ReadWrite | AccessMode::DenyNone);
  for (const char* name : {"one", "two", "three"}) {
    file.ClearRecord();
    // Each name goes to the start of the record, the NAME field, after ClearRecord has blanked it.
    std::memcpy(file.record, name, std::strlen(name));
    Add(file);
    ASSERT_EQ(ERRORCODE(), 0);
  }
  EXPECT_EQ(Records(file), 3);
  // Three records of 8 bytes each.
  EXPECT_EQ(Bytes(file), 24);
  Get(file, 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(file.record), 8), "two     ");
  // Keeps record 2's position so the test can come back to it after moving away.
  const std::string position = Position(file);
  std::memcpy(file.record, "TWO", 3);
  Put(file);
  Get(file, 1);
  Reget(file, position);
  // The record read back is the changed one, so PUT wrote to record 2.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(file.record), 8), "TWO     ");
  Delete(file);
  EXPECT_EQ(Records(file), 2);
  Get(file, 3);
  // After the delete, pointer 3 no longer reaches a record.
  EXPECT_EQ(ERRORCODE(), 35);
  EXPECT_EQ(ERROR(), "Record Not Found");
}

TEST_F(Statements, AccessModes) {
  struct Case {
    int32_t mode;
    bool mayWrite, exclusive, shared, deniesWriteOnly;
  };
  // Each mode is paired with the four answers expected for it. 0x12 and 0x22 are both exclusive,
  // but only 0x22 denies write only, and 0x20 denies write only without allowing writes.
  const Case cases[] = {
      {0x00, false, false, true, false}, {0x01, true, false, true, false},
      {0x02, true, false, true, false},  {0x12, true, true, false, false},
      {0x22, true, true, false, true},   {0x40, false, false, true, false},
      {0x42, true, false, true, false},  {0x20, false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(MayWrite(c.mode), c.mayWrite);
    EXPECT_EQ(IsExclusive(c.mode), c.exclusive);
    EXPECT_EQ(IsShared(c.mode), c.shared);
    EXPECT_EQ(DeniesWriteOnly(c.mode), c.deniesWriteOnly);
  }
}

TEST_F(Statements, TransactionCoversEachFileOnceAndEnds) {
  FileDescriptor a = Declare("A");
  FileDescriptor b = Declare("B");
  Open(a);
  Open(b);
  // LOGOUT goes to each listed file in order, each with the given timeout.
  Logout(3, {&a, &b});
  EXPECT_EQ(ERRORCODE(), 0);
  EXPECT_TRUE(InTransaction());
  EXPECT_EQ(TransactionFiles(), (std::vector<FileDescriptor*>{&a, &b}));
  const auto logouts = TestState().CallsOf(OpCode::LOGOUT);
  ASSERT_EQ(logouts.size(), 2u);
  EXPECT_EQ(logouts[0].file, &a);
  EXPECT_EQ(logouts[1].file, &b);
  EXPECT_EQ(logouts[1].seconds, 3);

  // A second LOGOUT while one is active is refused with 56.
  Logout(1, {&a});
  EXPECT_EQ(ERRORCODE(), 56);
  EXPECT_EQ(ERROR(), "LOGOUT Already Active");

  Add(a);
  // COMMIT goes to each enlisted file and then ends the transaction.
  Commit();
  EXPECT_EQ(ERRORCODE(), 0);
  EXPECT_FALSE(InTransaction());
  EXPECT_EQ(TestState().CallsOf(OpCode::COMMIT).size(), 2u);
  Commit();
  // With no transaction active, both COMMIT and ROLLBACK are refused with 91.
  EXPECT_EQ(ERRORCODE(), 91);
  Rollback();
  EXPECT_EQ(ERRORCODE(), 91);
}

TEST_F(Statements, RefusedLogoutRollsBackTheFilesEnlistedBefore) {
  FileDescriptor a = Declare("A");
  FileDescriptor b = Declare("B");
  Open(a);  // B stays closed: its LOGOUT is refused with 37
  // A is enlisted first; when B refuses, A is rolled back and no transaction is left.
  Logout(0, {&a, &b});
  EXPECT_EQ(ERRORCODE(), 37);
  EXPECT_EQ(ERRORFILE(), "B");
  EXPECT_FALSE(InTransaction());
  const auto rollbacks = TestState().CallsOf(OpCode::ROLLBACK);
  ASSERT_EQ(rollbacks.size(), 1u);
  EXPECT_EQ(rollbacks[0].file, &a);
}

TEST_F(Statements, FailedCommitLeavesTheTransactionForRollback) {
  FileDescriptor a = Declare("A");
  FileDescriptor b = Declare("B");
  Open(a);
  Open(b);
  Logout(0, {&a, &b});
  Add(a);
  EXPECT_EQ(Records(a), 1);
  // COMMIT fails on the first file, so B is never committed and the transaction stays active.
  TestState().failRun[OpCode::COMMIT] = 48;
  Commit();
  EXPECT_EQ(ERRORCODE(), 48);
  EXPECT_EQ(ERRORFILE(), "A");
  EXPECT_TRUE(InTransaction());
  EXPECT_EQ(TestState().CallsOf(OpCode::COMMIT).size(), 1u);  // stopped at the failure
  // ROLLBACK over the still-active transaction undoes the ADD on A.
  Rollback();
  EXPECT_EQ(ERRORCODE(), 0);
  EXPECT_FALSE(InTransaction());
  EXPECT_EQ(Records(a), 0);
}

TEST(OsErrors, CodesForOperationsAndForOpening) {
  // An OS error of zero stays 0.
  EXPECT_EQ(OsErrorCode(0), 0);
  // In the cases shown, operation OS errors come out 300 above the raw code: 39 gives 339.
  EXPECT_EQ(OsErrorCode(39), 339);
  EXPECT_EQ(ErrorText(OsErrorCode(39)), "Handle Disk Full");
  // errno values map into the same range: ENOENT gives 302 and EACCES gives 305.
  EXPECT_EQ(OsErrorCodeFromErrno(ENOENT), 302);
  EXPECT_EQ(OsErrorCodeFromErrno(EACCES), 305);
  EXPECT_EQ(OsErrorCodeFromErrno(0), 0);
  // Opening keeps codes 2 and 3 as they are and turns 32 into 5.
  EXPECT_EQ(OpenErrorCode(2), 2);
  EXPECT_EQ(OpenErrorCode(3), 3);
  EXPECT_EQ(OpenErrorCode(32), 5);

  FileDescriptor file = FileDeclaration("DATA").Long("X").Build();
  // PostOsError maps the raw 5 to 305 and posts it with its text and the file's label.
  PostOsError(file, 5);
  EXPECT_EQ(ERRORCODE(), 305);
  EXPECT_EQ(ERROR(), "Access Denied");
  EXPECT_EQ(ERRORFILE(), "DATA");
}

}  // namespace
}  // namespace mivo::files
