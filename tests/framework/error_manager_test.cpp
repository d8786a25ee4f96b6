// Error manager: default messages, placeholders, level dispatch, message boxes, procedure
// names, the fatal halt and the programming-error assertions.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/error_manager.h"
#include "runtime/core/error_state.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/window/engine.h"
#include "runtime/window/headless_backend.h"
#include "runtime/window/message_box.h"

namespace mivo {
namespace {

// A status of -1 means no termination was requested since the last reset.
struct Stops {
  static inline int status = -1;
  static inline std::string module;
  static inline std::string message;
};

// An engine on a headless backend, the test's thread as thread 1, and hooks that keep the
// process alive when the program would end.
class ErrorClassTest : public ::testing::Test {
 protected:
  // Stops is reset and both hooks are installed before ClearError and Init. Init loads the 40
  // default messages that the tests below read.
  ErrorClassTest() : engine_(backend_, WindowEngine::Options{true, true}), main_(engine_) {
    Stops::status = -1;
    Stops::module.clear();
    Stops::message.clear();
    SetTerminationHandler([](int status) { Stops::status = status; });
    SetAssertionHook([](const std::string& module, int, const std::string& message) {
      Stops::module = module;
      Stops::message = message;
    });
    ClearError();
    errors_.Init();
  }
  // Kill runs while the hooks are still installed, so any assertion it raises is still caught.
  ~ErrorClassTest() override {
    errors_.Kill();
    SetTerminationHandler(nullptr);
    SetAssertionHook(nullptr);
  }

  // Adds a block of the test's own definitions (kept alive by the fixture).
  void Add(std::vector<ErrorDefinition> definitions) {
    // Each block is its own vector. Moving it when blocks_ grows keeps its heap buffer, so a block
    // already passed to AddErrors keeps its address.
    blocks_.push_back(PackErrorBlock(definitions));
    errors_.AddErrors(blocks_.back());
  }

  // With no box shown, this returns an empty request, so the expectations fail instead of reading
  // past the end.
  MessageBoxRequest LastBox() const {
    const auto boxes = backend_.Boxes();
    return boxes.empty() ? MessageBoxRequest{} : boxes.back();
  }

  static std::vector<int32_t> ButtonValues(const MessageBoxRequest& box) {
    std::vector<int32_t> values;
    for (const auto& b : box.buttons) values.push_back(b.value);
    return values;
  }

  HeadlessBackend backend_;
  WindowEngine engine_;
  WindowEngine::MainThread main_;
  std::vector<std::vector<uint8_t>> blocks_;
  ErrorClass errors_;
};

// The count is 40 as a low-first USHORT. Each entry is an id (USHORT), a level byte, then a
// length-prefixed title: 27,0 / LevelNotify / 11 / "Invalid Key".
TEST(DefaultErrorBlock, PackedLayoutAndStoredOrder) {
  const ErrorBlock block = DefaultErrors();
  ASSERT_GT(block.size(), 20u);
  EXPECT_EQ(block[0], 40);  // count, low byte first
  EXPECT_EQ(block[1], 0);
  EXPECT_EQ(block[2], 27);  // the first entry: id 27, level 5, "Invalid Key"
  EXPECT_EQ(block[3], 0);
  EXPECT_EQ(block[4], LevelNotify);
  EXPECT_EQ(block[5], 11);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&block[6]), 11), "Invalid Key");
}

