// Timers, alert keys and list navigation.
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "runtime/window/key_codes.h"

namespace mivo::testing {
namespace {

using TimerAlertTest = EngineTest;

// With spec.timer set to 500, the Timer event is due only once the fixture clock has moved the
// full 500 units. After 499 units a posted Accepted comes back first, and one more unit makes the
// timer due.
TEST_F(TimerAlertTest, WindowTimerCountsInHundredths) {
  WindowSpec spec = FormSpec(1);
  spec.timer = 500;
  engine_.Open(spec);
  ASSERT_EQ(NextEvent(engine_), event::OpenWindow);
  engine_.AdvanceClock(499);
  // The posted Accepted gives NextEvent something to return, so this step checks that no Timer is
  // queued ahead of it at 499.
  engine_.PostEvent(event::Accepted, 1);
  ASSERT_EQ(NextEvent(engine_), event::Accepted);  // nothing due yet
  engine_.AdvanceClock(1);
  EXPECT_EQ(NextEvent(engine_), event::Timer);
  engine_.AdvanceClock(2000);  // a long pause gives one event, not a burst
  EXPECT_EQ(NextEvent(engine_), event::Timer);
  // Accepted comes straight after the single Timer, which shows the 2000-unit pause queued no
  // second Timer.
  engine_.PostEvent(event::Accepted, 1);
  EXPECT_EQ(NextEvent(engine_), event::Accepted);
  // SetTimer replaces the spec's period, so the next Timer needs only 100 more clock units instead
  // of 500.
  engine_.SetTimer(100);
  EXPECT_EQ(engine_.Timer(), 100);
  engine_.AdvanceClock(100);
  EXPECT_EQ(NextEvent(engine_), event::Timer);
}

// SetAlert takes a control number, another argument and a key. An alerted key or click then
// arrives as AlertKey, with CurrentField naming the control it was set on and CurrentKeycode
// holding the key.
TEST_F(TimerAlertTest, AlertedKeysBecomeAlertKeyForTheControlOrTheWindow) {
  const WindowHandle w = engine_.Open(FormSpec(2));
  ASSERT_EQ(NextEvent(engine_), event::OpenWindow);
  engine_.SetAlert(0, 255, key::MouseLeft);
  engine_.SetAlert(0, 253, key::MouseRight);
  engine_.SetAlert(1, 255, key::Ditto);

  backend_.PressKey(w, key::Ditto);
  ASSERT_EQ(NextEvent(engine_), event::AlertKey);
  EXPECT_EQ(engine_.CurrentField(), 1);
  EXPECT_EQ(engine_.CurrentKeycode(), 734);

  backend_.Click(w, 0, key::MouseRight);
  ASSERT_EQ(NextEvent(engine_), event::AlertKey);
  EXPECT_EQ(engine_.CurrentField(), 0);
  EXPECT_EQ(engine_.CurrentKeycode(), 2);

  engine_.SetAlert(0, 253, 0);  // cleared: the click is an ordinary click again
  backend_.Click(w, 0, key::MouseRight);
  backend_.PressKey(w, key::Insert);  // not alerted: no event of its own
  // Accepted, posted with 2, is the first event returned, which shows that neither the cleared
  // right click nor the unalerted Insert queued anything. CurrentField then reads the 2 carried by
  // the posted event.
  engine_.PostEvent(event::Accepted, 2);
  ASSERT_EQ(NextEvent(engine_), event::Accepted);
  EXPECT_EQ(engine_.CurrentField(), 2);
}

// Builds control 1 as a list with a single column format. The caller's attributes decide whether
// the list is immediate or ordinary.
ControlSpec ListSpec(uint32_t attributes) {
  ControlSpec list = MakeControl(ControlKind::List, 1, {}, attributes);
  list.format = "61L(2)|M~Company~@s20@";
  return list;
}

// An immediate list turns navigation keys into scroll events instead of moving its highlight, so
// SelectedRow is still 2 after all eight keys.
TEST_F(TimerAlertTest, ImmediateListPostsNavigationEventsAndLeavesItsHighlight) {
  WindowSpec spec;
  spec.controls.push_back(ListSpec(control_attr::Immediate));
  const WindowHandle w = engine_.Open(spec);
  ASSERT_EQ(NextEvent(engine_), event::OpenWindow);
  engine_.SetRows(1, {"a", "b", "c"});
  engine_.SetSelectedRow(1, 2);
  const struct {
    int32_t key;
    int event;
  } cases[] = {
      {key::Up, event::ScrollUp},         {key::Down, event::ScrollDown},
      {key::PageUp, event::PageUp},       {key::CtrlPageUp, event::ScrollTop},
      {key::PageDown, event::PageDown},   {key::CtrlPageDown, event::ScrollBottom},
      {key::Home, event::ScrollTop},      {key::End, event::ScrollBottom},
  };
  // Each key must yield exactly its table event with the list as current field, and KeyCodeName
  // labels any failing key.
  for (const auto& c : cases) {
    backend_.PressKey(w, c.key);
    EXPECT_EQ(NextEvent(engine_), c.event) << KeyCodeName(c.key);
    EXPECT_EQ(engine_.CurrentField(), 1);
  }
  EXPECT_EQ(engine_.SelectedRow(1), 2);

  // One drag from 30 to 60 gives two events in order: ScrollTrack carrying thumb 30, then
  // ScrollDrag carrying thumb 60. Thumb reports the position of the current event.
  backend_.DragThumb(w, 1, {30, 60});
  ASSERT_EQ(NextEvent(engine_), event::ScrollTrack);
  EXPECT_EQ(engine_.Thumb(1), 30);
  ASSERT_EQ(NextEvent(engine_), event::ScrollDrag);
  EXPECT_EQ(engine_.Thumb(1), 60);
  backend_.Scroll(w, 1, 3);
  EXPECT_EQ(NextEvent(engine_), event::PageDown);
}

// Without Immediate, Down moves the highlight from row 1 to 2 in both the engine and the backend
// control, and reports NewSelection. Choosing row 3 does the same, and a double left click is
// accepted with MouseLeft2 as its keycode.
TEST_F(TimerAlertTest, OrdinaryListMovesItsHighlightAndReportsNewSelection) {
  WindowSpec spec;
  spec.controls.push_back(ListSpec(0));
  const WindowHandle w = engine_.Open(spec);
  ASSERT_EQ(NextEvent(engine_), event::OpenWindow);
  engine_.SetRows(1, {"a", "b", "c"});
  engine_.SetSelectedRow(1, 1);
  backend_.PressKey(w, key::Down);
  ASSERT_EQ(NextEvent(engine_), event::NewSelection);
  EXPECT_EQ(engine_.SelectedRow(1), 2);
  EXPECT_EQ(backend_.Control(w, 1).selectedRow, 2);
  backend_.ChooseRow(w, 1, 3);
  ASSERT_EQ(NextEvent(engine_), event::NewSelection);
  EXPECT_EQ(engine_.SelectedRow(1), 3);
  backend_.Click(w, 1, key::MouseLeft2);
  EXPECT_EQ(NextEvent(engine_), event::Accepted);
  EXPECT_EQ(engine_.CurrentKeycode(), key::MouseLeft2);
}

// Menu items have negative numbers, with parent 0 for the top level and -1 for the items under
// File. Choosing the disabled -3 queues nothing, so the first event is Accepted for -2.
TEST_F(TimerAlertTest, MenuItemsAreNegativeControls) {
  WindowSpec spec = FormSpec(1);
  spec.menu.push_back({.number = -1, .parent = 0, .text = "&File"});
  spec.menu.push_back({.number = -2, .parent = -1, .text = "E&xit"});
  spec.menu.push_back({.number = -3, .parent = -1, .text = "&Print", .disabled = true});
  const WindowHandle w = engine_.Open(spec);
  ASSERT_EQ(NextEvent(engine_), event::OpenWindow);
  backend_.ChooseMenu(w, -3);  // disabled
  backend_.ChooseMenu(w, -2);
  ASSERT_EQ(NextEvent(engine_), event::Accepted);
  EXPECT_EQ(engine_.CurrentField(), -2);
  // SetMenuItem on -3 changes the first flag of that item's pair in the backend window.
  engine_.SetMenuItem(-3, true, false);
  EXPECT_TRUE(backend_.Window(w).menuItems.at(-3).first);
}

}  // namespace
}  // namespace mivo::testing
