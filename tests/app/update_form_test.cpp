// The update form of DATA driven headless: the form's window comes from the program's
// compiled description, its window manager inserts, changes and deletes records of a real
// DATA file through Access:DATA and Relate:DATA, and a second thread acts as the person at
// the screen (typing, clicking, closing, answering the message boxes).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/dictionary.h"
#include "runtime/core/error_state.h"
#include "runtime/files/statements.h"
#include "resources/resources.h"
#include "runtime/window/event_codes.h"
#include "runtime/window/headless_backend.h"
#include "runtime/window/message_box.h"
#include "tests/app/update_form.h"
#include "tests/support/temp_folder.h"

namespace mivo::app {
namespace {

using mivo::testing::TempFolder;
using namespace mivo::app::form_testing;  // NOLINT: the form under test and its controls

class UpdateFormTest : public ::testing::Test {
 protected:
  UpdateFormTest() : engine_(backend_, WindowEngine::Options{true, true}), main_(engine_) {
    resources::RegisterProgramResources();
    SetDataFolder(folder_.Path());
    GlobalErrors.Init();
    DctInit();
    std::memset(&g_history, ' ', sizeof g_history);
    EXPECT_EQ(Relate_DATA->Open(), LevelBenign);
  }
  ~UpdateFormTest() override {
    Relate_DATA->Close();
    DctKill();
    GlobalErrors.Kill();
    SetDataFolder("");
  }

  void AddRecord(const std::string& company, const std::string& rates) {
    DATA.Current().ClearRecord();
    FieldFromText(DATA.Current().Field(DAT_COMPANY), company);
    FieldFromText(DATA.Current().Field(DAT_RATES), rates);
    ASSERT_EQ(Access_DATA->Insert(), LevelBenign);
  }

  // Makes the record of `company` current, as a browse does before it calls the form.
  void FetchRecord(const std::string& company) {
    DATA.Current().ClearRecord();
    FieldFromText(DATA.Current().Field(DAT_COMPANY), company);
    ASSERT_EQ(Access_DATA->Fetch(DAT_KeyCompany()), LevelBenign);
  }

  // Every record in company order, as "company/rates".
  std::vector<std::string> Records() {
    std::vector<std::string> rows;
    Access_DATA->SetSequence(&DAT_KeyCompany());
    while (Access_DATA->TryNext() == LevelBenign) {
      rows.push_back(Trimmed(DAT_Record().COMPANY, 20) + "/" + Trimmed(DAT_Record().RATES, 20));
    }
    return rows;
  }

  // Runs the form on this thread while `person` acts at the screen on another; the person
  // gets the form's window (0 when none opened before the form returned).
  uint8_t RunForm(UpdateForm& form, const std::function<void(WindowHandle)>& person) {
    // Counted in windows created, not open ones: an earlier form's closed window must not
    // satisfy the wait.
    const size_t before = backend_.WindowsCreated();
    std::thread actor([&] {
      if (!person) return;
      backend_.WaitForWindowsCreated(before + 1);
      person(backend_.OpenWindows().back());
    });
    const uint8_t response = form.Run();
    actor.join();
    return response;
  }

  // Runs a form that must not open its window: the person only answers message boxes.
  uint8_t RunWithoutWindow(UpdateForm& form) {
    const uint8_t response = form.Run();
    EXPECT_TRUE(backend_.OpenWindows().empty());
    return response;
  }