// Entries keep the block's order. Each listed id must occur exactly once, and its level, title and
// text must match.
TEST_F(ErrorClassTest, DefaultMessagesAsStored) {
  ASSERT_EQ(errors_.Errors->size(), 40u);
  EXPECT_EQ(errors_.Errors->front().Id, 27);
  EXPECT_EQ(errors_.Errors->back().Id, 41);
  const struct {
    uint16_t id;
    uint8_t level;
    const char* title;
    const char* text;
  } cases[] = {
      {msg::ChangesDisplayed, LevelNotify, "Record Was Not Updated",
       "This record was changed by another station. Those changes will now be displayed. "
       "Use the Ditto Button or Ctrl+' to recall your changes."},
      {msg::AutoIncrementFailed, LevelUser, "Auto Increment Error",
       "Attempts to automatically number this record have failed.  Error: %ErrorText. "
       "Try Again?"},
      {msg::OpenFailed, LevelFatal, "File Access Error",
       "File (%File) could not be opened.  Error: %ErrorText."},
      {msg::UseClosedFile, LevelProgram, "File Usage Error",
       "Attempt to use file (%File) before it was opened"},
      {msg::DuplicateKey, LevelNotify, "Duplicate Key Error",
       "Adding this record creates a duplicate entry for the key: %Message"},
      {msg::RetrieveRecord, LevelNotify, "Record Retrieval Error",
       "Error: (%ErrorText) attempting to access a record from the %File file.  "
       "Returning to previous window."},
  };
  for (const auto& c : cases) {
    int matches = 0;
    for (const ErrorEntry& e : *errors_.Errors) {
      if (e.Id != c.id) continue;
      ++matches;
      EXPECT_EQ(e.Fatality, c.level) << c.id;
      EXPECT_EQ(e.Title, c.title) << c.id;
      EXPECT_EQ(e.Message, c.text) << c.id;
    }
    EXPECT_EQ(matches, 1) << c.id;
  }
  // Every id is defined once; 29 is not among them.
  std::vector<int> seen(42, 0);
  // The vector has 42 slots so ids 1 to 41 index directly. at() throws on an id outside that
  // range.
  for (const ErrorEntry& e : *errors_.Errors) ++seen.at(e.Id);
  for (int id = 1; id <= 41; ++id) EXPECT_EQ(seen[id], id == 29 ? 0 : 1) << id;
}

TEST_F(ErrorClassTest, PlaceholdersAreFilledInTheirOrder) {
  // Placeholder names match without regard to case: %file, %FILE and %field are all filled.
  Add({{200, LevelBenign, "T", "[%file] [%FileErrorCode] [%FileError] [%ErrorCode]"},
       {201, LevelBenign, "T", "[%ErrorText] [%Error] [%Message] [%Field] [%Procedure]"},
       {202, LevelBenign, "T", "[%File][%FILE]%field"}});
  errors_.SetProcedureName("BrowseData");
  errors_.SetFile("DATA");
  errors_.SetField("DAT:COMPANY");

  // A driver failure: %ErrorText shows the driver's text and code.
  PostDriverError(errors::FileSystemError, nullptr, "DATA", 112, "Disk is full");
  // The "key text" given here becomes %Message. The later TakeError and Throw calls keep it,
  // because they pass no message.
  errors_.ThrowMessage(200, "key text");
  // For a driver failure %FileErrorCode and %FileError hold the driver's 112 and "Disk is full",
  // while %ErrorCode gives the runtime's 90.
  EXPECT_EQ(errors_.SubsString(), "[DATA] [112] [Disk is full] [90]");
  errors_.TakeError(201);
  EXPECT_EQ(errors_.SubsString(),
            "[Disk is full (112)] [File System Error] [key text] [DAT:COMPANY] [BrowseData]");

  // Any other error: the runtime's text and number.
  PostFileError(errors::RecordNotFound, nullptr, "DATA");
  // A non-driver error leaves SaveFileErrorCode empty, and %ErrorText becomes the runtime text
  // with its number, "Record Not Found (35)".
  errors_.Throw(201);
  EXPECT_EQ(errors_.SaveFileErrorCode, "");
  EXPECT_EQ(errors_.SubsString(),
            "[Record Not Found (35)] [Record Not Found] [key text] [DAT:COMPANY] [BrowseData]");

  // An inserted value is not searched again within its own step (but later steps see it).
  errors_.SetFile("%File %Field");
  errors_.SetField("F");
  errors_.TakeError(202);
  // %File is replaced by "%File %Field" and %Field by "F". So the inserted "%Field" is caught by
  // the later %Field step, but the inserted "%File" stays as text.
  EXPECT_EQ(errors_.SubsString(), "[%File F][%File F]F");
}

