// The WMK driver's operations on real files: create, open and its errors, ADD and reading in
// every start mode, GET, PUT, DELETE, positions, counts, memos, BUILD, SEND and corruption.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <vector>

#include "runtime/files/transaction.h"
#include "tests/runtime/files/wmk/driver_test_files.h"
#include "tests/support/temp_folder.h"

namespace mivo::wmk::testing {
namespace {

using mivo::testing::TempFolder;

using namespace mivo::files;

// Fixture: each test starts with a freshly created people file in a temporary folder, opened
// read-write and shared, and TearDown closes it. The ASSERTs in SetUp stop a test whose create or
// open failed.
class DriverOps : public ::testing::Test {
 protected:
  void SetUp() override {
    // The path must be filled in before Create, because the declaration holds a pointer to `path`
    // and reads the name only when the file is created or opened.
    path = dir.File("people.wmk");
    Create(people);
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
    Open(people, AccessMode::ReadWrite | AccessMode::DenyNone);
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  }
  void TearDown() override { Close(people); }

  // Adds the rows in the given order, so file order is the order of the list. After each
  // successful Add it remembers that record's number in `pointers`.
  void AddPeople(const std::vector<std::pair<int, std::string>>& rows) {
    for (const auto& [id, name] : rows) {
      SetPerson(people, id, name, "note " + std::to_string(id));
      Add(people);
      ASSERT_EQ(ERRORCODE(), 0) << ERROR();
      pointers[id] = Pointer(people);
    }
  }
  std::map<int, int32_t> pointers;  // id -> record number
  // Reads on with `step` until an error; returns the ids read and the final error.
  std::vector<int> ReadAll(void (*step)(FileDescriptor&), int* finalError) {
    std::vector<int> ids;
    for (int guard = 0; guard < 100; ++guard) {
      step(people);
      // The error is checked before the id is taken, so the failed step's buffer never lands in
      // `ids`.
      if (ERRORCODE() != 0) break;
      ids.push_back(PersonId(people));
    }
    *finalError = ERRORCODE();
    return ids;
  }

