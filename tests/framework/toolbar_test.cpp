// The toolbar manager: which standard buttons each target enables, the tips it sets, which
// target becomes current, and what an accepted toolbar button does for a list and a form.
#include <string>
#include <vector>

#include "framework/error_manager.h"
#include "framework/toolbar.h"
#include "framework/window_manager.h"
#include "runtime/window/event_codes.h"
#include "tests/framework/window_support.h"

namespace mivo {
namespace {

using testing::MakeControl;
namespace tb = toolbar_button;

// The window's own Insert, Change, Delete and Help buttons and its list; the small numbers keep
// them apart from the standard toolbar range that starts at tb::Insert.
constexpr int32_t kInsert = 1;
constexpr int32_t kChange = 2;
constexpr int32_t kDelete = 3;
constexpr int32_t kHelp = 4;
constexpr int32_t kList = 5;

// A window with its own buttons, a list and the thirteen standard toolbar buttons.
WindowSpec ToolbarWindow() {
  WindowSpec spec;
  spec.name = "P1$Window";
  spec.rect = {0, 0, 300, 200};
  spec.controls.push_back(MakeControl(ControlKind::Button, kInsert, {0, 0, 40, 14}, "&Insert"));
  spec.controls.push_back(MakeControl(ControlKind::Button, kChange, {0, 20, 40, 14}, "&Change"));
  spec.controls.push_back(MakeControl(ControlKind::Button, kDelete, {0, 40, 40, 14}, "&Delete"));
  spec.controls.push_back(MakeControl(ControlKind::Button, kHelp, {0, 60, 40, 14}, "Help"));
  spec.controls.push_back(MakeControl(ControlKind::List, kList, {50, 0, 200, 100}));
  // Every standard toolbar number from tb::Insert to tb::Help inclusive gets a button, all sharing
  // one small rect, since only their enabled state and tips are checked.
  for (int32_t b = tb::Insert; b <= tb::Help; ++b) {
    spec.controls.push_back(MakeControl(ControlKind::Button, b, {0, 120, 10, 10}));
  }
  return spec;
}

// A stub browse that only reports kList as its list control and counts UpdateViewRecord calls;
// every other override does nothing or returns 0.
class ListBrowse : public WindowBrowse {
 public:
  uint8_t ApplyRange() override { return 0; }
  void Kill() override {}
  uint8_t ResetSort(uint8_t) override { return 0; }
  void SetAlerts() override {}
  uint8_t TakeEvent() override { return 0; }
  void UpdateViewRecord() override { ++updates; }
  void UpdateWindow() override {}
  int32_t ListControl() const override { return kList; }
  void SetSelecting(uint8_t) override {}
  int updates = 0;
};

// The enabled state of 2000..2012 as a string of '1' and '0'.
std::string EnabledButtons(WindowEngine& engine) {
  std::string state;
  // Character i of the result is button tb::Insert + i, so the expected strings in the tests read
  // left to right from Insert to Help.
  for (int32_t b = tb::Insert; b <= tb::Help; ++b) state += engine.IsEnabled(b) ? '1' : '0';
  return state;
}

class ToolbarTest : public testing::WindowTest {
 protected:
  // Each test starts with the window open and the toolbar manager initialised; the destructor's
  // Kill pairs with this Init.
  ToolbarTest() {
    engine_.Open(ToolbarWindow());
    toolbar_.Init();
  }
  ~ToolbarTest() override { toolbar_.Kill(); }

  // Runs the loop until the event `code` for `control` is current.
  void AcceptUntil(int code, int32_t control) {
    // At most 20 events are taken, and the loop also stops when AcceptNext returns false, so an
    // event that never arrives ends in a failure instead of a hang.
    for (int i = 0; i < 20 && engine_.AcceptNext(0); ++i) {
      if (engine_.CurrentEvent() == code && engine_.CurrentField() == control) return;
    }
    ADD_FAILURE() << "event " << code << " for " << control << " never came";
  }

