// UpdateData: the form that inserts, changes and deletes one account. Called by a list's
// window (BrowseData) on the list's thread with GlobalRequest set to the request.
#include <cstring>
#include <memory>

#include "app/dictionary.h"
#include "app/field_binding.h"
#include "app/password_display.h"
#include "app/password_generator.h"
#include "app/procedure_window.h"
#include "app/program.h"
#include "framework/toolbar.h"
#include "framework/window_manager.h"
#include "framework/window_resize.h"
#include "runtime/window/engine.h"
#include "runtime/window/key_codes.h"

namespace mivo::app {
namespace {

// Controls of the form, in control-number order.
enum UpdateControl : int32_t {
  kCurrentTab = 1,
  kTab1 = 2,
  kCompanyPrompt = 3,
  kCompany = 4,
  kRatesPrompt = 5,
  kRates = 6,
  kUserIdPrompt = 7,
  kUserId = 8,
  kPasswordPrompt = 9,
  kPassword = 10,
  kRefUrlPrompt = 11,
  kRefUrl = 12,
  kReceivedCheckPrompt = 13,
  kReceivedCheck = 14,
  kImage1 = 15,
  kOK = 16,
  kCancel = 17,
  // Added after the form's own controls.
  kShowPassword = 18,
  kGeneratePassword = 19,
  kPasswordRules = 20,
};

constexpr int32_t kHistoryKey = 734;  // Ctrl+': ditto

// The entries and the fields they edit, in the order the history fields are added.
constexpr struct {
  int32_t control;
  DataField field;
  const char* picture;
} kEntries[] = {
    {kCompany, DAT_COMPANY, "@s20"},   {kRates, DAT_RATES, "@s20"},
    {kUserId, DAT_USERID, "@s20"},     {kPassword, DAT_PASSWORD, "@s20"},
    {kRefUrl, DAT_REFURL, "@s100"},    {kReceivedCheck, DAT_RECEIVEDCHECK, "@s20"},
};

// History::DAT:Record: the record as it was when OK was last pressed, for the life of the
// program; blank before the first completed update.
DataRecord& HistoryRecord() {
  static DataRecord record = [] {
    DataRecord blank;
    std::memset(&blank, ' ', sizeof blank);
    return blank;
  }();
  return record;
}

class UpdateResizer : public WindowResizeClass {
 public:
  void Init(uint8_t appStrategy, uint8_t setWindowMinSize, uint8_t setWindowMaxSize) override {
    WindowResizeClass::Init(appStrategy, setWindowMinSize, setWindowMaxSize);
    AutoTransparent = 1;
    SetParentDefaults();
  }
};

struct UpdateLocals {
  ProcedureWindow QuickWindow{"mivo004", "P1$QuickWindow"};
  std::string ActionMessage;
  ToolbarClass Toolbar;
  ToolbarUpdateClass ToolbarForm;
  UpdateResizer Resizer;
  uint8_t FilesOpened = 0;
  PasswordEntry Password{kPassword, kShowPassword};
  PasswordGeneratorButtons PasswordGenerator{kPassword, kGeneratePassword, kPasswordRules,
                                             sizeof(DataRecord::PASSWORD)};
};

class UpdateWindowManager : public WindowManager {
 public:
  explicit UpdateWindowManager(UpdateLocals& locals) : locals_(locals) {}

  uint8_t Init() override {
    GlobalErrors.SetProcedureName("Updatedata");
    Request = GlobalRequest;
    if (const uint8_t result = WindowManager::Init(); result != 0) return result;
    // The company's entry: its prompt (control 3) takes no focus of its own.
    FirstField = kCompany;
    VCRRequest = &app::VCRRequest;
    Errors = &GlobalErrors;
    AddItem(locals_.Toolbar);
    GlobalRequest = 0;
    GlobalResponse = 0;
    AddUpdateFile(*Access_DATA);
    HistoryKey = kHistoryKey;
    AddHistoryFile(DATA.Record(), reinterpret_cast<uint8_t*>(&HistoryRecord()), *DATA.recordType);
    for (int i = 0; i < 6; ++i) AddHistoryField(kEntries[i].control, i + 1);
    AddItem(kCancel, RequestCancelled);
    // A file that cannot be opened has been reported; the window does not open.
    if (Relate_DATA->Open() != LevelBenign) return LevelNotify;
    locals_.FilesOpened = 1;
    Primary = Relate_DATA;
    OKControl = kOK;
    if (PrimeUpdate() != 0) return LevelNotify;
    locals_.QuickWindow.Open();
    Opened = 1;
    for (const auto& entry : kEntries) BindDataField(entry.control, entry.field, entry.picture);
    locals_.Password.Init();
    locals_.Resizer.Init(2, 1, 0);
    AddItem(locals_.Resizer);
    AddItem(locals_.ToolbarForm);
    SetAlerts();
    return 0;
  }

  void Ask() override {
    if (Request == InsertRecord) {
      locals_.ActionMessage = "Adding a data Record";
    } else if (Request == ChangeRecord) {
      locals_.ActionMessage = "Changing a data Record";
    }
    WindowEngine::Current()->SetTitle(locals_.ActionMessage);
    WindowManager::Ask();
  }

  uint8_t Kill() override {
    if (const uint8_t result = WindowManager::Kill(); result != 0) return result;
    if (locals_.FilesOpened) Relate_DATA->Close();
    GlobalErrors.SetProcedureName();
    return 0;
  }

  void SetAlerts() override {
    WindowManager::SetAlerts();
    EnableHelpKey();
  }

  uint8_t TakeAccepted() override {
    if (locals_.Password.TakeAccepted(CurrentField())) return LevelNotify;
    if (locals_.PasswordGenerator.TakeAccepted(CurrentField())) return LevelNotify;
    return WindowManager::TakeAccepted();
  }

  uint8_t TakeWindowEvent() override {
    if (IsHelpKey()) StartHelp();
    return WindowManager::TakeWindowEvent();
  }

 private:
  UpdateLocals& locals_;
};

}  // namespace

void UpdateData() {
  auto locals = std::make_unique<UpdateLocals>();
  auto ThisWindow = std::make_unique<UpdateWindowManager>(*locals);
  GlobalResponse = ThisWindow->Run();
}

}  // namespace mivo::app
