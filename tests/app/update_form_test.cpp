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
#include "framework/aberror.h"
#include "framework/toolbar.h"
#include "framework/window_manager.h"
#include "framework/window_resize.h"
#include "resources/resources.h"
#include "runtime/files/statements.h"
#include "runtime/window/description.h"
#include "runtime/window/description_builder.h"
#include "runtime/window/engine.h"
#include "runtime/window/event_codes.h"
#include "runtime/window/headless_backend.h"
#include "runtime/window/message_box.h"
#include "tests/support/temp_folder.h"

namespace mivo::app {
namespace {

using mivo::testing::TempFolder;

// Control numbers of the form's description.
constexpr int32_t kCompany = 4;
constexpr int32_t kRates = 6;
constexpr int32_t kUserId = 8;
constexpr int32_t kOk = 16;
constexpr int32_t kCancel = 17;
constexpr int32_t kHistoryKey = 734;

// Waits (a few seconds at most) until the program has done what `done` looks for.
bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::string Trimmed(const char* text, size_t size) {
  std::string s(text, size);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The "ditto" copy of DAT:Record, kept from one run of the form to the next.
DataRecord g_history;

// The form: as the program's update procedure sets it up.
class UpdateForm : public WindowManager {
 public:
  explicit UpdateForm(uint8_t request) : request_(request) {}

  uint8_t Init() override {
    GlobalErrors.SetProcedureName("Updatedata");
    Request = request_;
    if (const uint8_t result = WindowManager::Init(); result != LevelBenign) return result;
    FirstField = kCompany;
    VCRRequest = &vcrRequest;
    Errors = &GlobalErrors;
    AddItem(toolbar);
    AddUpdateFile(*Access_DATA);
    HistoryKey = kHistoryKey;
    AddHistoryFile(reinterpret_cast<uint8_t*>(&DAT_Record()),
                   reinterpret_cast<uint8_t*>(&g_history), *DATA.recordType);
    for (int field = 1; field <= 6; ++field) AddHistoryField(2 + 2 * field, field);
    AddItem(kCancel, RequestCancelled);
    if (Relate_DATA->Open() != LevelBenign) return LevelNotify;
    filesOpened_ = true;
    Primary = Relate_DATA;
    OKControl = kOk;
    if (adjust) adjust(*this);
    if (PrimeUpdate() != LevelBenign) return LevelNotify;
    OpenWindow();
    Opened = 1;
    resizer.Init(2, 1, 0);
    AddItem(resizer);
    AddItem(toolbarForm);
    SetAlerts();
    return LevelBenign;
  }

  uint8_t Kill() override {
    if (const uint8_t result = WindowManager::Kill(); result != LevelBenign) return result;
    if (filesOpened_) Relate_DATA->Close();
    filesOpened_ = false;
    GlobalErrors.SetProcedureName();
    return LevelBenign;
  }

  void Reset(uint8_t force) override {
    ++resets;
    WindowManager::Reset(force);
  }

  void PrimeFields() override {
    WindowManager::PrimeFields();
    ++primed;
  }

  std::function<void(UpdateForm&)> adjust;  // changes to the defaults, after the base Init
  int32_t vcrRequest = 0;
  int resets = 0;
  std::atomic<int> primed{0};  // records primed: one at the start, one after each batch insert
  ToolbarClass toolbar;
  ToolbarUpdateClass toolbarForm;
  WindowResizeClass resizer;

 private:
  void OpenWindow() {
    auto loaded = LoadStructure("mivo$mivo004", "P1$QuickWindow");
    ASSERT_NE(loaded, nullptr);
    WindowEngine& engine = *WindowEngine::Current();
    engine.Open(BuildWindowSpec(loaded->structure));
    // Each entry shows the DAT field its label names.
    for (const ControlSpec& c : engine.Controls()) {
      if (c.kind != ControlKind::Entry) continue;
      const int field = DATA.FieldNumber(c.label.substr(1));
      ASSERT_GT(field, 0) << c.label;
      engine.Bind(c.number,
                  {[field] {
                     std::string text = FieldToText(DATA.Current().Field(field));
                     while (!text.empty() && text.back() == ' ') text.pop_back();
                     return text;
                   },
                   [field](const std::string& text) {
                     FieldFromText(DATA.Current().Field(field), text);
                   }});
    }
  }

  uint8_t request_;
  bool filesOpened_ = false;
};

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
    const size_t before = backend_.OpenWindows().size();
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
