// Orders sorted through the ordered buffer over real WMK files, against the key walks of the
// same fields: text collation of the file's keys (case, blanks, control and accented
// characters), ties, descending items; in memory and through merged runs; over a file open
// for writing (records read afresh) and one open for reading only (records delivered from
// the buffer's images), with positioning, SET(view, n), RESET and WATCH.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/views/view.h"
#include "tests/runtime/views/view_test_files.h"

namespace mivo::views {
namespace {

using namespace files;
using testing::ViewTempDir;

// Names: mixed case, blanks inside and at the end, a control character, accented letters.
const std::vector<std::string> kNames = {
    "b",    "B",      "a",   "A",     "Ab",  "aB",    "AB",    "ab",   "A b",  "a  b",
    "ab\x01", "ab \x01", "",  " x",   "zz",  "Zz",    "\xe9t\xe9", "\xc9T\xc9", "e", "E",
    "ab c", "abc",    "10",  "9",     "a\tb", "m",    "M",     "mm",   "ab  c", "Z"};
// ASCII only: UPPER in expressions changes ASCII letters, a NOCASE key all letters.
bool Ascii(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

class ViewBuffer : public ::testing::TestWithParam<bool> {  // param: open for reading only
 protected:
  void SetUp() override {
    wmk::InstallWmkDriver();
    path = dir.File("txt.wmk");
    ASSERT_TRUE(testing::CreateAndOpen(file)) << ERROR();
    int n = 0;
    for (int copy = 0; copy < 3; ++copy) {  // each name three times: ties
      for (const std::string& name : kNames) {
        file.ClearRecord();
        FieldFromText(file.Field(1), name);
        FieldFromText(file.Field(2), "note" + std::to_string(n));
        FieldFromText(file.Field(3), std::to_string(++n));
        Add(file);
        ASSERT_EQ(ERRORCODE(), 0) << ERROR();
      }
    }
    records = n;
    if (GetParam()) {
      Close(file);
      Open(file, AccessMode::ReadOnly | AccessMode::DenyNone);
      ASSERT_EQ(ERRORCODE(), 0) << ERROR();
    }
  }
  void TearDown() override { Close(file); }

  std::unique_ptr<View> MakeView() {
    ViewDeclaration declaration(file);
    declaration.Project(1).Project(2).Project(3);
    auto view = std::make_unique<View>(std::move(declaration));
    Open(*view);
    return view;
  }
  int Number() { return std::stoi(FieldToText(file.Field(3))); }
  std::vector<int> ReadAll(View& view, const std::string& order, int runLimit, bool forward = true) {
    SetProperty(view, kViewRunLimitProperty, std::to_string(runLimit));
    SetProperty(view, kViewOrderProperty, order);
    EXPECT_EQ(ERRORCODE(), 0) << FILEERROR();
    SetView(view);
    std::vector<int> numbers;
    for (int guard = 0; guard <= records; ++guard) {
      forward ? Next(view) : Previous(view);
      if (ERRORCODE() != 0) break;
      numbers.push_back(Number());
      // The record delivered whole: its note matches its number.
      EXPECT_EQ(testing::Trimmed(file.Field(2)), "note" + std::to_string(Number() - 1));
    }
    EXPECT_EQ(ERRORCODE(), 33);
    if (!forward) std::reverse(numbers.begin(), numbers.end());
    return numbers;
  }
  std::string Name(int number) { return kNames[static_cast<size_t>(number - 1) % kNames.size()]; }

  ViewTempDir dir;
  std::string path;
  FileDescriptor file = FileDeclaration("TXT")
                            .Prefix("TXT").Driver("WMK").NameVariable(&path).Create()
                            .String("NAME", 12, "@s12")
                            .String("NOTE", 12, "@s12")
                            .Long("N")
                            .Key("KeyName", {"NAME"}, KeyAttr::Dup)
                            .Key("KeyNoCase", {"NAME"}, KeyAttr::Dup | KeyAttr::NoCase)
                            .Build();
  int records = 0;
};

TEST_P(ViewBuffer, BufferedOrdersGiveTheSequencesOfTheKeysOverTheSameFields) {
  auto view = MakeView();
  struct Case {
    const char* keyOrder;     // walks a key
    const char* bufferOrder;  // the same values, matching no key
  };
  const Case cases[] = {
      {"TXT:NAME", "TXT:NAME & ''"},
      {"-TXT:NAME", "-(TXT:NAME & '')"},
      {"TXT:NAME, TXT:N", "TXT:NAME & '', TXT:N"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bufferOrder);
    std::vector<int> byKey = ReadAll(*view, c.keyOrder, 0);
    ASSERT_EQ(byKey.size(), static_cast<size_t>(records));
    // A key walked backwards gives equal names in reverse record order; the buffer keeps
    // ties in record order.
    for (size_t i = 0; i < byKey.size();) {
      size_t j = i;
      while (j < byKey.size() && Name(byKey[j]) == Name(byKey[i])) ++j;
      std::sort(byKey.begin() + static_cast<long>(i), byKey.begin() + static_cast<long>(j));
      i = j;
    }
    for (const int runLimit : {0, 4}) {
      EXPECT_EQ(ReadAll(*view, c.bufferOrder, runLimit), byKey) << runLimit;
      EXPECT_EQ(ReadAll(*view, c.bufferOrder, runLimit, false), byKey) << runLimit;
    }
  }
  // NOCASE: the names in the same sequence, ties in record order.
  const std::vector<int> byKey = ReadAll(*view, "UPPER(TXT:NAME)", 0);
  const std::vector<int> buffered = ReadAll(*view, "UPPER(TXT:NAME) & ''", 3);
  ASSERT_EQ(buffered.size(), byKey.size());
  std::vector<std::string> keyNames, bufferNames;
  for (size_t i = 0; i < byKey.size(); ++i) {
    if (!Ascii(Name(byKey[i])) || !Ascii(Name(buffered[i]))) continue;
    auto upper = [](std::string s) {
      for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      return s;
    };
    keyNames.push_back(upper(Name(byKey[i])));
    bufferNames.push_back(upper(Name(buffered[i])));
    if (i > 0 && upper(Name(buffered[i])) == upper(Name(buffered[i - 1]))) {
      EXPECT_LT(buffered[i - 1], buffered[i]);
    }
  }
  EXPECT_EQ(bufferNames, keyNames);
}

TEST_P(ViewBuffer, PositionsLocatesAndReadsCountedPerMode) {
  auto view = MakeView();
  const std::vector<int> all = ReadAll(*view, "TXT:NAME & '', -TXT:N", 5);
  // Images: only the sorting pass read the file; else every delivery read its record too.
  EXPECT_EQ(std::stol(GetProperty(*view, kViewRecordsReadProperty)),
            GetParam() ? records : 2L * records);
  // POSITION and RESET return to the same record in either direction.
  SetView(*view);
  for (int i = 0; i < 10; ++i) Next(*view);
  const std::string position = Position(*view);
  ASSERT_EQ(Number(), all[9]);
  Reset(*view, position);
  Next(*view);
  EXPECT_EQ(Number(), all[9]);
  Reset(*view, position);
  Previous(*view);
  EXPECT_EQ(Number(), all[9]);
  // SET(view, 1): the first record whose name is not below "ab".
  FieldFromText(file.Field(1), "ab");
  SetView(*view, 1);
  Next(*view);
  ASSERT_EQ(ERRORCODE(), 0);
  const auto first = std::find_if(all.begin(), all.end(), [&](int n) {
    return Name(n) == "ab";
  });
  ASSERT_NE(first, all.end());
  EXPECT_EQ(Number(), *first);
  // FLUSH sorts afresh and goes on after the record delivered last.
  Flush(*view);
  Next(*view);
  EXPECT_EQ(Number(), *(first + 1));
  // After WATCH the view reads its records from the file.
  Watch(*view);
  const long before = std::stol(GetProperty(*view, kViewRecordsReadProperty));
  Next(*view);
  ASSERT_EQ(ERRORCODE(), 0);
  EXPECT_EQ(Number(), *(first + 2));
  EXPECT_EQ(std::stol(GetProperty(*view, kViewRecordsReadProperty)), before + 1);
}

TEST_P(ViewBuffer, ChangesThroughTheViewActOnTheRecordDelivered) {
  auto view = MakeView();
  ReadAll(*view, "TXT:N + 0", 0);
  SetView(*view);
  for (int i = 0; i < 5; ++i) Next(*view);
  ASSERT_EQ(Number(), 5);
  FieldFromText(file.Field(2), "changed");
  Put(*view);
  if (GetParam()) {
    EXPECT_NE(ERRORCODE(), 0);  // a file open for reading only is not written
  } else {
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  }
  // Record 5 holds what was written, the others are untouched.
  Set(file);
  int seen = 0;
  while (Next(file), ERRORCODE() == 0) {
    const int n = Number();
    ++seen;
    EXPECT_EQ(testing::Trimmed(file.Field(2)),
              n == 5 && !GetParam() ? "changed" : "note" + std::to_string(n - 1));
  }
  EXPECT_EQ(seen, records);
}

INSTANTIATE_TEST_SUITE_P(OpenModes, ViewBuffer, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "ReadOnly" : "ReadWrite";
                         });

}  // namespace
}  // namespace mivo::views
