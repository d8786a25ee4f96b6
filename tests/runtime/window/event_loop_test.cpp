// The ACCEPT loop: opening, resume codes, closing, posting, accept-all, focus moves.
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "runtime/window/key_codes.h"

namespace mivo::testing {
namespace {

using EventLoopTest = EngineTest;

// For each attribute set, an Accepted for control 2 (the OK button of FormSpec(1)) is posted right
// after Open. The events before it show what the engine queues first: OpenWindow always, then
// Sized for Immediate windows unless they are also Iconized.
TEST_F(EventLoopTest, OpenWindowComesFirstAndSizedBehindItForImmediateWindows) {
  struct Case {
    uint32_t attributes;
    std::vector<int> expected;
  } cases[] = {
      {0, {event::OpenWindow, event::Accepted}},
      {window_attr::Immediate, {event::OpenWindow, event::Sized, event::Accepted}},
      {window_attr::Immediate | window_attr::Iconized, {event::OpenWindow, event::Accepted}},
  };
  for (const Case& c : cases) {
    const WindowHandle w = engine_.Open(FormSpec(1, c.attributes));
    engine_.PostEvent(event::Accepted, 2);
    std::vector<int> seen;
    for (size_t i = 0; i < c.expected.size(); ++i) seen.push_back(NextEvent(engine_));
    EXPECT_EQ(seen, c.expected) << c.attributes;
    EXPECT_EQ(engine_.CurrentField(), 2);
    // Closing before the next case gives each Open a fresh window.
    engine_.Close(w);
  }
}

// The resume value passed to AcceptNext answers the current event. Answering CloseWindow with 1
// cycles it and the window stays shown. Answering with 0 closes it, after which AcceptNext returns
// false and CurrentEvent is 0.
TEST_F(EventLoopTest, CycledCloseWindowKeepsTheWindowOpenAndUncycledClosesIt) {
  const WindowHandle w = engine_.Open(FormSpec());
  ASSERT_EQ(NextEvent(engine_), event::OpenWindow);
  backend_.RequestClose(w);
  ASSERT_EQ(NextEvent(engine_), event::CloseWindow);
  engine_.PostEvent(event::Accepted, 4);
  ASSERT_EQ(NextEvent(engine_, 1), event::Accepted);  // the close was cycled
  EXPECT_TRUE(engine_.IsOpen(w));
  EXPECT_TRUE(backend_.IsShown(w));
  engine_.PostEvent(event::CloseWindow);
  ASSERT_EQ(NextEvent(engine_), event::CloseWindow);
  EXPECT_FALSE(engine_.AcceptNext(0));
  EXPECT_FALSE(engine_.IsOpen(w));
  EXPECT_FALSE(backend_.IsShown(w));
  EXPECT_EQ(engine_.CurrentEvent(), 0);
}

// Resume -1 ends the loop even with two events pending, but the window stays open until Close.
// Close discards its pending events, so the next window's first event after OpenWindow is the
// CloseWindow posted for it.
TEST_F(EventLoopTest, BreakEndsTheLoopWithEventsPendingAndClosingDiscardsThem) {
  const WindowHandle w = engine_.Open(FormSpec());
  ASSERT_EQ(NextEvent(engine_), event::OpenWindow);
  engine_.PostEvent(event::Accepted, 1);
  engine_.PostEvent(event::Accepted, 2, 0, true);
  EXPECT_FALSE(engine_.AcceptNext(-1));
  EXPECT_TRUE(engine_.IsOpen(w));
  engine_.Close(w);
  EXPECT_FALSE(engine_.IsOpen(w));
  // A new window starts with nothing of the old one's pending events.
  engine_.Open(FormSpec());
  ASSERT_EQ(NextEvent(engine_), event::OpenWindow);
  engine_.PostEvent(event::CloseWindow);
  EXPECT_EQ(NextEvent(engine_), event::CloseWindow);
}

// The fourth PostEvent argument puts the event at the front of the queue, so 3, posted last,
// arrives first: 3, 1, 2.
TEST_F(EventLoopTest, FrontFlagOvertakesEventsWaitingInTheQueue) {
  engine_.Open(FormSpec());
  ASSERT_EQ(NextEvent(engine_), event::OpenWindow);
  engine_.PostEvent(event::Accepted, 1);
  engine_.PostEvent(event::Accepted, 2);
  engine_.PostEvent(event::Accepted, 3, 0, true);
  std::vector<int> fields;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(NextEvent(engine_), event::Accepted);
    fields.push_back(engine_.CurrentField());
  }
  EXPECT_EQ(fields, (std::vector<int>{3, 1, 2}));
}

// Events for a control switched off with SetTakesEvents, or for a number with no control, are
// skipped without error.
TEST_F(EventLoopTest, EventsForControlsThatCannotTakeThemAreDropped) {
  engine_.Open(FormSpec());
  ASSERT_EQ(NextEvent(engine_), event::OpenWindow);
  engine_.SetTakesEvents(2, false);
  engine_.PostEvent(event::Accepted, 2);
  engine_.PostEvent(event::Accepted, 99);  // no such control
  engine_.PostEvent(event::Accepted, 3);
  ASSERT_EQ(NextEvent(engine_), event::Accepted);
  EXPECT_EQ(engine_.CurrentField(), 3);
}

// The Selected from the click is skipped. An event posted while MouseUp is current carries the
// mouse-up position (41, 18 rather than 40, 17) and the click's key, and its message is
// EventMessageBase plus the event code.
TEST_F(EventLoopTest, EventPostedDuringMouseUpCarriesItsMousePositionAndKey) {
  const WindowHandle w = engine_.Open(FormSpec());
  ASSERT_EQ(NextEvent(engine_), event::OpenWindow);
  engine_.SetMouseEvents(2, true);
  backend_.Click(w, 2, key::MouseLeft, 40, 17);
  backend_.MouseUp(w, 2, 41, 18);
  int code = NextEvent(engine_);
  while (code == event::Selected) code = NextEvent(engine_);
  ASSERT_EQ(code, event::MouseUp);
  engine_.PostEvent(event::Accepted, 3);
  ASSERT_EQ(NextEvent(engine_), event::Accepted);
  const EventRecord* record = engine_.CurrentRecord();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->control, 3);
  EXPECT_EQ(record->mouseX, 41);
  EXPECT_EQ(record->mouseY, 18);
  EXPECT_EQ(record->keyCode, key::MouseLeft);
  EXPECT_EQ(record->message, engine_message::EventMessageBase + event::Accepted);
}

