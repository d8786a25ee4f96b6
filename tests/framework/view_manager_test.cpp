// View manager over a WMK file: the filter text from ranges and named filters, reading with
// ValidateRecord, and priming a record inside the range.
#include "framework/view_manager.h"
#include "tests/framework/file_fixture.h"

namespace mivo::testing {
namespace {

// Skips names beginning with "skip" and ends reading at "stop".
class NameFilteringView : public ViewManager {
 public:
  // ValidateRecord reads field 2 of the primary file's current record. It returns 1 to end the
  // read, which Next then reports as LevelNotify, 2 to skip the record, and 0 to keep it.
  uint8_t ValidateRecord() override {
    const std::string name = FieldToText(Primary->Me->Current().Field(2));
    if (name.starts_with("stop")) return 1;
    return name.starts_with("skip") ? 2 : 0;
  }
};

class ViewManagerTest : public RelatedFilesTest {
 protected:
  ViewManagerTest() : view_(views::ViewDeclaration(parent_)) {}
  // Creates the parent file and adds pending_ in order with ids 1 to 6, so "alpha" is id 1 and
  // "gamma" id 6. The file is closed again before the test opens the relation.
  void Store() {
    files::Create(parent_);
    files::Open(parent_, 0x42);
    int32_t id = 0;
    for (const std::string& name : pending_) {
      parent_.ClearRecord();
      SetLong(parent_, 1, ++id);
      SetText(parent_, 2, name);
      files::Add(parent_);
    }
    files::Close(parent_);
  }
  views::View view_;
  std::vector<std::string> pending_{"alpha", "O'Neil", "skip me", "beta", "stop", "gamma"};
};

TEST_F(ViewManagerTest, FilterTextFromRangeAndNamedFiltersInDescendingIdOrder) {
  ASSERT_EQ(relateParent_.Open(), LevelBenign);
  ViewManager manager;
  manager.Init(view_, relateParent_);
  // The first sort order added is number 1, and key 2 is case-blind, so its order text wraps the
  // name in UPPER.
  EXPECT_EQ(manager.AddSortOrder(&parent_.Key(2)), 1);
  EXPECT_EQ(*manager.CurrentOrder().Order, "UPPER(PAR:NAME)");
  EXPECT_EQ(manager.BuildFilter(), "");

  // The filter without an id sits between the one with id "9 A" and the one with "1 Z". Each
  // filter is parenthesised and joined with AND. Setting a named filter to empty or blank text
  // removes it.
  manager.SetFilter("PAR:ID > 1");
  manager.SetFilter("PAR:ID < 9", "9 A");
  manager.SetFilter("PAR:ID <> 4", "1 Z");
  EXPECT_EQ(manager.BuildFilter(), "(PAR:ID < 9) AND (PAR:ID > 1) AND (PAR:ID <> 4)");
  manager.SetFilter("  ", "9 A");
  manager.SetFilter("", "1 Z");
  EXPECT_EQ(manager.BuildFilter(), "(PAR:ID > 1)");

  // A fixed range on the case-blind name: the apostrophe is doubled.
  char value[20];
  FieldRef range{FieldType::String, value, sizeof value};
  FieldFromText(range, "O'Neil");
  manager.AddRange(range, range);
  manager.SetRangeType(range_limit::Fixed);
  // The range comparison comes first, unparenthesised, before the remaining filter.
  EXPECT_EQ(manager.BuildFilter(), "UPPER(PAR:NAME) = UPPER('O''Neil') AND (PAR:ID > 1)");
  EXPECT_EQ(manager.GetFreeElementPosition(), 0);  // the key has one component only
  EXPECT_EQ(manager.SetSort(1), 0);
  manager.Kill();
  relateParent_.Close();
}

// In id order: alpha, then O'Neil; "skip me" is skipped; beta is kept; "stop" ends the read, so
// gamma is never reached.
TEST_F(ViewManagerTest, ReadsSkipFilteredRecordsAndStopOutOfRange) {
  Store();
  ASSERT_EQ(relateParent_.Open(), LevelBenign);
  NameFilteringView manager;
  manager.Init(view_, relateParent_);
  manager.AddSortOrder(&parent_.Key(1));
  manager.Reset();
  std::vector<std::string> names;
  uint8_t result;
  while ((result = manager.Next()) == LevelBenign) names.push_back(TextOf(parent_, 2));
  EXPECT_EQ(result, LevelNotify);
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "O'Neil", "beta"}));

  // A named filter with an apostrophe in a text literal reaches the view intact.
  manager.SetFilter("PAR:NAME = 'O''Neil'");
  // The view is closed and reset before reading again. Only O'Neil matches, so the second Next
  // ends the read.
  manager.Close();
  manager.Reset();
  ASSERT_EQ(manager.Next(), LevelBenign);
  EXPECT_EQ(TextOf(parent_, 2), "O'Neil");
  EXPECT_EQ(manager.Next(), LevelNotify);
  manager.Close();
  manager.Kill();
  relateParent_.Close();
  EXPECT_EQ(BoxCount(), 0u);
}

// A fixed range of 7 on key 2 of the child file. The key's other component, CHI:ID, stays free.
// PrimeRecord clears the record, which blanks field 3, and writes the range value 7 into field 2.
TEST_F(ViewManagerTest, PrimedRecordLiesInsideTheRange) {
  ASSERT_EQ(relateChild_.Open(), LevelBenign);
  views::View children{views::ViewDeclaration(child_)};
  ViewManager manager;
  manager.Init(children, relateChild_);
  manager.AddSortOrder(&child_.Key(2));
  int32_t parentId = 7;
  FieldRef range{FieldType::Long, &parentId, 4};
  manager.AddRange(range, range);
  manager.SetRangeType(range_limit::Fixed);
  EXPECT_EQ(manager.GetFreeElementName(), "CHI:ID");
  EXPECT_EQ(manager.BuildFilter(), "CHI:PARENTID = 7");
  SetText(child_, 3, "left over");
  EXPECT_EQ(manager.PrimeRecord(), LevelBenign);
  EXPECT_EQ(LongOf(child_, 2), 7);
  EXPECT_EQ(TextOf(child_, 3), "");
  manager.Kill();
  relateChild_.Close();
}

}  // namespace
}  // namespace mivo::testing
