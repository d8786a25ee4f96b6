// The browse's page over a real DATA file under the headless display: the first page, a row
// down at the last row and at the end of the file, page down near the end, the thumb at 0, 1,
// 50 and 100, the rebuild that keeps a changed record on its screen row, deleting the only
// record, and loading while the list is hidden.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/aberror.h"
#include "framework/window_manager.h"
#include "runtime/window/headless_backend.h"
#include "runtime/window/key_codes.h"
#include "runtime/window/runtime_errors.h"
#include "tests/framework/abbrowse_data.h"
#include "tests/support/temp_folder.h"

namespace mivo::testing {
namespace {

using browse_window::Rows;

class BrowsePageTest : public ::testing::Test {
 protected:
  BrowsePageTest() : engine_(backend_, WindowEngine::Options{true, true}), main_(engine_) {
    SetTerminationHandler([](int) {});
    SetAssertionHook([](const std::string&, int, const std::string& message) { assertion() = message; });
    ClearError();
    errors_.Init();
  }
  ~BrowsePageTest() override {
    set_.reset();
    if (window_ != 0) engine_.Close(window_);
    errors_.Kill();
    SetTerminationHandler(nullptr);
    SetAssertionHook(nullptr);
  }
  static std::string& assertion() {
    static std::string text;
    return text;
  }

  // A file of n records and a browse over it, loaded on the company key.
  void OpenBrowse(int n, bool loadNow = true) {
    path_ = folder_.File("data.wmk");
    {
      std::string path = path_;
      files::FileDescriptor data = DeclareDataShape({.path = &path, .thread = false, .secretPassword = false});
      ASSERT_TRUE(BuildDataFile(data, n));
    }
    for (int i = 0; i < n; ++i) sorted_.push_back(CompanyName(i));
    std::sort(sorted_.begin(), sorted_.end(), [](const std::string& a, const std::string& b) {
      return Upper(a) < Upper(b);
    });
    window_ = engine_.Open(BrowseWindowSpec());
    ASSERT_NE(window_, 0u);
    set_ = std::make_unique<DataBrowse>(errors_, path_);
    ASSERT_TRUE(set_->Open());
    Browse().SetAlerts();
    if (loadNow) Load();
  }
  void Load() {
    Browse().SetSort(1, 1);
    Browse().UpdateWindow();
  }
  static std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  }

  BrowseClass& Browse() { return set_->Browse(); }
  std::vector<std::string> Page() { return set_->Companies(); }
  std::vector<std::string> Expected(size_t first, size_t count) {
    const size_t end = std::min(sorted_.size(), first + count);
    return std::vector<std::string>(sorted_.begin() + static_cast<std::ptrdiff_t>(first),
                                    sorted_.begin() + static_cast<std::ptrdiff_t>(end));
  }
  int64_t RecordsRead() {
    return std::stoll(files::GetProperty(set_->View(), views::kViewRecordsReadProperty));
  }
  ControlView List() { return backend_.Control(window_, browse_window::List); }

  // Hands the events now pending (and those they cause) to the browse, as its window would:
  // until two rounds in a row find none (input turns into events behind the round's marker).
  void Pump() {
    int quiet = 0;
    for (int rounds = 0; rounds < 50 && quiet < 2; ++rounds) {
      PostEvent(event::Notify);
      int handled = 0;
      while (AcceptNext(0)) {
        if (CurrentEvent() == event::Notify && CurrentField() == 0) break;
        Browse().TakeEvent();
        ++handled;
      }
      quiet = handled == 0 ? quiet + 1 : 0;
    }
  }
  void Scroll(int code) {
    PostEvent(code, browse_window::List);
    Pump();
  }
  void Drag(int32_t position) {
    backend_.DragThumb(window_, browse_window::List, {position});
    Pump();
  }

  HeadlessBackend backend_;
  WindowEngine engine_;
  WindowEngine::MainThread main_;
  ErrorClass errors_;
  TempFolder folder_{"mivo-browse"};
  std::string path_;
  WindowHandle window_ = 0;
  std::unique_ptr<DataBrowse> set_;
  std::vector<std::string> sorted_;
};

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

}  // namespace
}  // namespace mivo::testing