// Select(0) starts accept-all. Entries 1 to 3 are accepted in order, the OK button is not among
// them, then Completed arrives and accept-all is off.
TEST_F(EventLoopTest, AcceptAllVisitsMarkedControlsInOrderThenCompletes) {
  engine_.Open(FormSpec(3));
  ASSERT_EQ(NextEvent(engine_), event::OpenWindow);
  engine_.Select(0);
  EXPECT_TRUE(engine_.AcceptAllActive());
  std::vector<int> fields;
  int code;
  while ((code = NextEvent(engine_)) == event::Accepted) fields.push_back(engine_.CurrentField());
  EXPECT_EQ(fields, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(code, event::Completed);
  EXPECT_FALSE(engine_.AcceptAllActive());
}

// A failing completion check on 2 stops accept-all after accepting 1 and sends Selected for 2
// instead. Answering that Selected with 0 completes the move, so both the engine and the screen
// have focus on 2.
TEST_F(EventLoopTest, AcceptAllStopsAtAFailingControlAndMovesFocusThere) {
  const WindowHandle w = engine_.Open(FormSpec(3));
  ASSERT_EQ(NextEvent(engine_), event::OpenWindow);
  bool secondValid = false;
  engine_.SetCompletionCheck(2, true, [&] { return secondValid; });
  engine_.Select(0);
  ASSERT_EQ(NextEvent(engine_), event::Accepted);
  EXPECT_EQ(engine_.CurrentField(), 1);
  ASSERT_EQ(NextEvent(engine_), event::Selected);
  EXPECT_EQ(engine_.CurrentField(), 2);
  EXPECT_FALSE(engine_.AcceptAllActive());
  engine_.PostEvent(event::CloseWindow);
  ASSERT_EQ(NextEvent(engine_), event::CloseWindow);  // the Selected completed the move
  EXPECT_EQ(engine_.FocusField(), 2);
  EXPECT_EQ(backend_.Focus(w), 2);
}

// An entry of spaces counts as blank and stops accept-all like a failing check. Once it is filled,
// the full run completes.
TEST_F(EventLoopTest, AcceptAllStopsAtABlankRequiredEntry) {
  WindowSpec spec = FormSpec(3);
  spec.controls[1].attributes |= control_attr::Required;
  engine_.Open(spec);
  ASSERT_EQ(NextEvent(engine_), event::OpenWindow);
  engine_.SetText(2, "   ");
  engine_.Select(0);
  ASSERT_EQ(NextEvent(engine_), event::Accepted);
  ASSERT_EQ(NextEvent(engine_), event::Selected);
  EXPECT_EQ(engine_.CurrentField(), 2);
  engine_.SetText(2, "filled");
  engine_.Select(0);
  std::vector<int> fields;
  int code;
  while ((code = NextEvent(engine_)) == event::Accepted) fields.push_back(engine_.CurrentField());
  EXPECT_EQ(fields, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(code, event::Completed);
}

// The Selected posted for 1 is dropped because the focus is not moving there. The resume of 1
// answers the Selected for 3, cycling the move, so the focus stays on 1.
TEST_F(EventLoopTest, SelectedReachesTheProgramOnlyForTheControlBeingSelected) {
  engine_.Open(FormSpec(3));
  ASSERT_EQ(NextEvent(engine_), event::OpenWindow);
  engine_.PostEvent(event::Selected, 1);  // focus is not moving to 1
  engine_.Select(3);
  ASSERT_EQ(NextEvent(engine_), event::Selected);
  EXPECT_EQ(engine_.CurrentField(), 3);
  engine_.PostEvent(event::Accepted, 2);
  ASSERT_EQ(NextEvent(engine_, 1), event::Accepted);  // the move was cycled: focus stays
  EXPECT_EQ(engine_.FocusField(), 1);
}

// The backend refuses to create the window. The loop yields OpenFailed once, then ends with the
// window closed.
TEST_F(EventLoopTest, OpenFailedEndsTheLoopAndTheWindow) {
  backend_.FailNextCreate();
  const WindowHandle w = engine_.Open(FormSpec());
  ASSERT_TRUE(engine_.AcceptNext(0));
  EXPECT_EQ(engine_.CurrentEvent(), event::OpenFailed);
  EXPECT_FALSE(engine_.AcceptNext(0));
  EXPECT_FALSE(engine_.IsOpen(w));
}

// Tab accepts entry 1 with its typed text and then selects 2. Enter on the unchanged entry 2
// yields only the default button's Accepted with keycode Enter. A click reports MouseLeft, and
// Escape becomes CloseWindow.
TEST_F(EventLoopTest, KeysAndClicksBecomeEvents) {
  const WindowHandle w = engine_.Open(FormSpec(2));
  ASSERT_EQ(NextEvent(engine_), event::OpenWindow);
  EXPECT_EQ(engine_.FocusField(), 1);
  backend_.Type(w, 1, "Acme");
  backend_.PressKey(w, key::Tab);
  ASSERT_EQ(NextEvent(engine_), event::Accepted);
  EXPECT_EQ(engine_.CurrentField(), 1);
  EXPECT_EQ(engine_.Text(1), "Acme");
  ASSERT_EQ(NextEvent(engine_), event::Selected);
  EXPECT_EQ(engine_.CurrentField(), 2);
  backend_.PressKey(w, key::Enter);  // no change in 2: only the default button
  ASSERT_EQ(NextEvent(engine_), event::Accepted);
  EXPECT_EQ(engine_.CurrentField(), 3);
  EXPECT_EQ(engine_.CurrentKeycode(), key::Enter);
  backend_.Click(w, 3);
  ASSERT_EQ(NextEvent(engine_), event::Accepted);
  EXPECT_EQ(engine_.CurrentKeycode(), key::MouseLeft);
  backend_.PressKey(w, key::Escape);
  EXPECT_EQ(NextEvent(engine_), event::CloseWindow);
}

// Display copies the getter's value to the screen. Typing and the Accepted leave `company` alone
// until Update(1) passes the screen text to the setter.
TEST_F(EventLoopTest, BoundValuesMoveOnlyThroughDisplayAndUpdate) {
  const WindowHandle w = engine_.Open(FormSpec(1));
  ASSERT_EQ(NextEvent(engine_), event::OpenWindow);
  std::string company = "Initial";
  engine_.Bind(1, {[&] { return company; }, [&](const std::string& t) { company = t; }});
  engine_.Display();
  EXPECT_EQ(backend_.Control(w, 1).text, "Initial");
  backend_.Type(w, 1, "Typed");
  backend_.PressKey(w, key::Tab);
  ASSERT_EQ(NextEvent(engine_), event::Accepted);
  EXPECT_EQ(company, "Initial");
  engine_.Update(1);
  EXPECT_EQ(company, "Typed");
}

// With no window open, AcceptNext reports runtime error 537 and throws ProgramTerminated with
// status 2. `reported` is static so the capture-less hook lambda can reach it. The no-op
// termination handler keeps the process alive, and both hooks are reset afterwards.
TEST_F(EventLoopTest, AcceptWithoutAWindowIsRuntimeError537) {
  static int reported = 0;
  SetRuntimeErrorHook([](int code, const std::string&) { reported = code; });
  SetTerminationHandler([](int) {});
  try {
    engine_.AcceptNext(0);
    ADD_FAILURE() << "AcceptNext returned";
  } catch (const ProgramTerminated& stop) {
    EXPECT_EQ(stop.status, 2);
  }
  SetRuntimeErrorHook(nullptr);
  SetTerminationHandler(nullptr);
  EXPECT_EQ(reported, 537);
}

}  // namespace
}  // namespace mivo::testing
