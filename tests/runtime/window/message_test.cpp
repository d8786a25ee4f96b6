// MESSAGE, run-time errors, HALT and assertion reports.
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "runtime/window/message_box.h"

namespace mivo::testing {
namespace {

using MessageTest = EngineTest;

// Collects the button captions in box order so that a whole row can be compared at once.
std::vector<std::string> Captions(const MessageBoxRequest& box) {
  std::vector<std::string> captions;
  for (const auto& b : box.buttons) captions.push_back(b.caption);
  return captions;
}

// A '|' in the text becomes a CRLF line break. The standard buttons come out in a fixed order. The
// second argument chooses the font: true gives "MS Sans Serif" at weight 400, and false gives
// "Helv" at 700.
TEST(MessageBoxBuild, ButtonsLinesDefaultAndFont) {
  MessageArguments arguments;
  arguments.text = "First line|second line";
  arguments.caption = "Save Record";
  arguments.buttons = button::Yes | button::No | button::Cancel;
  arguments.defaultButton = button::Cancel;
  MessageBoxRequest box = BuildMessageBox(arguments, true);
  EXPECT_EQ(box.text, "First line\r\nsecond line");
  EXPECT_EQ(Captions(box), (std::vector<std::string>{"&Yes", "&No", "Cancel"}));
  EXPECT_EQ(box.buttons[0].systemId, 6);
  EXPECT_EQ(box.buttons[2].systemId, 2);
  EXPECT_EQ(box.defaultValue, button::Cancel);
  EXPECT_EQ(box.font.typeface, "MS Sans Serif");
  EXPECT_EQ(box.font.weight, 400);
  EXPECT_EQ(ClosedBoxResult(box), button::Cancel);

  // With 255 every one of the eight standard buttons appears. Default 3 matches none of them, so
  // the default falls back to the first button, Ok.
  arguments.buttons = 255;
  arguments.defaultButton = 3;  // no such button: the first one
  box = BuildMessageBox(arguments, false);
  EXPECT_EQ(Captions(box), (std::vector<std::string>{"OK", "&Yes", "&No", "&Abort", "&Retry",
                                                     "&Ignore", "Cancel", "&Help"}));
  EXPECT_EQ(box.defaultValue, button::Ok);
  EXPECT_EQ(box.font.typeface, "Helv");
  EXPECT_EQ(box.font.weight, 700);

  // ButtonSet splits the captions at '|' and numbers them from 1, so "&Discard" has value 2 and
  // default 2 selects it. Closing a box without a Cancel button gives 0, as does the Yes/No box
  // below.
  arguments.buttons = ButtonSet("&Save|&Discard|Back");
  arguments.defaultButton = 2;
  box = BuildMessageBox(arguments, true);
  ASSERT_EQ(box.buttons.size(), 3u);
  EXPECT_EQ(box.buttons[1].caption, "&Discard");
  EXPECT_EQ(box.buttons[1].value, 2);
  EXPECT_EQ(box.defaultValue, 2);
  EXPECT_EQ(ClosedBoxResult(box), 0);

  arguments.buttons = button::Yes | button::No;
  EXPECT_EQ(ClosedBoxResult(BuildMessageBox(arguments, true)), 0);
}

// The backend answers the three boxes in script order. No is returned unchanged. The 0 of a box
// closed without a button becomes Cancel because that box has Cancel. 12345 matches no button and
// comes back as Ok.
TEST_F(MessageTest, AnswersComeBackFromTheBackend) {
  engine_.Open(FormSpec());
  backend_.ScriptAnswers({button::No, 0, 12345});
  EXPECT_EQ(MESSAGE("Sure?", "Confirm", message_icon::Exclamation, button::Yes | button::No),
            button::No);
  EXPECT_EQ(MESSAGE("Sure?", "Confirm", {}, button::Yes | button::No | button::Cancel),
            button::Cancel);  // closed without a button
  EXPECT_EQ(MESSAGE("Done", "Note"), button::Ok);  // an answer that is no button of the box
  const auto boxes = backend_.Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].caption, "Confirm");
  EXPECT_EQ(boxes[0].icon, message_icon::Exclamation);
  EXPECT_EQ(boxes[0].owner, engine_.TopWindow());
}

// MESSAGE runs on a started thread. The test thread answers the box inside WithoutLock, and
// WaitForThreads makes sure `answer` has been written before it is read.
TEST_F(MessageTest, BoxOnAnotherThreadWaitsWithoutTheRuntimeLock) {
  int32_t answer = 0;
  engine_.Start([&](const auto&) { answer = MESSAGE("Question", "Ask", {}, button::Yes | button::No); });
  MessageBoxRequest box;
  engine_.WithoutLock([&] { box = backend_.AnswerNextBox(button::Yes); });
  engine_.WaitForThreads();
  EXPECT_EQ(answer, button::Yes);
  EXPECT_EQ(box.text, "Question");
}

// Static inline members let the captureless lambdas passed as hooks record what they receive.
struct HookLog {
  static inline MessageArguments lastMessage;
  static inline int errorCode = 0;
  static inline std::string errorText;
  static inline int status = -1;
  static inline std::string module;
  static inline int line = 0;
};