  HeadlessBackend backend_;
  WindowEngine engine_;
  WindowEngine::MainThread main_;
  TempFolder folder_;
};

TEST_F(UpdateFormTest, ChangeClosedWithoutEditsAsksNothingAndIsCancelled) {
  AddRecord("Acme", "3%");
  FetchRecord("Acme");
  UpdateForm form(ChangeRecord);
  const uint8_t response = RunForm(form, [&](WindowHandle w) {
    EXPECT_TRUE(WaitFor([&] { return backend_.Control(w, kCompany).text == "Acme"; }));
    backend_.RequestClose(w);
  });
  EXPECT_EQ(response, RequestCancelled);
  EXPECT_TRUE(backend_.Boxes().empty());
  EXPECT_EQ(Records(), std::vector<std::string>{"Acme/3%"});
}

TEST_F(UpdateFormTest, ChangeSavedWithOkWritesTheRecord) {
  AddRecord("Acme", "3%");
  FetchRecord("Acme");
  UpdateForm form(ChangeRecord);
  const uint8_t response = RunForm(form, [&](WindowHandle w) {
    backend_.Click(w, kRates);
    backend_.Type(w, kRates, "5%");
    backend_.Click(w, kOk);
  });
  EXPECT_EQ(response, RequestCompleted);
  EXPECT_TRUE(backend_.Boxes().empty());
  EXPECT_EQ(Records(), std::vector<std::string>{"Acme/5%"});
  EXPECT_GE(backend_.BusyCursorCount(), 1);  // the wait cursor while the record was written
  EXPECT_FALSE(backend_.BusyCursor());
  EXPECT_EQ(Trimmed(g_history.RATES, 20), "5%");  // the ditto copy of the completed record
}

// Closing a changed form asks "Save Record": Yes saves (the close becomes an OK), No closes
// without saving, Cancel goes back to the first field and the form stays open.
TEST_F(UpdateFormTest, ClosingAChangedFormAsksSaveRecord) {
  const struct {
    int32_t answer;
    uint8_t response;
    const char* stored;
  } cases[] = {
      {button::Yes, RequestCompleted, "Acme/7%"},
      {button::No, RequestCancelled, "Acme/3%"},
      {button::Cancel, RequestCancelled, "Acme/3%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    Relate_DATA->Close();
    std::filesystem::remove(folder_.File("data.WMK"));
    ASSERT_EQ(Relate_DATA->Open(), LevelBenign);
    AddRecord("Acme", "3%");
    FetchRecord("Acme");
    const size_t boxesBefore = backend_.Boxes().size();
    UpdateForm form(ChangeRecord);
    const uint8_t response = RunForm(form, [&](WindowHandle w) {
      backend_.Click(w, kRates);
      backend_.Type(w, kRates, "7%");
      backend_.RequestClose(w);
      const MessageBoxRequest box = backend_.AnswerNextBox(c.answer);
      EXPECT_EQ(box.caption, "Save Record");
      EXPECT_EQ(box.text, "Do you want to save the changes to this record?");
      ASSERT_EQ(box.buttons.size(), 3u);
      EXPECT_EQ(box.defaultValue, button::Cancel);
      if (c.answer == button::Cancel) {
        // Still open: the same close again, answered No this time.
        backend_.RequestClose(w);
        backend_.AnswerNextBox(button::No);
      }
    });
    EXPECT_EQ(response, c.response);
    EXPECT_EQ(backend_.Boxes().size() - boxesBefore, c.answer == button::Cancel ? 2u : 1u);
    EXPECT_EQ(Records(), std::vector<std::string>{c.stored});
  }
}

// Another thread of the program holds the record (its own copy of DATA, as a second browse
// or form would): the save is refused as for another station's hold ("Access Denied"), and
// "try to save again" after the hold is released saves the change.
TEST_F(UpdateFormTest, SaveRefusedWhileAnotherThreadHoldsTheRecordSucceedsWhenTriedAgain) {
  AddRecord("Acme", "3%");
  FetchRecord("Acme");
  std::atomic<int> phase{0};
  int holdError = -1;
  std::thread holder([&] {
    files::FileDescriptor& copy = DATA.Current();
    files::Open(copy, 0x42);
    copy.ClearRecord();
    FieldFromText(copy.Field(DAT_COMPANY), "Acme");
    files::Hold(copy);
    files::Get(copy, DAT_KeyCompany());
    holdError = ERRORCODE();
    phase = 1;
    while (phase < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    files::Release(copy);
    files::Close(copy);
    phase = 3;
  });
  while (phase < 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  UpdateForm form(ChangeRecord);
  std::vector<MessageBoxRequest> boxes;
  const uint8_t response = RunForm(form, [&](WindowHandle w) {
    backend_.Click(w, kRates);
    backend_.Type(w, kRates, "5%");
    backend_.Click(w, kOk);
    boxes.push_back(backend_.AnswerNextBox(button::Ok));
    phase = 2;
    while (phase < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    boxes.push_back(backend_.AnswerNextBox(button::Yes));
  });
  if (phase < 2) phase = 2;
  holder.join();
  EXPECT_EQ(holdError, 0);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text,
            "An error (Access Denied (5)) was experienced when making changes to the data file.");
  EXPECT_EQ(boxes[1].caption, "Record Update Error");
  EXPECT_EQ(backend_.Boxes().size(), 2u);  // the retry needed no other
  EXPECT_EQ(response, RequestCompleted);
  EXPECT_EQ(Records(), std::vector<std::string>{"Acme/5%"});
}

// The same for a delete from a form that is shown (DeleteAction 3): the delete is refused
// while another thread holds the record, the relation manager's own offer to try again is
// declined, and the form's "Record Delete Error" (Yes, No, Cancel) with Yes, once the hold is
// released, deletes the record. No closes the form and leaves the record.
TEST_F(UpdateFormTest, DeleteRefusedWhileAnotherThreadHoldsTheRecordIsTriedAgainFromTheForm) {
  const struct {
    int32_t answer;
    uint8_t response;
    std::vector<std::string> left;
  } cases[] = {
      {button::Yes, RequestCompleted, {"Beta/2%"}},
      {button::No, RequestCancelled, {"Acme/1%", "Beta/2%"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    Relate_DATA->Close();
    std::filesystem::remove(folder_.File("data.WMK"));
    ASSERT_EQ(Relate_DATA->Open(), LevelBenign);
    AddRecord("Acme", "1%");
    AddRecord("Beta", "2%");
    FetchRecord("Acme");
    std::atomic<int> phase{0};
    std::thread holder([&] {
      files::FileDescriptor& copy = DATA.Current();
      files::Open(copy, 0x42);
      copy.ClearRecord();
      FieldFromText(copy.Field(DAT_COMPANY), "Acme");
      files::Hold(copy);
      files::Get(copy, DAT_KeyCompany());
      phase = 1;
      while (phase < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      files::Release(copy);
      files::Close(copy);
      phase = 3;
    });
    while (phase < 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    UpdateForm form(DeleteRecord);
    form.adjust = [](UpdateForm& f) { f.DeleteAction = 3; };  // the form shows the record
    std::vector<MessageBoxRequest> boxes;
    const size_t shownBefore = backend_.Boxes().size();
    const uint8_t response = RunForm(form, [&](WindowHandle w) {
      backend_.Click(w, kOk);
      boxes.push_back(backend_.AnswerNextBox(button::Ok));   // why the delete failed
      boxes.push_back(backend_.AnswerNextBox(button::No));   // the relation manager's retry
      phase = 2;
      while (phase < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      boxes.push_back(backend_.AnswerNextBox(c.answer));     // the form's retry
    });
    if (phase < 2) phase = 2;
    holder.join();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[1].caption, "Record Delete Error");
    EXPECT_EQ(boxes[2].caption, "Record Delete Error");
    EXPECT_EQ(boxes[2].buttons.size(), 3u);  // Yes, No, Cancel
    EXPECT_EQ(boxes[2].defaultValue, button::Cancel);
    EXPECT_EQ(backend_.Boxes().size() - shownBefore, 3u);  // the second try needed no other
    EXPECT_EQ(response, c.response);
    EXPECT_EQ(Records(), c.left);
  }
}

TEST_F(UpdateFormTest, InsertWithOkAddsTheRecordAndCloses) {
  DATA.Current().ClearRecord();
  UpdateForm form(InsertRecord);
  const uint8_t response = RunForm(form, [&](WindowHandle w) {
    backend_.Click(w, kCompany);
    backend_.Type(w, kCompany, "Zeta");
    backend_.Click(w, kRates);
    backend_.Type(w, kRates, "1%");
    backend_.Click(w, kOk);
  });
  EXPECT_EQ(response, RequestCompleted);
  EXPECT_EQ(Records(), std::vector<std::string>{"Zeta/1%"});
}

TEST_F(UpdateFormTest, CancelledInsertAddsNothing) {
  DATA.Current().ClearRecord();
  UpdateForm form(InsertRecord);
  const uint8_t response = RunForm(form, [&](WindowHandle w) { backend_.Click(w, kCancel); });
  EXPECT_EQ(response, RequestCancelled);
  EXPECT_TRUE(Records().empty());
  EXPECT_TRUE(backend_.Boxes().empty());
}

// InsertAction 3: the form stays open with a fresh record after each insert; closing it
// answers RequestCompleted and leaves the last record added in the buffer.
TEST_F(UpdateFormTest, BatchInsertStaysOpenAndLeavesTheLastRecord) {
  DATA.Current().ClearRecord();
  UpdateForm form(InsertRecord);
  form.adjust = [](UpdateForm& f) { f.InsertAction = insert_action::Batch; };
  const uint8_t response = RunForm(form, [&](WindowHandle w) {
    int inserted = 0;
    for (const char* company : {"Beta", "Alpha", "Gamma"}) {
      backend_.Click(w, kCompany);
      backend_.Type(w, kCompany, company);
      backend_.Click(w, kOk);
      // The next record is typed once the form has primed it.
      ++inserted;
      EXPECT_TRUE(WaitFor([&] { return form.primed == inserted + 1; }));
    }
    backend_.RequestClose(w);
  });
  EXPECT_EQ(response, RequestCompleted);
  EXPECT_EQ(Trimmed(DAT_Record().COMPANY, 20), "Gamma");
  EXPECT_EQ(Records(), (std::vector<std::string>{"Alpha/", "Beta/", "Gamma/"}));
  EXPECT_TRUE(backend_.Boxes().empty());
}

// InsertAction 4 asks "Record Added" after each insert: Yes stays for another, No closes.
TEST_F(UpdateFormTest, InsertAskingRecordAddedGoesOnUntilDeclined) {
  DATA.Current().ClearRecord();
  UpdateForm form(InsertRecord);
  form.adjust = [](UpdateForm& f) { f.InsertAction = insert_action::Ask; };
  const uint8_t response = RunForm(form, [&](WindowHandle w) {
    backend_.Click(w, kCompany);
    backend_.Type(w, kCompany, "One");
    backend_.Click(w, kOk);
    EXPECT_EQ(backend_.AnswerNextBox(button::Yes).caption, "Record Added");
    backend_.Click(w, kCompany);
    backend_.Type(w, kCompany, "Two");
    backend_.Click(w, kOk);
    backend_.AnswerNextBox(button::No);
  });
  EXPECT_EQ(response, RequestCompleted);
  EXPECT_EQ(Records(), (std::vector<std::string>{"One/", "Two/"}));
}

// A delete request with the default DeleteAction never opens the form: the relation manager
// asks, deletes, and the answer tells the caller what happened.
TEST_F(UpdateFormTest, DeleteRequestAsksAndNeverOpensTheWindow) {
  const struct {
    int32_t answer;
    uint8_t response;
    std::vector<std::string> left;
  } cases[] = {
      {button::Yes, RequestCompleted, {"Beta/2%"}},
      {button::No, RequestCancelled, {"Acme/1%", "Beta/2%"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    Relate_DATA->Close();
    std::filesystem::remove(folder_.File("data.WMK"));
    ASSERT_EQ(Relate_DATA->Open(), LevelBenign);
    AddRecord("Acme", "1%");
    AddRecord("Beta", "2%");
    FetchRecord("Acme");
    backend_.ScriptAnswers({c.answer});
    UpdateForm form(DeleteRecord);
    EXPECT_EQ(RunWithoutWindow(form), c.response);
    EXPECT_EQ(backend_.Boxes().back().caption, "Confirm Delete");
    EXPECT_EQ(Records(), c.left);
  }
}

TEST_F(UpdateFormTest, DittoKeyCopiesTheLastCompletedValue) {
  std::memcpy(g_history.USERID, "someone             ", 20);
  DATA.Current().ClearRecord();
  UpdateForm form(InsertRecord);
  const uint8_t response = RunForm(form, [&](WindowHandle w) {
    backend_.Click(w, kCompany);
    backend_.Type(w, kCompany, "Acme");
    backend_.Click(w, kUserId);
    backend_.PressKey(w, kHistoryKey);
    backend_.Click(w, kOk);
  });
  EXPECT_EQ(response, RequestCompleted);
  FetchRecord("Acme");
  EXPECT_EQ(Trimmed(DAT_Record().USERID, 20), "someone");
}

}  // namespace
}  // namespace mivo::app