  ToolbarClass toolbar_;
};

// Before each case every standard button is enabled again and the manager is killed and
// re-initialised, so the string shows only what this form target disabled. Rows 1 and 2 differ
// only in History and HelpButton, which switch the last two characters from 00 to 11. The
// DeleteRecord row keeps character 11 at 0 even with History set.
TEST_F(ToolbarTest, FormTargetEnablesButtonsByRequest) {
  //                          2000 .. 2012
  const struct {
    uint8_t request;
    uint8_t history;
    int32_t help;
    const char* enabled;
  } cases[] = {
      {InsertRecord, 0, 0, "1000000010000"},
      {InsertRecord, 1, kHelp, "1000000010011"},
      {ChangeRecord, 0, kHelp, "1000111111001"},
      {ChangeRecord, 1, 0, "1000111111010"},
      {DeleteRecord, 1, kHelp, "0000000000001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.request) + "/" + std::to_string(c.history));
    for (int32_t b = tb::Insert; b <= tb::Help; ++b) engine_.Enable(b, true);
    ToolbarUpdateClass form;
    form.Request = c.request;
    form.History = c.history;
    form.HelpButton = c.help;
    toolbar_.Kill();
    toolbar_.Init();
    toolbar_.AddTarget(form, -1);
    toolbar_.SetTarget(-1);
    EXPECT_EQ(EnabledButtons(engine_), c.enabled);
    // The form's Control ends as -1, the id it was added under.
    EXPECT_EQ(form.Control, -1);
  }
}

TEST_F(ToolbarTest, ListTargetFollowsTheWindowsButtonsAndSetsListTips) {
  ListBrowse browse;
  ToolbarListBoxClass list;
  list.Browse = &browse;
  list.InsertButton = kInsert;
  list.ChangeButton = kChange;
  list.DeleteButton = kDelete;
  list.HelpButton = kHelp;
  engine_.Enable(kChange, false);  // a list without rows cannot change
  // With kChange disabled, the list target copies the window's Insert, Change and Delete buttons
  // into the first three characters: 1, 0, 1.
  toolbar_.AddTarget(list, kList);
  toolbar_.SetTarget(kList);
  //                                 2000 .. 2012
  EXPECT_EQ(EnabledButtons(engine_), "1010111111101");
  EXPECT_EQ(engine_.Tip(tb::Down), "Go to the Next Record");
  EXPECT_EQ(engine_.Tip(tb::Up), "Go to the Prior Record");
  EXPECT_EQ(engine_.Tip(tb::Insert), "Insert a new Record");
  EXPECT_EQ(engine_.Tip(tb::PageUp), "Go to the Prior Page");
}

// Both targets accept, and SetTarget(0) picks the one added last. Once the list is hidden, the
// form takes over and its own tip for Down replaces the list tip.
TEST_F(ToolbarTest, SetTargetZeroTakesTheLastTargetThatAccepts) {
  ListBrowse browse;
  ToolbarListBoxClass list;
  list.Browse = &browse;
  ToolbarUpdateClass form;
  form.Request = ChangeRecord;
  toolbar_.AddTarget(form, -1);
  toolbar_.AddTarget(list, kList);
  toolbar_.SetTarget(0);
  EXPECT_EQ(toolbar_.Current(), &list);
  engine_.Show(kList, false);  // a hidden list does not take the toolbar
  toolbar_.SetTarget(0);
  EXPECT_EQ(toolbar_.Current(), &form);
  EXPECT_EQ(engine_.Tip(tb::Down), "Save changes and go to next record");
}

// For each navigation button, an Accepted event is posted and taken, and TakeEvent is called while
// it is current. The loop then waits for the matching scroll event on the list.
TEST_F(ToolbarTest, ListNavigationButtonsPostScrollEventsToTheList) {
  ListBrowse browse;
  ToolbarListBoxClass list;
  list.Browse = &browse;
  toolbar_.AddTarget(list, kList);
  toolbar_.SetTarget(kList);
  WindowManager window;
  const struct {
    int32_t button;
    int event;
  } cases[] = {{tb::Bottom, event::ScrollBottom}, {tb::Top, event::ScrollTop},
               {tb::PageDown, event::PageDown},   {tb::PageUp, event::PageUp},
               {tb::Down, event::ScrollDown},     {tb::Up, event::ScrollUp},
               {tb::Locate, event::Locate}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    engine_.PostEvent(event::Accepted, c.button);
    AcceptUntil(event::Accepted, c.button);
    toolbar_.TakeEvent(nullptr, window);
    AcceptUntil(c.event, kList);
  }
  // Select: the window's record is the highlighted one and the window closes.
  engine_.PostEvent(event::Accepted, tb::Select);
  AcceptUntil(event::Accepted, tb::Select);
  toolbar_.TakeEvent(nullptr, window);
  EXPECT_EQ(browse.updates, 0);  // the window has no browse registered: nothing to update
  // Select sets the window's Response to RequestCompleted and then posts CloseWindow with field 0.
  EXPECT_EQ(window.Response, RequestCompleted);
  AcceptUntil(event::CloseWindow, 0);
}

// With a change form as target, TakeEvent writes the pressed button into the int it is given. It
// then validates every active control and posts Completed with field 0. The window manager is put
// through Init and Kill around this.
TEST_F(ToolbarTest, FormNavigationStoresTheRequestAndSavesTheForm) {
  ToolbarUpdateClass form;
  form.Request = ChangeRecord;
  toolbar_.AddTarget(form, -1);
  toolbar_.SetTarget(-1);
  WindowManager window;
  window.Request = ChangeRecord;
  window.Init();
  int32_t vcr = 0;
  engine_.PostEvent(event::Accepted, tb::Down);
  AcceptUntil(event::Accepted, tb::Down);
  toolbar_.TakeEvent(&vcr, window);
  EXPECT_EQ(vcr, tb::Down);
  EXPECT_TRUE(engine_.AcceptAllActive());  // a change form validates every control first
  AcceptUntil(event::Completed, 0);
  window.Kill();
}

TEST_F(ToolbarTest, WindowButtonsArePressedThroughTheirToolbarButtons) {
  // A plain target with only Insert and Delete mapped, added under id 7, which names no control of
  // the window. Pressing tb::Delete becomes an Accepted event on the window's own kDelete button.
  ToolbarTarget target;
  target.InsertButton = kInsert;
  target.DeleteButton = kDelete;
  toolbar_.AddTarget(target, 7);
  toolbar_.SetTarget(7);
  WindowManager window;
  engine_.PostEvent(event::Accepted, tb::Delete);
  AcceptUntil(event::Accepted, tb::Delete);
  toolbar_.TakeEvent(nullptr, window);
  AcceptUntil(event::Accepted, kDelete);
}

// A window without the standard buttons: the toolbar manager runs without visible effect.
TEST(ToolbarWithoutButtons, RunsWithoutEffect) {
  // This test uses its own engine and window instead of the fixture's, holding a single OK button
  // and none of the standard toolbar buttons.
  HeadlessBackend backend;
  WindowEngine engine(backend, WindowEngine::Options{true, true});
  WindowEngine::MainThread main(engine);
  WindowSpec spec;
  spec.controls.push_back(MakeControl(ControlKind::Button, 1, {0, 0, 10, 10}, "OK"));
  const WindowHandle w = engine.Open(spec);
  ToolbarClass toolbar;
  toolbar.Init();
  ToolbarUpdateClass form;
  form.Request = InsertRecord;
  toolbar.AddTarget(form, -1);
  toolbar.SetTarget(-1);
  toolbar.DisplayButtons();
  // DisplayButtons added no control to the displayed window, and control 1 is still enabled.
  EXPECT_EQ(backend.Window(w).controls.size(), 1u);
  EXPECT_TRUE(engine.IsEnabled(1));
  toolbar.Kill();
}

}  // namespace
}  // namespace mivo
