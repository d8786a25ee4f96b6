// The popup manager: the menu text of its entries, mimic entries that follow their buttons,
// choosing an entry at a point or at the mouse, and the floating toolbox that mirrors it.
#include <string>

#include "framework/popup.h"
#include "runtime/window/key_codes.h"
#include "runtime/window/event_codes.h"
#include "tests/framework/window_support.h"

namespace mivo {
namespace {

using testing::MakeControl;
using testing::WindowAssertions;

// These numbers are the control numbers that the fixture's window spec gives its two buttons, list
// and prompt.
constexpr int32_t kInsert = 1;
constexpr int32_t kChange = 2;
constexpr int32_t kList = 3;
constexpr int32_t kPrompt = 4;

class PopupTest : public testing::WindowTest {
 protected:
  // Opens a window with two buttons, a list and a prompt, then initialises the popup after the
  // window exists. The destructor kills the popup.
  PopupTest() {
    WindowSpec spec;
    spec.name = "P1$Window";
    spec.controls.push_back(MakeControl(ControlKind::Button, kInsert, {0, 0, 40, 14}, "&Insert"));
    spec.controls.push_back(MakeControl(ControlKind::Button, kChange, {0, 20, 40, 14}, "&Change"));
    spec.controls.push_back(MakeControl(ControlKind::List, kList, {50, 0, 100, 80}));
    spec.controls.push_back(MakeControl(ControlKind::Prompt, kPrompt, {0, 90, 40, 10}, "Name"));
    window_ = engine_.Open(spec);
    popup_.Init();
  }
  ~PopupTest() override { popup_.Kill(); }

  // Runs the loop until the event `code` for `control` is current.
  bool AcceptUntil(int code, int32_t control) {
    // Gives up after 20 events, or sooner once AcceptNext(0) returns false, and then returns
    // false.
    for (int i = 0; i < 20 && engine_.AcceptNext(0); ++i) {
      if (engine_.CurrentEvent() == code && engine_.CurrentField() == control) return true;
    }
    return false;
  }

