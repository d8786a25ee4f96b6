// THREAD files: each thread works on its own copy of the descriptor, record buffer and driver
// instance; copies go when their thread ends.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "runtime/core/error_state.h"
#include "runtime/files/file_declaration.h"
#include "runtime/files/statements.h"
#include "tests/runtime/files/test_driver.h"

namespace mivo::files {
namespace {

using testing::TestState;

FileDescriptor DeclareShared(uint8_t attributes) {
  testing::TestDriver();
  return FileDeclaration("DATA")
      .Prefix("DAT")
      .Driver("TESTDRV")
      .Attributes(attributes)
      .String("COMPANY", 20)
      .Key("KeyCompany", {"COMPANY"}, KeyAttr::Dup | KeyAttr::NoCase)
      .Build();
}

class ThreadFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ResetTestDriver();
    ClearError();
  }
};

TEST_F(ThreadFiles, EachThreadHasItsOwnCopyBufferAndInstance) {
  FileDescriptor data = DeclareShared(FileAttr::Create | FileAttr::Thread);
  FileDescriptor& mine = data.Current();
  EXPECT_NE(&mine, &data);
  EXPECT_EQ(&data.Current(), &mine);  // the same copy on every call
  EXPECT_EQ(&mine.Current(), &mine);
  EXPECT_TRUE(mine.IsThreadCopy());
  EXPECT_EQ(&mine.Declared(), &data);
  EXPECT_EQ(data.Record(), mine.record);
  EXPECT_NE(mine.record, data.record);
  EXPECT_EQ(mine.recordType, data.recordType);
  EXPECT_EQ(mine.keys, data.keys);  // keys stay the declared file's

  Open(data);
  ASSERT_EQ(ERRORCODE(), 0);
  EXPECT_EQ(data.instance, nullptr);  // the declared descriptor itself is never used
  ASSERT_NE(mine.instance, nullptr);
  std::memcpy(data.Record(), "main", 4);

  struct Seen {
    FileDescriptor* copy = nullptr;
    const DriverInstance* instance = nullptr;
    bool startedWithoutInstance = false;
    std::string bufferAtStart;
    int openError = -2, setError = -2;
    int32_t records = -1;
  };
  Seen seen[2];
  auto work = [&data](Seen* out) {
    FileDescriptor& copy = data.Current();
    out->copy = &copy;
    out->startedWithoutInstance = copy.instance == nullptr;
    out->bufferAtStart.assign(reinterpret_cast<char*>(copy.record), 4);
    Open(data);
    out->openError = ERRORCODE();
    out->instance = copy.instance.get();
    Set(data.Key(1));  // found through the key's file: this thread's copy
    out->setError = ERRORCODE();
    out->records = Records(data);
    Close(data);
  };
  std::thread first(work, &seen[0]);
  first.join();
  std::thread second(work, &seen[1]);
  second.join();

  for (const Seen& s : seen) {
    EXPECT_TRUE(s.startedWithoutInstance);
    EXPECT_EQ(s.bufferAtStart, "    ");  // a fresh, cleared buffer
    EXPECT_EQ(s.openError, 0);
    EXPECT_EQ(s.setError, 0);
    EXPECT_EQ(s.records, 0);
    EXPECT_NE(s.instance, mine.instance.get());
  }
  const auto sets = TestState().CallsOf(OpCode::SETkey);
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].file, seen[0].copy);
  EXPECT_EQ(sets[1].file, seen[1].copy);
  EXPECT_NE(sets[0].file, &mine);
  // The main thread's copy is untouched by the others.
  EXPECT_TRUE(mine.instance->IsOpen());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data.Record()), 4), "main");
  Close(data);
}

TEST_F(ThreadFiles, ACopyAndItsInstanceGoWhenTheThreadEnds) {
  FileDescriptor data = DeclareShared(FileAttr::Create | FileAttr::Thread);
  std::thread worker([&data] {
    Open(data);  // left open on purpose
  });
  worker.join();
  EXPECT_EQ(TestState().instancesCreated, 1);
  EXPECT_EQ(TestState().instancesDiscarded, 1);

  Open(data);
  ReleaseThreadCopies();  // what the window engine does when it recycles a thread
  EXPECT_EQ(TestState().instancesDiscarded, 2);
  FileDescriptor& fresh = data.Current();
  EXPECT_EQ(fresh.instance, nullptr);
}

TEST_F(ThreadFiles, ACopySeesTheOwnerSetLater) {
  FileDescriptor data = DeclareShared(FileAttr::Thread | FileAttr::Encrypt);
  FileDescriptor& copy = data.Current();
  data.SetOwner("from-settings");
  EXPECT_EQ(copy.Owner().Reveal(), "from-settings");
  data.MarkSecret(1);
  EXPECT_TRUE(copy.FieldAt(1).secret);
}

TEST_F(ThreadFiles, AFileWithoutThreadIsSharedByAllThreads) {
  FileDescriptor data = DeclareShared(FileAttr::Create);
  EXPECT_EQ(&data.Current(), &data);
  Open(data);
  FileDescriptor* seen = nullptr;
  std::thread other([&] { seen = &data.Current(); });
  other.join();
  EXPECT_EQ(seen, &data);
  EXPECT_TRUE(data.instance->IsOpen());
  Close(data);
}

}  // namespace
}  // namespace mivo::files