TEST_F(ErrorClassTest, TextsAreCut) {
  const std::string longName(300, 'n');
  errors_.SetFile(longName);
  errors_.SetField(longName);
  EXPECT_EQ(errors_.FileName.size(), ErrorClass::kTextWidth);
  EXPECT_EQ(errors_.FieldName.size(), ErrorClass::kTextWidth);

  // 12 * 254 characters after substitution: the result is cut to the 2000-byte buffer.
  Add({{210, LevelBenign, "T", "%File%File%File%File%File%File%File%File%File%File%File%File"}});
  errors_.TakeError(210);
  const std::string text = errors_.SubsString();
  // The result stops at one byte less than kSubstitutionSize, even though 12 copies of the file
  // name would be longer.
  EXPECT_EQ(text.size(), ErrorClass::kSubstitutionSize - 1);
  EXPECT_EQ(text, std::string(ErrorClass::kSubstitutionSize - 1, 'n'));
}

// A later definition for an existing id takes over. Its %previous expands to the older
// definition's text, and is empty for id 300, which had no earlier definition.
TEST_F(ErrorClassTest, NewerDefinitionWinsAndPreviousNamesTheOlder) {
  Add({{msg::ChangedByOtherStation, LevelNotify, "Changed", "Sorry. %previous Try again."},
       {300, LevelNotify, "Alone", "<%Previous>"}});
  // One scripted answer for each of the two boxes that follow.
  backend_.ScriptAnswers({button::Ok, button::Ok});
  EXPECT_EQ(errors_.Throw(msg::ChangedByOtherStation), LevelNotify);
  EXPECT_EQ(LastBox().caption, "Changed");
  EXPECT_EQ(LastBox().text, "Sorry. This record was changed by another station. Try again.");
  EXPECT_EQ(errors_.Current().Title, "Changed");  // the newer row stays current

  EXPECT_EQ(errors_.Throw(300), LevelNotify);
  EXPECT_EQ(LastBox().text, "<>");
}

struct DispatchCase {
  uint8_t level;
  // A null icon means the level shows no box at all.
  std::vector<int32_t> answers;  // scripted for the boxes (0 = closed without a button)
  uint8_t result;
  bool halts;
  std::vector<int32_t> buttons;
  const std::string* icon;
};