  WindowHandle window_ = 0;
  PopupClass popup_;
};

// In the menu text, "{...}" marks a submenu, "+" a checked entry, "~" a disabled one and "-" a
// separator. An entry's name is its text without the "&", so "By &Name" is named "By Name".
TEST_F(PopupTest, MenuTextMarksSubmenusDisabledCheckedAndSeparators) {
  popup_.AddItemMimic("&Insert", kInsert);
  popup_.AddItemMimic("!", kChange, "Change");
  popup_.AddItem("-");
  popup_.AddSubMenu("Sort", "By &Name|By &Rates");
  popup_.AddItem("-", "Separator2");
  popup_.AddItem("&Print", "Print");
  popup_.SetItemCheck("By Name", true);
  popup_.SetItemEnable("Print", false);
  EXPECT_EQ(popup_.GetMenuText(), "&Insert|&Change|-|{Sort|+By &Name|By &Rates}|-|~&Print");
  // A mimic follows its button: disabled with it, and a "!" entry takes its text.
  engine_.Enable(kChange, false);
  engine_.SetText(kChange, "&Edit");
  EXPECT_EQ(popup_.GetMenuText(), "&Insert|~&Edit|-|{Sort|+By &Name|By &Rates}|-|~&Print");
  // The 8 entries are Insert, Change, a separator, Sort, its two entries, Separator2 and Print.
  EXPECT_EQ(popup_.GetItems(), 8u);
  popup_.DeleteItem("Sort");  // with its submenu
  // The two separators that were around Sort are now next to each other.
  EXPECT_EQ(popup_.GetMenuText(), "&Insert|~&Edit|-|-|~&Print");
}

TEST_F(PopupTest, NamesPlacementAndMenusFromText) {
  // AddItem returns the entry's name: its text without the "&", "Separator" plus a number for a
  // separator, or the name it was given.
  EXPECT_EQ(popup_.AddItem("&Open"), "Open");
  EXPECT_EQ(popup_.AddItem("-"), "Separator1");
  EXPECT_EQ(popup_.AddItem("Close", "CloseIt"), "CloseIt");
  popup_.AddItem("&New", "New", "Open", 1);  // right after Open
  popup_.AddMenu("{More|One|{Deeper|Two}}|Last");
  // An icon shows in the menu text as a bracketed prefix before the entry's text.
  popup_.SetIcon("Last", "STAR.GIF");
  EXPECT_EQ(popup_.GetMenuText(), "&Open|&New|-|Close|{More|One|{Deeper|Two}}|[STAR.GIF]Last");
}

TEST_F(PopupTest, ChoosingAMimicPostsAcceptedToItsButton) {
  popup_.AddItemMimic("&Insert", kInsert);
  popup_.AddItemEvent("Find", event::Locate, kList);
  popup_.AddItem("&Plain");
  // The scripted answers choose entries by position, starting at 1, and 0 chooses nothing. One
  // answer is used for each Ask.
  backend_.ScriptPopupAnswers({1, 2, 3, 0});
  engine_.SetKeycode(key::MouseRight);
  EXPECT_EQ(popup_.Ask(10, 20), "Insert");
  EXPECT_EQ(engine_.CurrentKeycode(), 0);  // cleared before the event was posted
  EXPECT_TRUE(AcceptUntil(event::Accepted, kInsert));
  EXPECT_EQ(popup_.Ask(), "Find");  // at the mouse
  EXPECT_TRUE(AcceptUntil(event::Locate, kList));
  EXPECT_EQ(popup_.Ask(), "Plain");
  EXPECT_EQ(popup_.GetLastSelection(), "Plain");
  EXPECT_EQ(popup_.Ask(), "");  // nothing chosen
  // Each menu that Ask showed is recorded, four in all. The first was shown at the point it was
  // given.
  const auto popups = backend_.Popups();
  ASSERT_EQ(popups.size(), 4u);
  EXPECT_EQ(popups[0].x, 10);
  EXPECT_EQ(popups[0].y, 20);
  EXPECT_EQ(popups[0].menu, "&Insert|Find|&Plain");
}

TEST_F(PopupTest, ADisabledButtonsEntryCannotBeChosen) {
  popup_.AddItemMimic("&Insert", kInsert);
  engine_.Enable(kInsert, false);
  backend_.ScriptPopupAnswers({1});
  // The disabled mimic is shown with "~", and choosing it returns an empty name.
  EXPECT_EQ(popup_.Ask(0, 0), "");
  EXPECT_EQ(backend_.Popups().back().menu, "~&Insert");
}

TEST_F(PopupTest, OnlyButtonsAndMenuItemsCanBeMimicked) {
  // A prompt is neither a button nor a menu item, so mimicking it raises an assertion in
  // "abpopup".
  EXPECT_THROW(popup_.AddItemMimic("Name", kPrompt), ProgramTerminated);
  EXPECT_EQ(WindowAssertions::module, "abpopup");
}

// Only the two mimic entries get toolbox buttons, with the "&" removed from their text.
// ResetToolbox picks up the button's new enabled state, pressing a disabled button fails,
// SetToolbox(false) removes a button, and Kill empties the toolbox.
TEST_F(PopupTest, ToolboxButtonsMirrorTheEntries) {
  popup_.AddItemMimic("&Insert", kInsert);
  popup_.AddItemMimic("&Change", kChange);
  popup_.AddItem("&Plain");  // posts nothing: no button
  popup_.Toolbox("Tools");
  ToolboxView shown = backend_.Window(window_).toolbox;
  EXPECT_EQ(shown.title, "Tools");
  ASSERT_EQ(shown.buttons.size(), 2u);
  EXPECT_EQ(shown.buttons[0].text, "Insert");
  EXPECT_TRUE(shown.buttons[1].enabled);
  engine_.Enable(kChange, false);
  popup_.ResetToolbox();
  EXPECT_FALSE(backend_.Window(window_).toolbox.buttons[1].enabled);
  EXPECT_FALSE(backend_.PressToolbox(window_, "Change"));
  ASSERT_TRUE(backend_.PressToolbox(window_, "Insert"));
  EXPECT_TRUE(AcceptUntil(event::Accepted, kInsert));
  popup_.SetToolbox("Insert", false);
  EXPECT_EQ(backend_.Window(window_).toolbox.buttons.size(), 1u);
  popup_.Kill();
  EXPECT_TRUE(backend_.Window(window_).toolbox.buttons.empty());
}

}  // namespace
}  // namespace mivo
