// Stops without a window engine: run-time errors, HALT and assertions reach the installed box
// presenter with their caption and end through the termination handler; the running thread's
// number is kept per system thread.
#include "runtime/core/runtime_errors.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "runtime/core/runtime_thread.h"

namespace mivo {
namespace {

// The presenter and handler lambdas capture nothing, so what they receive is kept in these
// statics.
struct Shown {
  static inline std::string text;
  static inline std::string caption;
  static inline bool exclamation = false;
  static inline int status = -1;
};

class StopTest : public ::testing::Test {
 protected:
  StopTest() {
    Shown::text.clear();
    Shown::caption.clear();
    Shown::status = -1;
    // The previous presenter is kept so that the destructor can put it back.
    previousPresenter_ = SetStopBoxPresenter(
        [](const std::string& text, const std::string& caption, bool exclamation) {
          Shown::text = text;
          Shown::caption = caption;
          Shown::exclamation = exclamation;
        });
    // The handler records the status instead of ending the process; each stop still leaves by
    // throwing ProgramTerminated.
    SetTerminationHandler([](int status) { Shown::status = status; });
  }
  ~StopTest() override {
    SetStopBoxPresenter(previousPresenter_);
    SetTerminationHandler(nullptr);
    // This also clears the runtime error hook set by
    // HaltWithoutTextShowsNoBoxAndTheHookReplacesTheBox.
    SetRuntimeErrorHook(nullptr);
  }
  StopBoxPresenter previousPresenter_ = nullptr;
};

TEST_F(StopTest, EachStopShowsItsBoxAndEndsWithItsStatus) {
  // A plain function pointer holds each stop, because none of the lambdas captures anything.
  const struct {
    void (*stop)();
    const char* caption;
    const char* text;
    bool exclamation;
    int status;
  } cases[] = {
      {[] { RaiseRuntimeError(529, "P1$WINDOW"); }, "Runtime error",
       "Unable to open WINDOW : P1$WINDOW", true, RuntimeErrorStatus},
      {[] { RaiseRuntimeError(999); }, "Runtime error", "Internal error", true,
       RuntimeErrorStatus},
      {[] { HALT(3, "Record Added"); }, "Halt", "Record Added", false, 3},
      {[] { HaltAfterFatal("File Access Error"); }, "Halt", "File Access Error", false,
       FatalHaltStatus},
      {[] { AssertionFailed("abfile", 12, "No file"); }, "Assertion failure",
       "No file||Assertion failed in abfile, line 12.", true, AssertionStatus},
  };
  // Every case must throw, then show its caption, text and exclamation flag, and pass its status
  // to the handler.
  for (const auto& c : cases) {
    EXPECT_THROW(c.stop(), ProgramTerminated) << c.text;
    EXPECT_EQ(Shown::caption, c.caption) << c.text;
    EXPECT_EQ(Shown::text, c.text);
    EXPECT_EQ(Shown::exclamation, c.exclamation) << c.text;
    EXPECT_EQ(Shown::status, c.status) << c.text;
  }
}

TEST_F(StopTest, HaltWithoutTextShowsNoBoxAndTheHookReplacesTheBox) {
  // Status 0 without a text still reaches the handler, but no box is shown.
  EXPECT_THROW(HALT(0), ProgramTerminated);
  EXPECT_EQ(Shown::caption, "");
  EXPECT_EQ(Shown::status, 0);

  static int hooked = 0;
  // With a hook installed, the error goes to the hook, and the caption left empty shows that no
  // box was presented.
  SetRuntimeErrorHook([](int code, const std::string&) { hooked = code; });
  EXPECT_THROW(RaiseRuntimeError(409), ProgramTerminated);
  EXPECT_EQ(hooked, 409);
  EXPECT_EQ(Shown::caption, "");
}

TEST(RunningThreadNumber, IsKeptPerSystemThread) {
  // Each system thread starts at 0; the reset to 0 at the end keeps later tests on this thread
  // starting from 0.
  EXPECT_EQ(RunningThreadNumber(), 0);
  SetRunningThreadNumber(7);
  int seenElsewhere = -1;
  // The other thread sees 0, and its 9 does not change this thread's 7.
  std::thread other([&] {
    seenElsewhere = RunningThreadNumber();
    SetRunningThreadNumber(9);
  });
  other.join();
  EXPECT_EQ(seenElsewhere, 0);
  EXPECT_EQ(RunningThreadNumber(), 7);
  SetRunningThreadNumber(0);
}

}  // namespace
}  // namespace mivo