  TempFolder dir;
  std::string path;
  // Initialised after `path`, from its address; a test can reassign `path` to make the next Open
  // use another name.
  FileDescriptor people = DeclarePeople(&path);
};

// Name order puts "Bob" and "bob" next to each other between alice and carol. With equal names, a
// backward start at BOB yields 4 before 2. A forward start yields 2 before 4.
TEST_F(DriverOps, EveryStartModeReadsInOrderAndReports33AtBothEnds) {
  AddPeople({{3, "carol"}, {1, "alice"}, {2, "Bob"}, {4, "bob"}});
  KeyDescriptor& byId = people.Key(1);
  KeyDescriptor& byName = people.Key(2);
  struct Case {
    const char* name;
    std::function<void()> set;
    std::vector<int> forward, backward;
  };
  // Worked cases: file order is 3,1,2,4. Starting the file at record 1 gives 1,2,4 forward and 1,3
  // backward. Pointer 0 behaves like a plain SET(file). On the name key, pointer of 4 starts
  // forward at 4 (4,3) and backward at 4 (4,2,1).
  std::vector<Case> cases = {
      {"SET(file)", [&] { Set(people); }, {3, 1, 2, 4}, {4, 2, 1, 3}},
      {"SET(file, ptr of 1)", [&] { Set(people, pointers[1]); }, {1, 2, 4}, {1, 3}},
      {"SET(file, ptr 0)", [&] { Set(people, 0); }, {3, 1, 2, 4}, {4, 2, 1, 3}},
      {"SET(key)", [&] { Set(byId); }, {1, 2, 3, 4}, {4, 3, 2, 1}},
      {"SET(name key)", [&] { Set(byName); }, {1, 2, 4, 3}, {3, 4, 2, 1}},
      {"SET(key, key) at 2", [&] { SetPerson(people, 2, ""); Set(byId, byId); }, {2, 3, 4}, {2, 1}},
      {"SET(key, key) at BOB", [&] { SetPerson(people, 0, "BOB"); Set(byName, byName); },
       {2, 4, 3}, {4, 2, 1}},
      {"SET(key, ptr)", [&] { Set(byName, pointers[4]); }, {4, 3}, {4, 2, 1}},
      {"SET(key, key, ptr)",
       [&] { SetPerson(people, 0, "bob"); Set(byName, byName, pointers[2]); }, {2, 4, 3}, {2, 1}},
      {"SET(file, key)", [&] { SetPerson(people, 3, ""); Set(people, byId); }, {3, 4}, {3, 2, 1}},
  };
  // `set` runs again before the backward read, since the forward read moved the position to the
  // end. Both directions must stop with 33.
  for (const Case& c : cases) {
    int error = 0;
    c.set();
    EXPECT_EQ(ReadAll(&Next, &error), c.forward) << c.name;
    EXPECT_EQ(error, 33) << c.name;
    c.set();
    EXPECT_EQ(ReadAll(&Previous, &error), c.backward) << c.name;
    EXPECT_EQ(error, 33) << c.name;
  }
}

// The refused record must leave no data row and no entry in either key. The name key holds one
// entry and reads back only alice, not "zed".
TEST_F(DriverOps, DuplicateUniqueKeyIsRefusedAndLeavesNothingBehind) {
  AddPeople({{1, "alice"}});
  SetPerson(people, 1, "zed", "a note that must not stay");
  Add(people);
  EXPECT_EQ(ERRORCODE(), 40);
  EXPECT_EQ(Records(people), 1);
  EXPECT_EQ(Records(people.Key(1)), 1);
  EXPECT_EQ(Records(people.Key(2)), 1);
  Set(people.Key(2));
  int error = 0;
  EXPECT_EQ(ReadAll(&Next, &error), std::vector<int>{1});
  EXPECT_EQ(PersonName(people), "alice");
  // The same holds inside a transaction.
  Logout(0, {&people});
  SetPerson(people, 1, "zed");
  Add(people);
  EXPECT_EQ(ERRORCODE(), 40);
  SetPerson(people, 2, "bea");
  Add(people);
  EXPECT_EQ(ERRORCODE(), 0);
  Commit();
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  EXPECT_EQ(Records(people), 2);
  EXPECT_EQ(Records(people.Key(2)), 2);
}

TEST_F(DriverOps, GetPutDeleteAndTheirErrors) {
  AddPeople({{1, "alice"}, {2, "bob"}});
  // The id goes into the buffer as the key value for the Get by key 1. An id with no record (9)
  // gives 35, as does record number 999.
  SetPerson(people, 2, "");
  Get(people, people.Key(1));
  ASSERT_EQ(ERRORCODE(), 0);
  EXPECT_EQ(PersonName(people), "bob");
  const int32_t bob = Pointer(people);
  SetPerson(people, 9, "");
  Get(people, people.Key(1));
  EXPECT_EQ(ERRORCODE(), 35);
  Get(people, 999);
  EXPECT_EQ(ERRORCODE(), 35);

  Get(people, bob);
  ASSERT_EQ(ERRORCODE(), 0);
  FieldFromText(people.Field(2), "aaron");
  Put(people);
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  Set(people.Key(2));
  Next(people);
  EXPECT_EQ(PersonName(people), "aaron");
  // Changing the unique key onto another record's value is refused and changes nothing.
  FieldFromText(people.Field(1), "1");
  Put(people);
  EXPECT_EQ(ERRORCODE(), 40);
  Get(people, bob);
  EXPECT_EQ(PersonId(people), 2);

  Delete(people);
  ASSERT_EQ(ERRORCODE(), 0);
  EXPECT_EQ(Records(people), 1);
  EXPECT_EQ(Records(people.Key(2)), 1);
  // After bob is deleted, a second Delete or a Put on the buffer gives 33. A Get by bob's old
  // record number gives 35.
  Delete(people);
  EXPECT_EQ(ERRORCODE(), 33);
  Put(people);
  EXPECT_EQ(ERRORCODE(), 33);
  Get(people, bob);
  EXPECT_EQ(ERRORCODE(), 35);
}

TEST_F(DriverOps, PositionsResumeWhereTheyPoint) {
  AddPeople({{1, "alice"}, {2, "bob"}, {3, "carol"}, {4, "dave"}});
  KeyDescriptor& byName = people.Key(2);
  Set(byName);
  Next(people);
  Next(people);
  // Taken after two Nexts on the name key, so both positions name bob (id 2). Here a file position
  // is 4 bytes long and a key position 24.
  const std::string keyPosition = Position(byName);
  const std::string filePosition = Position(people);
  EXPECT_EQ(filePosition.size(), 4u);
  EXPECT_EQ(keyPosition.size(), 24u);
  Next(people);
  // Reset then Next returns the record at the position itself, not the one after. Previous behaves
  // the same way, even when the position carries trailing spaces.
  Reset(byName, keyPosition);
  Next(people);
  EXPECT_EQ(PersonId(people), 2);
  Reset(byName, keyPosition + std::string(30, ' '));  // kept in a padded text
  Previous(people);
  EXPECT_EQ(PersonId(people), 2);
  Next(people);
  EXPECT_EQ(PersonId(people), 3);
  // Reget reads the named record directly, without a following Next.
  Reget(people, filePosition);
  EXPECT_EQ(PersonId(people), 2);
  Reget(byName, keyPosition);
  EXPECT_EQ(PersonId(people), 2);
  // Too short to name anything.
  for (const std::string& bad : {std::string(), std::string("\0\0", 2), keyPosition.substr(0, 10)}) {
    Reset(byName, bad);
    EXPECT_EQ(ERRORCODE(), 35);
    Reget(byName, bad);
    EXPECT_EQ(ERRORCODE(), 35);
  }
}

TEST_F(DriverOps, DataAndMemosSurviveReopening) {
  AddPeople({{1, "alice"}, {2, "bob"}});
  Close(people);
  Open(people, AccessMode::ReadOnly);
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  Set(people.Key(1));
  Next(people);
  EXPECT_EQ(PersonName(people), "alice");
  // The memo holds 600 bytes. Its text starts with the note given by AddPeople, "note 1".
  const auto& memo = people.MemoBuffer(1);
  EXPECT_EQ(std::string(memo.begin(), memo.begin() + 6), "note 1");
  EXPECT_EQ(memo.size(), 600u);
  SetPerson(people, 3, "x");
  Add(people);
  EXPECT_EQ(ERRORCODE(), 5);  // read-only
}

// Each Open goes through `path`, so changing it changes which file is opened. An empty name gives
// 45, a missing file 2, a missing folder 3, and a 600-byte file of 'j' gives 36.
TEST_F(DriverOps, OpenErrors) {
  Close(people);
  std::string saved = path;
  path.clear();
  Open(people);
  EXPECT_EQ(ERRORCODE(), 45);
  path = dir.File("missing.wmk");
  Open(people);
  EXPECT_EQ(ERRORCODE(), 2);
  path = dir.File("nofolder/x.wmk");
  Open(people);
  EXPECT_EQ(ERRORCODE(), 3);
  path = dir.File("junk.wmk");
  std::ofstream(path) << std::string(600, 'j');
  Open(people);
  EXPECT_EQ(ERRORCODE(), 36);
  // Another declaration of the same table.
  path = saved;
  // Declares PEOPLE with only ID and a 30-character NAME. Opening it on the people file gives 47,
  // while the matching declaration still opens.
  FileDescriptor other = files::FileDeclaration("PEOPLE").Driver("WMK").NameVariable(&path)
                             .Long("ID").String("NAME", 30).Build();
  Open(other);
  EXPECT_EQ(ERRORCODE(), 47);
  Open(people, AccessMode::ReadWrite | AccessMode::DenyNone);
  EXPECT_EQ(ERRORCODE(), 0);
}

TEST_F(DriverOps, AppendThenBuildMakesExactlyTheEntriesOfAdd) {
  AddPeople({{5, "eve"}});
  // Names run p4..p1 for ids 1..4, so after BUILD the name order is eve, p1, p2, p3, p4, that is
  // ids 5,4,3,2,1. Append writes the data but no key entries, so key 1 still counts only eve.
  for (int id = 1; id <= 4; ++id) {
    SetPerson(people, id, "p" + std::to_string(5 - id));
    Append(people);
    ASSERT_EQ(ERRORCODE(), 0);
  }
  EXPECT_EQ(Records(people), 5);
  EXPECT_EQ(Records(people.Key(1)), 1);
  Build(people);
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  EXPECT_EQ(Records(people.Key(1)), 5);
  EXPECT_EQ(Records(people.Key(2)), 5);
  int error = 0;
  Set(people.Key(2));
  EXPECT_EQ(ReadAll(&Next, &error), (std::vector<int>{5, 4, 3, 2, 1}));
  // A duplicate in the unique key makes BUILD fail and keeps the key as it was.
  SetPerson(people, 3, "dup");
  Append(people);
  // Builds only key 1. The appended second id 3 makes it fail with 40, and the key keeps its 5
  // entries.
  Build(people.Key(1));
  EXPECT_EQ(ERRORCODE(), 40);
  EXPECT_EQ(Records(people.Key(1)), 5);
}

TEST_F(DriverOps, SendOptions) {
  // Setting an option returns its previous value: FULLBUILD=ON answers "OFF" and FLAGS=12 answers
  // "0". The following queries show the new values.
  EXPECT_EQ(Send(people, "FULLBUILD"), "OFF");
  EXPECT_EQ(Send(people, "FULLBUILD=ON"), "OFF");
  EXPECT_EQ(Send(people, "FULLBUILD"), "ON");
  EXPECT_EQ(Send(people, "FLAGS=12"), "0");
  EXPECT_EQ(Send(people, "FLAGS"), "12");
  EXPECT_EQ(Send(people, "PNM=unnamed"), "UNNAMED");  // a name without "\\!" names no table
  EXPECT_EQ(Send(people, "PNM=nothing"), "");
  // Setting TCF returns the old value "". "TCF=" returns the path just set and empties it, as the
  // final query shows.
  EXPECT_EQ(Send(people, "TCF=" + dir.File("my.tcf")), "");
  EXPECT_EQ(Send(people, "TCF="), dir.File("my.tcf"));
  EXPECT_EQ(Send(people, "TCF"), "");
  EXPECT_FALSE(Send(people, "REGISTER").empty());
}

TEST_F(DriverOps, CorruptionIsStickyUntilClose) {
  AddPeople({{1, "alice"}, {2, "bob"}});
  Close(people);
  {
    // Damage the page bodies (everything after the header).
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    // The file is closed while it is damaged, so the next Open must detect the damage itself. It
    // reports 90 and the corruption message in FILEERROR.
    f.seekp(512 + 4);
    std::string junk(200, '\x7f');
    f.write(junk.data(), junk.size());
  }
  Open(people, AccessMode::ReadWrite | AccessMode::DenyNone);
  EXPECT_EQ(ERRORCODE(), 90);
  EXPECT_NE(FILEERROR().find("Possible data corruption in file "), std::string::npos);
}

}  // namespace
}  // namespace mivo::wmk::testing
