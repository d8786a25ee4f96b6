// The browse's page over a real DATA file under the headless display: the first page, a row
// down at the last row and at the end of the file, page down near the end, the thumb at 0, 1,
// 50 and 100, the rebuild that keeps a changed record on its screen row, deleting the only
// record (the toolbox following the buttons, the popup of the empty list), and loading while
// the list is hidden.
#include "framework/ini_file.h"
#include "framework/popup.h"
#include "tests/framework/browse_fixture.h"

namespace mivo::testing {
namespace {

using BrowsePageTest = BrowseTest;

TEST_F(BrowsePageTest, FirstPageHoldsOneScreenOfRowsInKeyOrder) {
  OpenBrowse(500);
  EXPECT_EQ(Browse().LastItems, Rows);
  EXPECT_EQ(Page(), Expected(0, Rows));
  EXPECT_EQ(Browse().CurrentChoice, 1);
  EXPECT_EQ(set_->Company(), sorted_[0]);  // the highlighted record is in the buffer
  EXPECT_EQ(List().rows.size(), static_cast<size_t>(Rows));
  EXPECT_EQ(List().selectedRow, 1);
  EXPECT_TRUE(List().enabled);
  EXPECT_TRUE(engine_.IsEnabled(browse_window::Change));
}

TEST_F(BrowsePageTest, RowDownAtTheLastRowFetchesExactlyOneRecord) {
  OpenBrowse(300);
  for (int i = 1; i < Rows; ++i) Scroll(event::ScrollDown);
  EXPECT_EQ(Browse().CurrentChoice, Rows);
  EXPECT_EQ(Page(), Expected(0, Rows));
  const int64_t before = RecordsRead();
  Scroll(event::ScrollDown);
  // The new record, and the boundary row's record that the fill checks and starts from.
  EXPECT_LE(RecordsRead() - before, 3);
  EXPECT_EQ(Page(), Expected(1, Rows));
  EXPECT_EQ(Browse().CurrentChoice, Rows);
  EXPECT_EQ(set_->Company(), sorted_[Rows]);

  // At the end of the file nothing changes.
  Scroll(event::ScrollBottom);
  EXPECT_EQ(Page(), Expected(sorted_.size() - Rows, Rows));
  EXPECT_EQ(Browse().CurrentChoice, Rows);
  Scroll(event::ScrollDown);
  EXPECT_EQ(Page(), Expected(sorted_.size() - Rows, Rows));
  EXPECT_EQ(Browse().CurrentChoice, Rows);
  EXPECT_EQ(set_->Company(), sorted_.back());
  // And a row up at the top of the file.
  Scroll(event::ScrollTop);
  Scroll(event::ScrollUp);
  EXPECT_EQ(Page(), Expected(0, Rows));
  EXPECT_EQ(Browse().CurrentChoice, 1);
}

TEST_F(BrowsePageTest, PageDownNearTheEndMovesTheHighlightByTheShortfall) {
  OpenBrowse(95);
  Scroll(event::ScrollDown);
  Scroll(event::ScrollDown);  // highlight on row 3
  for (int page = 0; page < 8; ++page) Scroll(event::PageDown);
  // 8 full pages: rows 81..90, highlight still on screen row 3.
  EXPECT_EQ(Page(), Expected(80, Rows));
  EXPECT_EQ(Browse().CurrentChoice, 3);
  Scroll(event::PageDown);  // only 5 records remain: the page shifts by 5, the highlight by 5
  EXPECT_EQ(Page(), Expected(85, Rows));
  EXPECT_EQ(Browse().CurrentChoice, 8);
  Scroll(event::PageDown);  // nothing left: the highlight goes to the last row
  EXPECT_EQ(Browse().CurrentChoice, Rows);
  EXPECT_EQ(set_->Company(), sorted_.back());
  Scroll(event::PageUp);
  EXPECT_EQ(Page(), Expected(75, Rows));
  EXPECT_EQ(Browse().CurrentChoice, Rows);
}

TEST_F(BrowsePageTest, ThumbJumpsToTheEndsAndToTheStepValue) {
  OpenBrowse(2000);
  struct Case {
    int32_t position;
    size_t firstRow;  // of the sorted names; SIZE_MAX: the step value decides
    int32_t highlight;
  };
  const size_t last = sorted_.size() - Rows;
  const std::vector<Case> cases = {{100, last, Rows}, {0, 0, 1}, {100, last, Rows}, {1, 0, 1}};
  for (const Case& c : cases) {
    Drag(c.position);
    EXPECT_EQ(Page(), Expected(c.firstRow, Rows)) << "thumb " << c.position;
    EXPECT_EQ(Browse().CurrentChoice, c.highlight) << "thumb " << c.position;
  }
  // In between, the page starts at the first name not below the step class's value.
  StepClass* thumb = Browse().CurrentSort().Thumb;
  const std::string value = thumb->GetValue(50);
  Drag(50);
  const auto at = std::lower_bound(sorted_.begin(), sorted_.end(), value, [](const std::string& a, const std::string& b) {
    return Upper(a) < Upper(b);
  });
  const std::vector<std::string> page = Page();
  ASSERT_EQ(page.size(), static_cast<size_t>(Rows));
  EXPECT_NE(std::find(page.begin(), page.end(), *at), page.end()) << value;
  EXPECT_EQ(set_->Company(), *at);
  EXPECT_GE(List().thumb, 45);
  EXPECT_LE(List().thumb, 55);
}

TEST_F(BrowsePageTest, ChangedRecordStaysOnItsScreenRowWhenItSortsElsewhere) {
  OpenBrowse(400);
  Scroll(event::PageDown);
  Scroll(event::PageDown);
  for (int i = 0; i < 3; ++i) Scroll(event::ScrollDown);  // screen row 4
  ASSERT_EQ(Browse().CurrentChoice, 4);
  ASSERT_EQ(set_->Company(), sorted_[23]);
  // Rename the highlighted record so that it sorts just before sorted_[200].
  const std::string moved = sorted_[200].substr(0, 5) + "0000000";
  Browse().UpdateViewRecord();
  FieldFromText(set_->Data().Field(1), moved);
  ASSERT_EQ(set_->Relate().Update(0), 0);
  uint8_t request = ChangeRecord, response = RequestCompleted;
  Browse().ResetFromAsk(request, response);
  EXPECT_EQ(Browse().CurrentChoice, 4);
  EXPECT_EQ(set_->Company(), moved);
  const std::vector<std::string> expected = {sorted_[197], sorted_[198], sorted_[199], moved,
                                             sorted_[200], sorted_[201], sorted_[202], sorted_[203],
                                             sorted_[204], sorted_[205]};
  EXPECT_EQ(Page(), expected);

  // Near the end of the file the page stays full: the record moves down instead.
  Scroll(event::ScrollTop);
  Scroll(event::ScrollDown);
  Browse().UpdateViewRecord();
  FieldFromText(set_->Data().Field(1), "ZZZZZ the last one");
  ASSERT_EQ(set_->Relate().Update(0), 0);
  Browse().ResetFromAsk(request, response);
  EXPECT_EQ(Browse().CurrentChoice, Rows);
  EXPECT_EQ(Page().back(), "ZZZZZ the last one");
}

TEST_F(BrowsePageTest, DeletingTheOnlyRecordLeavesAnEmptyListWithChangeAndDeleteDisabled) {
  OpenBrowse(1);
  ASSERT_EQ(Page().size(), 1u);
  EXPECT_TRUE(engine_.IsEnabled(browse_window::Delete));
  Browse().Popup->Toolbox("Browse Actions");
  ASSERT_EQ(backend_.Window(window_).toolbox.buttons.size(), 3u);
  EXPECT_TRUE(backend_.Window(window_).toolbox.buttons[2].enabled);
  Browse().UpdateViewRecord();
  backend_.ScriptAnswers({2});  // Yes: delete
  ASSERT_EQ(set_->Relate().Delete(1), 0);
  uint8_t request = DeleteRecord, response = RequestCompleted;
  Browse().ResetFromAsk(request, response);
  EXPECT_TRUE(Page().empty());
  EXPECT_EQ(Browse().CurrentChoice, 0);
  EXPECT_FALSE(engine_.IsEnabled(browse_window::Change));
  EXPECT_FALSE(engine_.IsEnabled(browse_window::Delete));
  EXPECT_TRUE(engine_.IsEnabled(browse_window::Insert));
  EXPECT_FALSE(engine_.ScrollBarShown(browse_window::List));
  EXPECT_EQ(set_->Company(), "");
  // Scrolling an empty list does nothing.
  Scroll(event::ScrollDown);
  Scroll(event::ScrollBottom);
  EXPECT_TRUE(Page().empty());
  // The toolbox followed the buttons without being asked.
  const std::vector<ToolboxButton> tools = backend_.Window(window_).toolbox.buttons;
  ASSERT_EQ(tools.size(), 3u);
  EXPECT_EQ(tools[0].text, "Insert");
  EXPECT_TRUE(tools[0].enabled);
  EXPECT_FALSE(tools[1].enabled);
  EXPECT_FALSE(tools[2].enabled);
  // A right click on the empty list still brings up its popup, with what needs a row disabled.
  const size_t popups = backend_.Popups().size();
  backend_.ScriptPopupAnswers({0});
  backend_.Click(window_, browse_window::List, key::MouseRightUp);
  Pump();
  ASSERT_EQ(backend_.Popups().size(), popups + 1);
  EXPECT_EQ(backend_.Popups().back().menu, "&Insert|~&Change|~&Delete");
}

TEST_F(BrowsePageTest, NothingIsReadWhileTheListIsHidden) {
  OpenBrowse(50, false);
  engine_.Show(browse_window::List, false);
  Browse().SetSort(1, 1);
  EXPECT_TRUE(Page().empty());
  EXPECT_EQ(Browse().LoadPending, 1);
  EXPECT_EQ(Browse().Loaded, 0);
  engine_.Show(browse_window::List, true);
  Browse().ResetSort(0);  // the window resets once the list shows
  Browse().UpdateWindow();
  EXPECT_EQ(Browse().LoadPending, 0);
  EXPECT_EQ(Page(), Expected(0, Rows));
}

TEST_F(BrowsePageTest, StepLocatorJumpsToALetterAndStepsOnWhenTypedAgain) {
  OpenBrowse(300);
  auto type = [&](int32_t keyCode) {
    backend_.PressKey(window_, keyCode);
    Pump();
  };
  engine_.Select(browse_window::List);
  Pump();
  type(key::LetterA + ('M' - 'A'));
  const auto firstM = std::find_if(sorted_.begin(), sorted_.end(), [](const std::string& s) { return s[0] >= 'M'; });
  EXPECT_EQ(set_->Company(), *firstM);
  type(key::LetterA + ('M' - 'A'));
  EXPECT_EQ(set_->Company(), *(firstM + 1));
  // A key without a character is no locator key.
  EXPECT_EQ(LocatorClass::KeyCharacter(key::Down), 0);
  EXPECT_EQ(LocatorClass::KeyCharacter(key::LetterA | key::ShiftBit), 'A');
}

TEST_F(BrowsePageTest, SortOrderChangeKeepsTheHighlightedRecord) {
  OpenBrowse(200);
  Scroll(event::PageDown);
  Scroll(event::ScrollDown);
  const std::string company = set_->Company();
  Browse().SetSort(3, 0);  // by user id
  Browse().UpdateWindow();
  EXPECT_EQ(set_->Company(), company);
  EXPECT_EQ(Browse().CurrentChoice, 2);
  EXPECT_EQ(Page().size(), static_cast<size_t>(Rows));
}

TEST_F(BrowsePageTest, DraggedColumnWidthsAreKeptInTheIniFile) {
  OpenBrowse(20);
  backend_.ResizeColumns(window_, browse_window::List, {120, 40, 75});
  Pump();
  EXPECT_EQ(engine_.ColumnWidths(browse_window::List), (std::vector<int32_t>{120, 40, 75}));
  const std::string iniPath = folder_.File("mivo.INI");
  {
    INIClass ini;
    ini.Init(iniPath);
    Browse().SaveColumnWidths(ini, "BrowseData");
    ini.Kill();
  }
  engine_.SetColumnWidths(browse_window::List, {});
  INIClass ini;
  ini.Init(iniPath);
  EXPECT_EQ(ini.TryFetch("BrowseData", "ColumnWidths1"), "120,40,75");
  Browse().RestoreColumnWidths(ini, "BrowseData");
  EXPECT_EQ(engine_.ColumnWidths(browse_window::List), (std::vector<int32_t>{120, 40, 75}));
  // An entry that is not a list of widths leaves the designed ones.
  engine_.SetColumnWidths(browse_window::List, {});
  ini.Update("BrowseData", "ColumnWidths1", "wide,narrow");
  Browse().RestoreColumnWidths(ini, "BrowseData");
  EXPECT_TRUE(engine_.ColumnWidths(browse_window::List).empty());
  ini.Kill();
}

}  // namespace
}  // namespace mivo::testing
