// Input that moves the focus (clicks, Tab, list rows) takes effect in input order: the keys
// typed behind it act on the control the person went to, even before the program's loop has
// taken that control's Selected.
#include <gtest/gtest.h>

#include <semaphore>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "runtime/window/key_codes.h"

namespace mivo::testing {
namespace {

using FocusInputTest = EngineTest;

struct Seen {
  int code = 0;
  int field = 0;
  std::string text;  // the control's screen text when the event arrived
  bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& s, std::ostream* os) {
  *os << "{" << s.code << ", " << s.field << ", \"" << s.text << "\"}";
}

Seen Current(WindowEngine& engine) {
  const int field = engine.CurrentField();
  return {engine.CurrentEvent(), field, field > 0 ? engine.Text(field) : std::string()};
}

// The events the input queued so far leads to, up to the point where the loop has nothing
// left to handle: a timer due at once fires only when the thread's queue is empty.
std::vector<Seen> EventsOfQueuedInput(WindowEngine& engine) {
  engine.SetTimer(1);
  engine.AdvanceClock(1);
  std::vector<Seen> seen;
  int code;
  while ((code = NextEvent(engine)) != event::Timer && code != -1) seen.push_back(Current(engine));
  engine.SetTimer(0);
  return seen;
}

// An update form as the framework builds it: a sheet that has the focus when the form opens,
// two entries and an OK button.
WindowSpec UpdateForm() {
  WindowSpec spec;
  spec.name = "P1$UPDATE";
  spec.title = "Update";
  spec.controls.push_back(MakeControl(ControlKind::Sheet, 1));
  spec.controls.push_back(MakeControl(ControlKind::Entry, 2));
  spec.controls.push_back(MakeControl(ControlKind::Entry, 3));
  spec.controls.push_back(MakeControl(ControlKind::Button, 4, "OK", control_attr::Default));
  return spec;
}

TEST_F(FocusInputTest, TypingRightAfterAClickIsAcceptedForTheClickedEntry) {
  std::binary_semaphore opened{0};
  std::binary_semaphore inputPushed{0};
  WindowHandle window = 0;
  int focusAtOpen = 0;
  int focusAtEnd = 0;
  std::vector<Seen> seen;
  // The program's thread opens the form and then stays out of its loop until the person has
  // clicked, typed and pressed Tab.
  const int thread = engine_.Start([&](const std::vector<std::string>&) {
    window = engine_.Open(UpdateForm());
    EXPECT_EQ(NextEvent(engine_), event::OpenWindow);
    focusAtOpen = engine_.FocusField();
    engine_.WithoutLock([&] {
      opened.release();
      inputPushed.acquire();
    });
    seen = EventsOfQueuedInput(engine_);
    focusAtEnd = engine_.FocusField();
  });
  ASSERT_NE(thread, 0);
  engine_.WithoutLock([&] { opened.acquire(); });
  ASSERT_NE(window, 0u);
  EXPECT_EQ(focusAtOpen, 1);

  backend_.Click(window, 2);
  backend_.Type(window, 2, "Acme Ltd");
  backend_.PressKey(window, key::Tab);
  const HeadlessBackend::ShownWindow beforeLoop = backend_.Window(window);
  inputPushed.release();
  engine_.WaitForThreads();

  EXPECT_EQ(beforeLoop.focus, 1);  // nothing was handled before the loop ran
  // The click's Selected is overtaken by the Tab: the focus is no longer moving to entry 2.
  EXPECT_EQ(seen, (std::vector<Seen>{{event::Accepted, 2, "Acme Ltd"}, {event::Selected, 3, ""}}));
  EXPECT_EQ(focusAtEnd, 3);
}

TEST_F(FocusInputTest, KeysTypedBehindAClickActOnTheClickedControl) {
  const WindowHandle w = engine_.Open(UpdateForm());
  ASSERT_EQ(NextEvent(engine_), event::OpenWindow);
  backend_.Click(w, 4);  // a button: pressing it moves no focus
  ASSERT_EQ(NextEvent(engine_), event::Accepted);
  EXPECT_EQ(engine_.CurrentField(), 4);

  // Enter right behind a click on an entry accepts the entry's new text, then presses the
  // default button.
  backend_.Click(w, 3);
  backend_.Type(w, 3, "12");
  backend_.PressKey(w, key::Enter);
  std::vector<Seen> seen = EventsOfQueuedInput(engine_);
  EXPECT_EQ(seen, (std::vector<Seen>{{event::Selected, 3, "12"},
                                     {event::Accepted, 3, "12"},
                                     {event::Accepted, 4, "OK"}}));
  EXPECT_EQ(engine_.FocusField(), 3);

  // Shift+Tab leaves the entry backwards.
  backend_.Type(w, 3, "13");
  backend_.PressKey(w, key::ShiftTab);
  seen = EventsOfQueuedInput(engine_);
  EXPECT_EQ(seen, (std::vector<Seen>{{event::Accepted, 3, "13"}, {event::Selected, 2, ""}}));
  engine_.PostEvent(event::Notify);
  ASSERT_EQ(NextEvent(engine_), event::Notify);
  EXPECT_EQ(engine_.FocusField(), 2);
  EXPECT_EQ(backend_.Focus(w), 2);
}

TEST_F(FocusInputTest, TabsPressedAheadOfTheLoopEachMoveOnFromTheLastOne) {
  const WindowHandle w = engine_.Open(FormSpec(3));
  ASSERT_EQ(NextEvent(engine_), event::OpenWindow);
  backend_.Type(w, 1, "first");
  backend_.PressKey(w, key::Tab);
  backend_.Type(w, 2, "second");
  backend_.PressKey(w, key::Tab);

  ASSERT_EQ(NextEvent(engine_), event::Accepted);
  EXPECT_EQ(engine_.CurrentField(), 1);
  EXPECT_EQ(engine_.Text(1), "first");
  // The screen's focus went along with the person; the program's moves with Selected.
  EXPECT_EQ(backend_.Focus(w), 3);
  EXPECT_EQ(engine_.FocusField(), 1);
  ASSERT_EQ(NextEvent(engine_), event::Accepted);
  EXPECT_EQ(engine_.CurrentField(), 2);
  EXPECT_EQ(engine_.Text(2), "second");
  ASSERT_EQ(NextEvent(engine_), event::Selected);
  EXPECT_EQ(engine_.CurrentField(), 3);
  engine_.PostEvent(event::Notify);
  ASSERT_EQ(NextEvent(engine_), event::Notify);  // no Selected for 2 on the way
  EXPECT_EQ(engine_.FocusField(), 3);
  EXPECT_EQ(backend_.Focus(w), 3);
}

TEST_F(FocusInputTest, ClickingBackBeforeTheLoopRanSelectsWhereThePersonIs) {
  const WindowHandle w = engine_.Open(FormSpec(3));
  ASSERT_EQ(NextEvent(engine_), event::OpenWindow);
  backend_.Click(w, 3);
  backend_.Type(w, 3, "changed");
  backend_.Click(w, 1);
  backend_.PressKey(w, key::Tab);

  std::vector<Seen> seen = EventsOfQueuedInput(engine_);
  EXPECT_EQ(seen, (std::vector<Seen>{{event::Accepted, 3, "changed"}, {event::Selected, 2, ""}}));
  engine_.PostEvent(event::Notify);
  ASSERT_EQ(NextEvent(engine_), event::Notify);
  EXPECT_EQ(engine_.FocusField(), 2);
  EXPECT_EQ(backend_.Focus(w), 2);
}

TEST_F(FocusInputTest, ARefusedMoveSendsThePersonBackToTheProgramsFocus) {
  const WindowHandle w = engine_.Open(FormSpec(3));
  ASSERT_EQ(NextEvent(engine_), event::OpenWindow);
  backend_.PressKey(w, key::Tab);
  ASSERT_EQ(NextEvent(engine_), event::Selected);
  EXPECT_EQ(engine_.CurrentField(), 2);
  EXPECT_EQ(backend_.Focus(w), 2);
  engine_.PostEvent(event::Notify);
  ASSERT_EQ(NextEvent(engine_, 1), event::Notify);  // the program keeps its focus on 1
  EXPECT_EQ(engine_.FocusField(), 1);
  EXPECT_EQ(backend_.Focus(w), 1);

  // Keys act on entry 1 again.
  backend_.Type(w, 1, "kept");
  backend_.PressKey(w, key::Tab);
  ASSERT_EQ(NextEvent(engine_), event::Accepted);
  EXPECT_EQ(engine_.CurrentField(), 1);
  EXPECT_EQ(engine_.Text(1), "kept");
  ASSERT_EQ(NextEvent(engine_), event::Selected);
  EXPECT_EQ(engine_.CurrentField(), 2);
  engine_.PostEvent(event::Notify);
  ASSERT_EQ(NextEvent(engine_), event::Notify);
  EXPECT_EQ(engine_.FocusField(), 2);
}

TEST_F(FocusInputTest, ChoosingAListRowAcceptsTheEntryThePersonLeaves) {
  WindowSpec spec;
  spec.name = "P1$BROWSE";
  spec.controls.push_back(MakeControl(ControlKind::Entry, 1));
  spec.controls.push_back(MakeControl(ControlKind::List, 2));
  const WindowHandle w = engine_.Open(spec);
  ASSERT_EQ(NextEvent(engine_), event::OpenWindow);
  engine_.SetRows(2, {"Acme", "Beta", "Gamma"});
  backend_.Type(w, 1, "Be");
  backend_.ChooseRow(w, 2, 2);
  backend_.PressKey(w, key::Down);  // the list has the keys now

  std::vector<Seen> seen = EventsOfQueuedInput(engine_);
  EXPECT_EQ(seen, (std::vector<Seen>{{event::Accepted, 1, "Be"},
                                     {event::NewSelection, 2, ""},
                                     {event::Selected, 2, ""},
                                     {event::NewSelection, 2, ""}}));
  EXPECT_EQ(engine_.SelectedRow(2), 3);
  EXPECT_EQ(engine_.FocusField(), 2);
}

}  // namespace
}  // namespace mivo::testing