// Benign shows nothing. User and Cancel ask Yes/No: Yes gives Benign, while No or closing the box
// gives Cancel. Notify always returns Notify. Program, Fatal and the unknown level 9 show the text
// with the halt sentence, then a "Halt" box carrying the title, and end the program.
TEST_F(ErrorClassTest, EachLevelIsShownAndAnsweredItsWay) {
  const DispatchCase cases[] = {
      {LevelBenign, {}, LevelBenign, false, {}, nullptr},
      {LevelUser, {button::Yes}, LevelBenign, false, {button::Yes, button::No},
       &message_icon::Exclamation},
      {LevelUser, {button::No}, LevelCancel, false, {button::Yes, button::No},
       &message_icon::Exclamation},
      {LevelUser, {0}, LevelCancel, false, {button::Yes, button::No}, &message_icon::Exclamation},
      {LevelCancel, {button::Yes}, LevelBenign, false, {button::Yes, button::No},
       &message_icon::Exclamation},
      {LevelNotify, {button::Ok}, LevelNotify, false, {button::Ok}, &message_icon::Information},
      {LevelNotify, {0}, LevelNotify, false, {button::Ok}, &message_icon::Information},
      {LevelProgram, {button::Ok, button::Ok}, 0, true, {button::Ok}, &message_icon::Information},
      {LevelFatal, {button::Ok, button::Ok}, 0, true, {button::Ok}, &message_icon::Information},
      {9, {button::Ok, button::Ok}, 0, true, {button::Ok}, &message_icon::Information},
  };
  // A new id for each case keeps one case's definition from taking over another's.
  uint16_t id = 400;
  for (const DispatchCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << int(c.level) << " case id " << id);
    Add({{id, c.level, "Title", "Text of %Message."}});
    const size_t before = backend_.Boxes().size();
    backend_.ScriptAnswers(c.answers);
    Stops::status = -1;
    if (c.halts) {
      // Halting is seen as ProgramTerminated, while the handler records FatalHaltStatus.
      EXPECT_THROW(errors_.ThrowMessage(id, "it"), ProgramTerminated);
      EXPECT_EQ(Stops::status, FatalHaltStatus);
      const auto boxes = backend_.Boxes();
      ASSERT_EQ(boxes.size(), before + 2);
      EXPECT_EQ(boxes[before].text, "Text of it.  Press OK to end this application");
      EXPECT_EQ(boxes[before].caption, "Title");
      EXPECT_EQ(boxes[before + 1].caption, "Halt");
      EXPECT_EQ(boxes[before + 1].text, "Title");
    } else {
      EXPECT_EQ(errors_.ThrowMessage(id, "it"), c.result);
      EXPECT_EQ(Stops::status, -1);
      ASSERT_EQ(backend_.Boxes().size(), before + (c.icon ? 1 : 0));
    }
    if (c.icon != nullptr) {
      const MessageBoxRequest box = backend_.Boxes()[before];
      EXPECT_EQ(box.icon, *c.icon);
      EXPECT_EQ(ButtonValues(box), c.buttons);
      // The default button is the first one offered in each case.
      EXPECT_EQ(box.defaultValue, c.buttons.front());
      if (!c.halts) {
        EXPECT_EQ(box.text, "Text of it.");
      }
    }
    ++id;
  }
}

TEST_F(ErrorClassTest, DerivedClassesReplaceTheTakeOperations) {
  struct Quiet : ErrorClass {
    // Level 8 is none of the known levels, so Throw returns whatever TakeOther gives.
    uint8_t TakeOther() override { return 77; }
    // Replacing TakeNotify suppresses the Notify box, so the backend records no boxes at all.
    void TakeNotify() override { ++notified; }
    int notified = 0;
  } quiet;
  quiet.Init();
  blocks_.push_back(PackErrorBlock(std::vector<ErrorDefinition>{{500, 8, "Odd", "Odd level"}}));
  quiet.AddErrors(blocks_.back());
  EXPECT_EQ(quiet.Throw(500), 77);
  EXPECT_EQ(quiet.Throw(msg::NoRecords), LevelNotify);
  EXPECT_EQ(quiet.notified, 1);
  EXPECT_TRUE(backend_.Boxes().empty());
  quiet.Kill();
}

TEST_F(ErrorClassTest, MessageShowsTheButtonsAskedForWithoutSavingState) {
  errors_.SetFile("DATA");
  PostFileError(errors::FileNotFound, nullptr, "DATA");
  // SetErrors saves the current error, File Not Found. The AccessDenied posted next is not saved,
  // and Message still reports code 2.
  errors_.SetErrors();
  PostFileError(errors::AccessDenied, nullptr, "DATA");  // not saved: Message keeps the old one
  backend_.ScriptAnswers({button::No});
  const int32_t answer = errors_.Message(msg::PutFailed,
                                         button::Yes | button::No | button::Cancel, button::Cancel);
  EXPECT_EQ(answer, button::No);
  const MessageBoxRequest box = LastBox();
  EXPECT_EQ(box.caption, "Record was not updated");
  EXPECT_EQ(box.text,
            "An error (File Not Found (2)) was experienced when making changes to the DATA file.");
  EXPECT_EQ(box.icon, message_icon::Exclamation);
  EXPECT_EQ(ButtonValues(box), (std::vector<int32_t>{button::Yes, button::No, button::Cancel}));
  EXPECT_EQ(box.defaultValue, button::Cancel);

  // A level-3 message through Message is only shown: no halt.
  backend_.ScriptAnswers({button::Ok});
  // Message only shows the box and returns the answer, even for a Fatal-level id, so the status
  // stays -1.
  EXPECT_EQ(errors_.Message(msg::OpenFailed, button::Ok, button::Ok), button::Ok);
  EXPECT_EQ(Stops::status, -1);
}

