// Declaring files: the application's DATA file, record layout with groups, arrays and OVER,
// keys, memos, names, owner, and faulty declarations.
#include "runtime/files/file_declaration.h"
#include "tests/support/data_shape.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>

namespace mivo::files {
namespace {

// DATA as the application declares it, before the password is marked secret.
FileDescriptor DeclareData() {
  // Built by shared test support with thread set and the password not yet marked secret; the test
  // below marks it itself.
  return mivo::testing::DeclareDataShape({.thread = true, .secretPassword = false});
}

TEST(FileDeclaration, TheApplicationsDataFile) {
  FileDescriptor data = DeclareData();
  EXPECT_EQ(data.label, "DATA");
  EXPECT_EQ(data.prefix, "DAT");
  EXPECT_EQ(data.driverName, "WMK");
  EXPECT_EQ(data.attributes, 0x14);
  // No NAME is declared, so the error file name falls back to the label.
  EXPECT_FALSE(data.name.Present());
  EXPECT_EQ(data.ErrorFileName(), "DATA");
  EXPECT_FALSE(data.HasOwner());
  // Five 20-byte strings and REFURL of 100 bytes: 5 × 20 + 100 = 200.
  EXPECT_EQ(data.recordSize, 200u);
  EXPECT_EQ(data.memoCount, 0);
  ASSERT_EQ(data.keyCount, 6);

  struct Expected {
    const char* label;
    uint32_t offset, size;
    const char* picture;
  };
  // Offsets run on in declaration order, and each picture is @s followed by the string's size.
  const Expected fields[] = {
      {"DAT:COMPANY", 0, 20, "@s20"},  {"DAT:RATES", 20, 20, "@s20"},
      {"DAT:USERID", 40, 20, "@s20"},  {"DAT:PASSWORD", 60, 20, "@s20"},
      {"DAT:REFURL", 80, 100, "@s100"}, {"DAT:RECEIVEDCHECK", 180, 20, "@s20"},
  };
  ASSERT_EQ(data.recordType->fields.size(), 6u);
  for (int n = 1; n <= 6; ++n) {
    const FieldDescriptor& field = data.FieldAt(n);
    const Expected& want = fields[n - 1];
    SCOPED_TRACE(want.label);
    EXPECT_EQ(field.type, FieldType::String);
    EXPECT_EQ(field.label, want.label);
    EXPECT_EQ(field.offset, want.offset);
    EXPECT_EQ(field.size, want.size);
    EXPECT_EQ(field.picture, want.picture);
    // FieldNumber finds a field by its prefixed label and returns its 1-based number.
    EXPECT_EQ(data.FieldNumber(want.label), n);
  }

  const char* keyLabels[] = {"DAT:KeyCompany", "DAT:KeyRates",  "DAT:KeyUserId",
                             "DAT:KeyPassword", "DAT:KeyRefUrl", "DAT:KeyReceivedCheck"};
  for (int n = 1; n <= 6; ++n) {
    const KeyDescriptor& key = data.Key(n);
    SCOPED_TRACE(keyLabels[n - 1]);
    EXPECT_EQ(key.label, keyLabels[n - 1]);
    EXPECT_EQ(key.attributes, 5);
    EXPECT_FALSE(key.IsIndex());
    // Each key has a single ascending component: the number of the field in the same position.
    EXPECT_EQ(key.components, std::vector<int32_t>{n});
    EXPECT_EQ(key.owner, &data);
    EXPECT_EQ(key.number, n);
    EXPECT_TRUE(key.externalName.empty());
  }
  // Key labels are matched without regard to case, and an unknown label gives null.
  EXPECT_EQ(data.FindKey("dat:keycompany"), &data.Key(1));
  EXPECT_EQ(data.FindKey("DAT:NoSuchKey"), nullptr);

  // A fresh record is blank; fields point into the buffer.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data.record), 200), std::string(200, ' '));
  // Field 5 is REFURL, which starts at offset 80 and is 100 bytes long.
  FieldRef refurl = data.Field(5);
  EXPECT_EQ(refurl.address, data.record + 80);
  EXPECT_EQ(refurl.size, 100u);

  // The application marks the password secret at run time.
  EXPECT_FALSE(data.FieldAt(4).secret);
  // Marking is by field number; field 4 is PASSWORD.
  data.MarkSecret(4);
  EXPECT_TRUE(data.FieldAt(4).secret);
}

TEST(FileDeclaration, LayoutWithGroupsArraysAndOver) {
  FileDescriptor file = FileDeclaration("ITEMS")
                            .Prefix("ITM")
                            .Driver("WMK")
                            .Long("ID")                       // 1: 0, 4
                            .Decimal("PRICE", 7, 2)           // 2: 4, 4
                            .Group("WHEN")                    // 3: 8, 8
                            .Date("DAY", "@d6")               // 4: 8, 4
                            .Time("HOUR")                     // 5: 12, 4
                            .EndGroup()
                            .String("WHENRAW", 8)             // 6: 8, 8 over WHEN
                            .Over("WHEN")
                            .Short("SIZES").Dim({3, 2})       // 7: 16, 12
                            .Group("LINE")                    // 8: 28, 2 * 6
                            .Byte("FLAG")                     // 9: 28, 1
                            .PString("TEXT", 5)               // 10: 29, 5
                            .EndGroup().Dim({2})
                            .CString("LAST", 10).Named("last_name")  // 11: 40, 10
                            .Byte("LOWBYTE").Over("ITM:ID")   // 12: 0, 1
                            .Build();
  struct Expected {
    int number;
    FieldType type;
    uint32_t offset, size, elementSize, over;
    uint16_t level;
  };
  // Group members have level 1, and over holds the number of the field laid over (3 for WHEN, 1
  // for ID). SIZES has 3 × 2 = 6 elements of 2 bytes, making 12. LINE is FLAG 1 + TEXT 5 = 6 bytes
  // per element, twice over, also making 12.
  const Expected table[] = {
      {1, FieldType::Long, 0, 4, 4, 0, 0},     {2, FieldType::Decimal, 4, 4, 4, 0, 0},
      {3, FieldType::Group, 8, 8, 8, 0, 0},    {4, FieldType::Date, 8, 4, 4, 0, 1},
      {5, FieldType::Time, 12, 4, 4, 0, 1},    {6, FieldType::String, 8, 8, 8, 3, 0},
      {7, FieldType::Short, 16, 12, 2, 0, 0},  {8, FieldType::Group, 28, 12, 6, 0, 0},
      {9, FieldType::Byte, 28, 1, 1, 0, 1},    {10, FieldType::PString, 29, 5, 5, 0, 1},
      {11, FieldType::CString, 40, 10, 10, 0, 0}, {12, FieldType::Byte, 0, 1, 1, 1, 0},
  };
  ASSERT_EQ(file.recordType->fields.size(), 12u);
  for (const Expected& want : table) {
    const FieldDescriptor& field = file.FieldAt(want.number);
    SCOPED_TRACE(field.label);
    EXPECT_EQ(field.type, want.type);
    EXPECT_EQ(field.offset, want.offset);
    EXPECT_EQ(field.size, want.size);
    EXPECT_EQ(field.elementSize, want.elementSize);
    EXPECT_EQ(field.over, want.over);
    EXPECT_EQ(field.level, want.level);
  }
  // WHENRAW and LOWBYTE lie over earlier fields and take no space of their own, so the record ends
  // after LAST: 40 + 10 = 50.
  EXPECT_EQ(file.recordSize, 50u);
  EXPECT_EQ(file.FieldAt(2).digits, 7);
  EXPECT_EQ(file.FieldAt(2).places, 2);
  // groupEnd is the number of a group's last member: 5 for WHEN and 10 for LINE.
  EXPECT_EQ(file.FieldAt(3).groupEnd, 5u);
  EXPECT_EQ(file.FieldAt(8).groupEnd, 10u);
  EXPECT_EQ(file.FieldAt(7).dims, (std::vector<uint32_t>{3, 2}));
  EXPECT_EQ(file.FieldAt(4).picture, "@d6");
  EXPECT_EQ(file.FieldAt(11).externalName, "last_name");
  // Elements of an array are addressed one by one.
  EXPECT_EQ(file.Field(7, 4).address, file.record + 16 + 3 * 2);
  EXPECT_EQ(file.Field(7, 4).size, 2u);
  // SIZES has only 6 elements, and the file has only 12 fields.
  EXPECT_THROW(file.Field(7, 7), std::out_of_range);
  EXPECT_THROW(file.FieldAt(13), std::out_of_range);
}

TEST(FileDeclaration, KeysIndexesAndMemos) {
  FileDescriptor file = FileDeclaration("PEOPLE")
                            .Prefix("PEO")
                            .Driver("WMK")
                            .Name("people.wmk")
                            .Encrypt()
                            .String("LAST", 20)
                            .String("FIRST", 20)
                            .Long("BORN")
                            .Memo("NOTES", 1000).Named("notes")
                            .Memo("SCAN", 64).Binary()
                            .Blob("PHOTO")
                            .Key("ByName", {"LAST", "-FIRST"}, KeyAttr::NoCase | KeyAttr::Primary)
                            .Named("byname")
                            .Index("ByBirth", {"-PEO:BORN"}, KeyAttr::Dup)
                            .Build();
  // Encrypt is the only file attribute set.
  EXPECT_EQ(file.attributes, FileAttr::Encrypt);
  EXPECT_EQ(file.NameText(), "people.wmk");
  EXPECT_EQ(file.ErrorFileName(), "people.wmk");
  // Memos and blobs are kept outside the record: LAST 20 + FIRST 20 + BORN 4 = 44.
  EXPECT_EQ(file.recordSize, 44u);

  ASSERT_EQ(file.keyCount, 2);
  // Components are field numbers, negated for a descending component, so "-FIRST" becomes -2.
  EXPECT_EQ(file.Key(1).components, (std::vector<int32_t>{1, -2}));
  EXPECT_EQ(file.Key(1).attributes, KeyAttr::NoCase | KeyAttr::Primary);
  EXPECT_EQ(file.Key(1).externalName, "byname");
  // A component may carry the prefix: "-PEO:BORN" gives -3.
  EXPECT_EQ(file.Key(2).components, (std::vector<int32_t>{-3}));
  // Declaring with Index adds the Index attribute to the ones given.
  EXPECT_EQ(file.Key(2).attributes, KeyAttr::Dup | KeyAttr::Index);
  EXPECT_TRUE(file.Key(2).IsIndex());

  // Binary memos and blobs are counted among the memos.
  ASSERT_EQ(file.memoCount, 3);
  EXPECT_EQ(file.memos[0].label, "PEO:NOTES");
  EXPECT_EQ(file.memos[0].externalName, "notes");
  EXPECT_EQ(file.memos[0].size, 1000u);
  EXPECT_FALSE(file.memos[0].IsBinary());
  EXPECT_TRUE(file.memos[1].IsBinary());
  EXPECT_TRUE(file.memos[2].IsBlob());
  // Memos live in buffers of their own, filled with their fill byte.
  EXPECT_EQ(file.MemoBuffer(1), std::vector<uint8_t>(1000, ' '));
  EXPECT_EQ(file.MemoBuffer(2), std::vector<uint8_t>(64, 0));
  EXPECT_TRUE(file.MemoBuffer(3).empty());
}

TEST(FileDeclaration, NameFromAVariableIsReadAtRunTime) {
  std::string path = "first.wmk";
  // The descriptor keeps the string's address, so NameText sees a later change.
  FileDescriptor byString = FileDeclaration("A").NameVariable(&path).Long("X").Build();
  EXPECT_TRUE(byString.name.IsVariable());
  EXPECT_EQ(byString.NameText(), "first.wmk");
  path = "second.wmk";
  EXPECT_EQ(byString.NameText(), "second.wmk");

  // The 12-byte buffer is not NUL-terminated. NameText reads its declared size and drops the
  // trailing blanks.
  char fixed[12] = {'d', 'a', 't', 'a', '.', 'w', 'm', 'k', ' ', ' ', ' ', ' '};
  FileDescriptor byBuffer = FileDeclaration("B").NameVariable(fixed, sizeof fixed).Long("X").Build();
  EXPECT_EQ(byBuffer.NameText(), "data.wmk");
}

TEST(FileDeclaration, OwnerIsHeldAsASecret) {
  FileDescriptor file = FileDeclaration("SAFE").Encrypt().Long("X").Build();
  file.SetOwner("hunter2");
  EXPECT_TRUE(file.HasOwner());
  EXPECT_EQ(file.Owner().Reveal(), "hunter2");
  // An empty owner text clears the owner.
  file.SetOwner("");
  EXPECT_FALSE(file.HasOwner());
  // kMask is the fixed text shown in place of a secret.
  EXPECT_EQ(Secret::kMask, "******");
}

TEST(FileDeclaration, FaultyDeclarationsAreRefused) {
  using Make = std::function<FileDescriptor()>;
  // Each case is built inside a lambda, so its throw is caught by EXPECT_THROW rather than while
  // the table is made. Labels compare without case, so "A" and "a" clash, and so do "K" and "k".
  const std::pair<const char*, Make> cases[] = {
      {"unknown key component",
       [] { return FileDeclaration("F").String("A", 4).Key("K", {"B"}).Build(); }},
      {"key without components", [] { return FileDeclaration("F").String("A", 4).Key("K", {}).Build(); }},
      {"field declared twice", [] { return FileDeclaration("F").Long("A").Long("a").Build(); }},
      {"OVER an unknown field", [] { return FileDeclaration("F").Long("A").Byte("B").Over("C").Build(); }},
      {"OVER a smaller field",
       [] { return FileDeclaration("F").Short("A").Long("B").Over("A").Build(); }},
      {"GROUP without END", [] { return FileDeclaration("F").Group("G").Long("A").Build(); }},
      {"END without GROUP", [] { return FileDeclaration("F").Long("A").EndGroup().Build(); }},
      {"empty GROUP", [] { return FileDeclaration("F").Group("G").EndGroup().Build(); }},
      {"zero dimension", [] { return FileDeclaration("F").Long("A").Dim({0}).Build(); }},
      {"DIM without a field", [] { return FileDeclaration("F").Dim({2}).Long("A").Build(); }},
      {"MEMO without size", [] { return FileDeclaration("F").Memo("M", 0).Build(); }},
      {"BINARY without a memo", [] { return FileDeclaration("F").Long("A").Binary().Build(); }},
      {"DECIMAL with more places than digits",
       [] { return FileDeclaration("F").Decimal("D", 3, 4).Build(); }},
      {"string without size", [] { return FileDeclaration("F").String("S", 0).Build(); }},
      {"prefix after fields", [] { return FileDeclaration("F").Long("A").Prefix("P").Build(); }},
      {"key declared twice",
       [] { return FileDeclaration("F").Long("A").Key("K", {"A"}).Key("k", {"A"}).Build(); }},
  };
  for (const auto& [what, make] : cases) {
    SCOPED_TRACE(what);
    EXPECT_THROW(make(), std::invalid_argument);
  }
}

TEST(FileDeclaration, ClearRecordBlanksTextsAndZeroesNumbers) {
  FileDescriptor file =
      FileDeclaration("C").Long("N").String("S", 3).CString("Z", 3).Memo("M", 4).Build();
  // Fills the record with 'x' first, so every byte that ClearRecord writes can be checked.
  std::memset(file.record, 'x', file.recordSize);
  file.MemoBuffer(1).assign(4, 'y');
  file.ClearRecord();
  // N's four bytes are zeroed, S's three bytes become blanks, and the CString Z is zeroed.
  const uint8_t expected[] = {0, 0, 0, 0, ' ', ' ', ' ', 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(file.record, file.record + 10),
            std::vector<uint8_t>(std::begin(expected), std::end(expected)));
  // ClearRecord clears memo buffers as well as the record.
  EXPECT_EQ(file.MemoBuffer(1), std::vector<uint8_t>(4, ' '));
}

}  // namespace
}  // namespace mivo::files
