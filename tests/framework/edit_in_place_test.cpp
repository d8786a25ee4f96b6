// Edit in place over a real DATA file under the headless display: Escape on a new row,
// Tab on the last column, a click on another row while the row has unsaved changes, Enter
// with nothing changed, and drop-list and check-box editors. The person's actions are played one by one, each when an
// editor takes the focus (the edit's loop runs on the browse's window).
#include "framework/edit_in_place.h"

#include <deque>
#include <functional>

#include "framework/error_manager.h"
#include "tests/framework/browse_fixture.h"

namespace mivo::testing {
namespace {

class EditInPlaceTest : public BrowseTest {
 protected:
  ~EditInPlaceTest() override { engine_.Unregister(this); }

  void OpenEditableBrowse(int n) {
    OpenBrowse(n);
    Browse().AskProcedure = 0;  // edit in place
    Pump();
    // Each time an editor is about to take the focus, the next action is played.
    engine_.Register(event::Selected, this, [this] {
      const int field = CurrentField();
      if (field <= browse_window::Locator || actions_.empty()) return;
      editorsSelected_.push_back(field);
      auto action = std::move(actions_.front());
      actions_.pop_front();
      action(field);
    });
  }
  void Then(std::function<void(int editor)> action) { actions_.push_back(std::move(action)); }
  void Press(int32_t keyCode) {
    Then([this, keyCode](int) { backend_.PressKey(window_, keyCode); });
  }
  void TypeThenPress(const std::string& text, int32_t keyCode) {
    Then([this, text, keyCode](int editor) {
      backend_.Type(window_, editor, text);
      backend_.PressKey(window_, keyCode);
    });
  }
  uint8_t Ask(uint8_t request) {
    const uint8_t response = Browse().Ask(request);
    Pump();
    return response;
  }
  int32_t FileRecords() { return files::Records(set_->Data()); }