// Each thread has its own stack of names. SetProcedureName with no argument drops the top one, so
// only "Main" is left after the thread pops both of its names.
TEST_F(ErrorClassTest, ProcedureNamesStackPerThread) {
  EXPECT_EQ(errors_.GetProcedureName(), "");
  errors_.SetProcedureName("Main");
  std::string inThread, afterPop;
  engine_.Start([&](const auto&) {
    EXPECT_EQ(errors_.GetProcedureName(), "");  // another thread's names are not its own
    errors_.SetProcedureName("BrowseData");
    errors_.SetProcedureName("UpdateData");
    inThread = errors_.GetProcedureName();
    errors_.SetProcedureName();
    afterPop = errors_.GetProcedureName();
    errors_.SetProcedureName();
  });
  engine_.WaitForThreads();
  EXPECT_EQ(inThread, "UpdateData");
  EXPECT_EQ(afterPop, "BrowseData");
  EXPECT_EQ(errors_.GetProcedureName(), "Main");
  EXPECT_EQ(errors_.ProcNames->size(), 1u);
  errors_.SetProcedureName();
  EXPECT_EQ(errors_.GetProcedureName(), "");
  // Popping an empty stack is a no-op.
  errors_.SetProcedureName();  // nothing left to drop
  EXPECT_TRUE(errors_.ProcNames->empty());
}

// Every case must assert from "aberror" with its exact message and AssertionStatus.
TEST_F(ErrorClassTest, ProgrammingErrorsAreAssertions) {
  const struct {
    const char* what;
    std::function<void(ErrorClass&)> call;
    bool initialised;
    const char* message;
  } cases[] = {
      {"unknown id", [](ErrorClass& e) { e.Throw(999); }, true, "Identifier not found."},
      {"throw before Init", [](ErrorClass& e) { e.TakeError(1); }, false,
       "ErrorClass not correctly initialized"},
      {"block before Init", [](ErrorClass& e) { e.AddErrors(DefaultErrors()); }, false,
       "ErrorClass incorrectly initialized."},
      {"names before Init", [](ErrorClass& e) { e.GetProcedureName(); }, false,
       "ErrorClass incorrectly initialized."},
      {"truncated block",
       [](ErrorClass& e) {
         // Count 2. The first entry has id 1, level 5, title "T" and text "x". The second entry
         // stops after its id bytes 2,0, inside the entry.
         static const uint8_t cut[] = {2, 0, 1, 0, 5, 1, 'T', 1, 'x', 2, 0};
         e.AddErrors(cut);
       },
       true, "Error block ends inside an entry."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ErrorClass e;
    if (c.initialised) e.Init();
    Stops::module.clear();
    EXPECT_THROW(c.call(e), ProgramTerminated);
    EXPECT_EQ(Stops::module, "aberror");
    EXPECT_EQ(Stops::message, c.message);
    EXPECT_EQ(Stops::status, AssertionStatus);
  }
  ErrorClass e;
  e.Kill();  // Kill without Init, and twice, does nothing
  e.Kill();
}

// A message hook that answers OK to every box, so the fatal path runs without a person.
int32_t AnswerOk(const MessageArguments&) { return button::Ok; }

// The threadsafe style runs the block in a fresh child process. No termination handler is
// installed there, and the child must exit with FatalHaltStatus.
TEST(ErrorClassProcess, FatalMessageEndsTheProcessWithAFailureStatus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SetMessageHook(&AnswerOk);
        ErrorClass errors;
        errors.Init();
        errors.SetFile("DATA");
        errors.Throw(msg::OpenFailed);
      },
      ::testing::ExitedWithCode(FatalHaltStatus), "");
}

}  // namespace
}  // namespace mivo