class HookTest : public MessageTest {
 protected:
  // Status is reset to -1 so that a termination shows up as a change. The message hook answers
  // every box with 77 and the termination handler keeps the status. The destructor clears all four
  // hooks so later tests see the defaults again.
  HookTest() {
    HookLog::status = -1;
    SetMessageHook([](const MessageArguments& a) {
      HookLog::lastMessage = a;
      return 77;
    });
    SetTerminationHandler([](int status) { HookLog::status = status; });
  }
  ~HookTest() override {
    SetMessageHook(nullptr);
    SetTerminationHandler(nullptr);
    SetRuntimeErrorHook(nullptr);
    SetAssertionHook(nullptr);
  }
};

TEST_F(HookTest, MessageHookReplacesTheBox) {
  EXPECT_EQ(MESSAGE("Text", "Caption", "", button::Ok | button::Cancel, button::Cancel, true), 77);
  EXPECT_EQ(HookLog::lastMessage.caption, "Caption");
  EXPECT_EQ(HookLog::lastMessage.buttons.values, button::Ok | button::Cancel);
  EXPECT_TRUE(HookLog::lastMessage.modal);
  EXPECT_TRUE(backend_.Boxes().empty());
}

TEST_F(HookTest, RuntimeErrorsShowTheirTextAndEndWithStatusTwo) {
  // The error's table text is followed by " : " and the given argument, shown under the caption
  // "Runtime error". The program then ends with status 2 through a ProgramTerminated throw.
  EXPECT_THROW(RaiseRuntimeError(529, "P1$WINDOW"), ProgramTerminated);
  EXPECT_EQ(HookLog::lastMessage.caption, "Runtime error");
  EXPECT_EQ(HookLog::lastMessage.text, "Unable to open WINDOW : P1$WINDOW");
  EXPECT_EQ(HookLog::status, 2);

  // Once a runtime error hook is set, it receives the code and the table text. The message box is
  // skipped, which the cleared lastMessage makes visible.
  SetRuntimeErrorHook([](int code, const std::string& text) {
    HookLog::errorCode = code;
    HookLog::errorText = text;
  });
  HookLog::lastMessage = {};
  EXPECT_THROW(RaiseRuntimeError(409), ProgramTerminated);
  EXPECT_EQ(HookLog::errorCode, 409);
  EXPECT_EQ(HookLog::errorText, "Index out of range");
  EXPECT_TRUE(HookLog::lastMessage.caption.empty());  // the hook replaced the box
}

// Codes just outside the shown entries, 400 and 516, give empty text.
TEST(RuntimeErrorTexts, TableEdges) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {401, "Stack overflow"},
      {403, "Termination caused by signal.  (User break or Floating point)"},
      {501, "Internal error 01"},
      {515, "Internal error 15"},
      {532, "Unable to open MDI window on APPLICATION's thread"},
      {544, "Too Many VBX Hooks"},
      {516, ""},
      {400, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(RuntimeErrorText(c.code), c.text) << c.code;
}

// HALT shows its text under "Halt" and ends with the given status. HaltAfterFatal ends with
// FatalHaltStatus, which is never 0.
TEST_F(HookTest, HaltShowsItsTextAndUsesTheStatus) {
  EXPECT_THROW(HALT(0, "Record Added"), ProgramTerminated);
  EXPECT_EQ(HookLog::lastMessage.caption, "Halt");
  EXPECT_EQ(HookLog::lastMessage.text, "Record Added");
  EXPECT_EQ(HookLog::status, 0);
  EXPECT_THROW(HaltAfterFatal("File Access Error"), ProgramTerminated);
  EXPECT_EQ(HookLog::status, FatalHaltStatus);
  EXPECT_NE(FatalHaltStatus, 0);
}

// A false assertion passes its module and a positive line to the hook, then throws
// ProgramTerminated with AssertionStatus, so `continued` is never set.
TEST_F(HookTest, AssertionNamesModuleAndLineAndNeverReturns) {
  SetAssertionHook([](const std::string& module, int line, const std::string&) {
    HookLog::module = module;
    HookLog::line = line;
  });
  bool continued = false;
  try {
    MIVO_ASSERT("abfile", 1 + 1 == 3, "Key does not exist in this file");
    continued = true;
  } catch (const ProgramTerminated& stop) {
    EXPECT_EQ(stop.status, AssertionStatus);
  }
  EXPECT_FALSE(continued);
  EXPECT_EQ(HookLog::module, "abfile");
  EXPECT_GT(HookLog::line, 0);
}

// Answers every box at once, so a death-test child never waits for a user.
int32_t AnswerOk(const MessageArguments&) { return button::Ok; }

// EXPECT_EXIT runs each block in a child process, and the "threadsafe" style re-runs the test
// binary for it. No termination handler is installed here, so each end reaches the real process
// exit code: FatalHaltStatus, 0, and 2 for a runtime error.
TEST(ProcessExit, StatusSeenByTheShell) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SetMessageHook(&AnswerOk);
        HaltAfterFatal("Fatal");
      },
      ::testing::ExitedWithCode(FatalHaltStatus), "");
  EXPECT_EXIT(
      {
        SetMessageHook(&AnswerOk);
        HALT(0, "Bye");
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        SetMessageHook(&AnswerOk);
        RaiseRuntimeError(537);
      },
      ::testing::ExitedWithCode(2), "");
}

}  // namespace
}  // namespace mivo::testing