  std::deque<std::function<void(int)>> actions_;
  std::vector<int> editorsSelected_;
};

TEST_F(EditInPlaceTest, EscapeOnANewRowRemovesItAndKeepsTheHighlight) {
  OpenEditableBrowse(60);
  Scroll(event::ScrollDown);
  Scroll(event::ScrollDown);
  ASSERT_EQ(Browse().CurrentChoice, 3);
  const std::vector<std::string> before = Page();
  const int32_t records = FileRecords();
  Press(key::Escape);
  EXPECT_EQ(Ask(InsertRecord), RequestCancelled);
  EXPECT_TRUE(actions_.empty());
  EXPECT_EQ(Page(), before);
  EXPECT_EQ(Browse().CurrentChoice, 3);
  EXPECT_EQ(set_->Company(), sorted_[2]);
  EXPECT_EQ(FileRecords(), records);
  EXPECT_EQ(BoxCount(), 0u);
  // The editors are gone with the edit.
  EXPECT_FALSE(engine_.HasControl(editorsSelected_.front()));
}

TEST_F(EditInPlaceTest, TabOnTheLastColumnSavesTheRow) {
  OpenEditableBrowse(60);
  Scroll(event::ScrollDown);  // row 2
  const std::string renamed = sorted_[40].substr(0, 5) + "0000000";  // sorts just before row 41
  TypeThenPress(renamed, key::Tab);
  TypeThenPress("12%", key::Tab);
  Press(key::Tab);  // on the last column: the edit ends with a save
  EXPECT_EQ(Ask(ChangeRecord), RequestCompleted);
  EXPECT_TRUE(actions_.empty());
  ASSERT_EQ(editorsSelected_.size(), 3u);
  EXPECT_NE(editorsSelected_[0], editorsSelected_[1]);  // each column has its editor
  // The file holds the change, and the page is rebuilt around the record on the same row.
  EXPECT_EQ(set_->Company(), renamed);
  EXPECT_EQ(DataBrowse::Trimmed(set_->Data().Field(2)), "12%");
  EXPECT_EQ(Browse().CurrentChoice, 2);
  EXPECT_EQ(Page()[1], renamed);
  EXPECT_EQ(Page()[2], sorted_[40]);
  EXPECT_EQ(BoxCount(), 0u);
}

TEST_F(EditInPlaceTest, ClickOnAnotherRowWithUnsavedChangesAsksAndCancelKeepsEditing) {
  OpenEditableBrowse(60);
  Scroll(event::ScrollDown);  // row 2
  Browse().FocusLossAction = eip_behaviour::Ask;
  Then([this](int editor) {
    backend_.Type(window_, editor, "Not kept");
    backend_.ScriptAnswers({64});  // Cancel
    backend_.ChooseRow(window_, browse_window::List, 5);
  });
  Press(key::Escape);  // back in the first row's editor: discard
  EXPECT_EQ(Ask(ChangeRecord), RequestCancelled);
  EXPECT_TRUE(actions_.empty());
  ASSERT_EQ(BoxCount(), 1u);
  EXPECT_EQ(LastBox().caption, "Save Record");
  EXPECT_EQ(LastBox().text, "Do you want to save the changes to this record?");
  EXPECT_EQ(editorsSelected_.size(), 2u);
  EXPECT_EQ(editorsSelected_[0], editorsSelected_[1]);  // the same cell again
  EXPECT_EQ(Browse().CurrentChoice, 2);
  EXPECT_EQ(Page(), Expected(0, Rows));  // nothing was written
}

TEST_F(EditInPlaceTest, EnterWithNothingChangedWritesNothing) {
  OpenEditableBrowse(60);
  Scroll(event::ScrollDown);
  Press(key::Enter);
  EXPECT_EQ(Ask(ChangeRecord), RequestCancelled);
  EXPECT_TRUE(actions_.empty());
  EXPECT_EQ(BoxCount(), 0u);
  EXPECT_EQ(Page(), Expected(0, Rows));
  EXPECT_EQ(Browse().CurrentChoice, 2);
}

TEST_F(EditInPlaceTest, EnterWithMoveGoesOnToTheNextRecord) {
  OpenEditableBrowse(60);
  Browse().EnterAction = eip_behaviour::Save | eip_behaviour::Move;
  // The navigation request is the window's.
  WindowManager window;
  window.Init();
  int32_t vcrRequest = 0;
  window.VCRRequest = &vcrRequest;
  Browse().Window = &window;
  TypeThenPress("Aaaa first edited", key::Enter);
  Press(key::Escape);  // the next record's edit opens; leave it
  EXPECT_EQ(Ask(ChangeRecord), RequestCancelled);
  EXPECT_TRUE(actions_.empty());
  EXPECT_EQ(Page()[0], "Aaaa first edited");
  EXPECT_EQ(Browse().CurrentChoice, 2);
  EXPECT_EQ(editorsSelected_.size(), 2u);
  EXPECT_EQ(vcrRequest, 0);
  Browse().Window = nullptr;
  window.Kill();
}

// Editors other than entries, given by the browse's edit list: a drop list over the rates
// and a check box over the user id (checked while it holds "yes").
TEST_F(EditInPlaceTest, DropListAndCheckBoxEditorsStoreWhatIsChosen) {
  OpenEditableBrowse(60);
  EditDropListClass rates;
  rates.Choices = {"1%", "5%", "12%"};
  EditCheckClass ticked;
  ticked.TrueValue = "yes";
  ticked.FalseValue = "no";
  Browse().EditList->push_back({2, 0, &rates});
  Browse().EditList->push_back({3, 0, &ticked});
  Scroll(event::ScrollDown);  // row 2
  Press(key::Tab);            // the company as it is
  Then([this](int editor) {
    const ControlView shown = backend_.Control(window_, editor);
    EXPECT_EQ(shown.kind, ControlKind::DropList);
    EXPECT_EQ(shown.rows, (std::vector<std::string>{"1%", "5%", "12%"}));
    EXPECT_EQ(shown.selectedRow, 0);  // the row's rates are none of the choices
    backend_.ChooseRow(window_, editor, 3);
    backend_.PressKey(window_, key::Tab);
  });
  Then([this](int editor) {
    const ControlView shown = backend_.Control(window_, editor);
    EXPECT_EQ(shown.kind, ControlKind::Check);
    EXPECT_EQ(shown.text, "0");  // a user id is not "yes"
    backend_.Type(window_, editor, "1");  // ticked
    backend_.PressKey(window_, key::Enter);
  });
  EXPECT_EQ(Ask(ChangeRecord), RequestCompleted);
  EXPECT_TRUE(actions_.empty());
  EXPECT_EQ(DataBrowse::Trimmed(set_->Data().Field(2)), "12%");
  EXPECT_EQ(DataBrowse::Trimmed(set_->Data().Field(3)), "yes");
}

}  // namespace
}  // namespace mivo::testing
