// Threads: START's slots and stack sizes, MDI children on threads of their own, the closing
// protocol of the application frame, the opening rules and timers on another thread.
#include <gtest/gtest.h>

#include <atomic>

#include "engine_fixture.h"

namespace mivo::testing {
namespace {

using ThreadTest = EngineTest;

// Waits on the calling thread's window for `count` Notify events, skipping everything else.
void WaitForNotifies(WindowEngine& engine, int count) {
  // Each AcceptNext(0) takes one event from the calling thread's window. A failed ASSERT returns
  // only from this helper, not from the calling test.
  while (count > 0) {
    ASSERT_TRUE(engine.AcceptNext(0));
    if (engine.CurrentEvent() == event::Notify) --count;
  }
}

// A window procedure for another thread: tells thread 1 when it is open, cycles CloseDown
// when asked to (and tells thread 1), and ends when its window closes.
void ChildProcedure(WindowEngine& engine, uint32_t attributes, bool refuseCloseDown) {
  // `resume` is cleared on every pass and set to 1 only when CloseDown is refused, which is how
  // the child keeps its window open. Both Notify events go to thread 1.
  engine.Open(FormSpec(1, attributes));
  int resume = 0;
  while (engine.AcceptNext(resume)) {
    resume = 0;
    switch (engine.CurrentEvent()) {
      case event::OpenWindow:
        engine.PostEvent(event::Notify, 0, 1);
        break;
      case event::CloseDown:
        if (refuseCloseDown) {
          resume = 1;
          engine.PostEvent(event::Notify, 0, 1);
        }
        break;
      default:
        break;
    }
  }
}

// Requested stack sizes below 20000 are raised to 20000: 0, -5 and 19999 all give 20000, while
// 20000 and 65536 stay as they are. Started threads are numbered from 2 and receive the parameter
// list.
TEST_F(ThreadTest, StartRaisesTheStackSizeAndHandsOverParameters) {
  struct Case {
    int32_t requested;
    int32_t expected;
  } cases[] = {{0, 20000}, {-5, 20000}, {19999, 20000}, {20000, 20000}, {65536, 65536}};
  for (const Case& c : cases) {
    std::vector<std::string> received;
    int ranOn = 0;
    const int thread = engine_.Start(
        [&](const std::vector<std::string>& parameters) {
          received = parameters;
          ranOn = engine_.ThreadNumber();
        },
        c.requested, {"one", "two"});
    ASSERT_GE(thread, 2);
    EXPECT_EQ(engine_.ThreadStackSize(thread), c.expected) << c.requested;
    // The thread writes `received` and `ranOn`, so they are read only after WaitForThreads.
    engine_.WaitForThreads();
    EXPECT_EQ(ranOn, thread);
    EXPECT_EQ(received, (std::vector<std::string>{"one", "two"}));
  }
}

// MaxThreads - 1 children take thread numbers 2 through MaxThreads, after which Start returns 0.
// Once every child has ended, RunningThreads is 0 and slot 2 is handed out again.
TEST_F(ThreadTest, StartReturnsZeroWhenAllSlotsAreTakenAndReusesThemLater) {
  engine_.Open(FormSpec());
  ASSERT_EQ(NextEvent(engine_), event::OpenWindow);
  std::vector<int> threads;
  for (int i = 0; i < WindowEngine::MaxThreads - 1; ++i) {
    const int thread = engine_.Start([&](const auto&) { ChildProcedure(engine_, 0, false); });
    ASSERT_NE(thread, 0);
    threads.push_back(thread);
  }
  EXPECT_EQ(threads.front(), 2);
  EXPECT_EQ(threads.back(), WindowEngine::MaxThreads);
  WaitForNotifies(engine_, WindowEngine::MaxThreads - 1);
  EXPECT_EQ(engine_.Start([](const auto&) {}), 0);
  // CloseWindow posted to a thread closes its window and ends that child's AcceptNext loop.
  for (int thread : threads) engine_.PostEvent(event::CloseWindow, 0, thread);
  engine_.WaitForThreads();
  EXPECT_EQ(engine_.RunningThreads(), 0);
  EXPECT_EQ(engine_.Start([](const auto&) {}), 2);
  engine_.WaitForThreads();
}

// In Inline state Start runs the procedure on the calling thread, thread 1, and returns 0. In
// Discard state the procedure never runs, so `ran` keeps 1.
TEST_F(ThreadTest, StartStatesRunInlineOrDiscard) {
  int ran = 0;
  engine_.SetStartState(WindowEngine::StartState::Inline);
  EXPECT_EQ(engine_.Start([&](const auto&) { ran = engine_.ThreadNumber(); }), 0);
  EXPECT_EQ(ran, 1);
  engine_.SetStartState(WindowEngine::StartState::Discard);
  EXPECT_EQ(engine_.Start([&](const auto&) { ran = 99; }), 0);
  EXPECT_EQ(ran, 1);
}

// The frame's CloseWindow asks its MDI children to close down. The first refusal is enough to beep
// once and leave the frame, both children and all three backend windows open.
TEST_F(ThreadTest, FrameWhoseChildrenAllRefuseCloseDownBeepsOnceAndStaysOpen) {
  const WindowHandle frame = engine_.Open(FormSpec(1, window_attr::Application));
  ASSERT_EQ(NextEvent(engine_), event::OpenWindow);
  const int a = engine_.Start([&](const auto&) { ChildProcedure(engine_, window_attr::Mdi, true); });
  const int b = engine_.Start([&](const auto&) { ChildProcedure(engine_, window_attr::Mdi, true); });
  WaitForNotifies(engine_, 2);
  ASSERT_EQ(engine_.MdiChildren().size(), 2u);

  engine_.PostEvent(event::CloseWindow);
  ASSERT_EQ(NextEvent(engine_), event::CloseWindow);
  WaitForNotifies(engine_, 1);  // the child refused
  EXPECT_EQ(backend_.BeepCount(), 1);
  EXPECT_EQ(engine_.ClosingState(frame), 0);
  EXPECT_TRUE(engine_.IsOpen(frame));
  EXPECT_EQ(engine_.MdiChildren().size(), 2u);
  EXPECT_EQ(backend_.OpenWindows().size(), 3u);

  // Once both children have ended, the frame's own CloseWindow closes it, AcceptNext returns false
  // and no application frame remains.
  engine_.PostEvent(event::CloseWindow, 0, a);
  engine_.PostEvent(event::CloseWindow, 0, b);
  engine_.WaitForThreads();
  EXPECT_TRUE(engine_.MdiChildren().empty());
  engine_.PostEvent(event::CloseWindow);
  EXPECT_EQ(NextEvent(engine_), event::CloseWindow);
  EXPECT_FALSE(engine_.AcceptNext(0));
  EXPECT_EQ(engine_.ApplicationFrame(), 0u);
}

// When the children accept CloseDown, the frame's CloseWindow runs through to the end without a
// beep. The drain loop takes the remaining events until AcceptNext returns false.
TEST_F(ThreadTest, FrameClosesAfterItsChildrenAcceptCloseDown) {
  const WindowHandle frame = engine_.Open(FormSpec(1, window_attr::Application));
  ASSERT_EQ(NextEvent(engine_), event::OpenWindow);
  for (int i = 0; i < 2; ++i) {
    engine_.Start([&](const auto&) { ChildProcedure(engine_, window_attr::Mdi, false); });
  }
  WaitForNotifies(engine_, 2);
  engine_.PostEvent(event::CloseWindow);
  ASSERT_EQ(NextEvent(engine_), event::CloseWindow);
  while (engine_.AcceptNext(0)) {
  }
  EXPECT_FALSE(engine_.IsOpen(frame));
  engine_.WaitForThreads();
  EXPECT_EQ(backend_.BeepCount(), 0);
  EXPECT_TRUE(backend_.OpenWindows().empty());
}

// An MDI window without a frame gives 530 and a second application frame gives 526. An MDI window
// opened on the frame's own thread gives 532. `reported` is static so that the captureless hook
// can set it.
TEST_F(ThreadTest, OpeningRulesForFramesAndMdiWindows) {
  static int reported = 0;
  SetRuntimeErrorHook([](int code, const std::string&) { reported = code; });
  SetTerminationHandler([](int) {});
  auto openFails = [&](uint32_t attributes) {
    reported = 0;
    try {
      engine_.Open(FormSpec(1, attributes));
    } catch (const ProgramTerminated&) {
    }
    return reported;
  };
  EXPECT_EQ(openFails(window_attr::Mdi), 530);
  engine_.Open(FormSpec(1, window_attr::Application));
  EXPECT_EQ(openFails(window_attr::Application), 526);
  EXPECT_EQ(openFails(window_attr::Mdi), 532);
  SetRuntimeErrorHook(nullptr);
  SetTerminationHandler(nullptr);
}

// The splash window's 500-unit timer fires only after thread 1 moves the clock. That wait starts
// after the child's Notify, so the window already exists. Handling the timer closes the window and
// ends the thread, so exactly one Timer is counted.
TEST_F(ThreadTest, TimerOnAnotherThreadFiresWhenTheClockMoves) {
  engine_.Open(FormSpec());
  ASSERT_EQ(NextEvent(engine_), event::OpenWindow);
  // The counter is atomic because the child thread increments it and the test thread reads it.
  std::atomic<int> timers{0};
  engine_.Start([&](const auto&) {
    WindowSpec splash = FormSpec(0);
    splash.timer = 500;
    engine_.Open(splash);
    while (engine_.AcceptNext(0)) {
      if (engine_.CurrentEvent() == event::OpenWindow) engine_.PostEvent(event::Notify, 0, 1);
      if (engine_.CurrentEvent() == event::Timer) {
        ++timers;
        engine_.PostEvent(event::CloseWindow);
      }
    }
  });
  WaitForNotifies(engine_, 1);
  engine_.AdvanceClock(500);
  engine_.WaitForThreads();
  EXPECT_EQ(timers.load(), 1);
}

}  // namespace
}  // namespace mivo::testing
