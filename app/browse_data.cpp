// BrowseData: the list of all accounts, one page at a time, in company order, with the
// buttons that insert, change and delete an account through UpdateData. Runs on a thread of
// its own; several may be open at once, each with its own window, queue and view.
#include <memory>
#include <string>

#include "app/dictionary.h"
#include "app/password_display.h"
#include "app/procedure_window.h"
#include "app/program.h"
#include "app/program_settings.h"
#include "app/quick_find.h"
#include "framework/browse_manager.h"
#include "framework/browse_locator.h"
#include "framework/browse_step.h"
#include "framework/query_form.h"
#include "framework/toolbar.h"
#include "framework/window_manager.h"
#include "framework/window_resize.h"
#include "runtime/queue/queue.h"
#include "runtime/views/view.h"
#include "runtime/window/engine.h"

namespace mivo::app {
namespace {

// Controls of the list window, in control-number order.
enum BrowseControl : int32_t {
  kBrowse1 = 1,
  kInsert2 = 2,
  kChange2 = 3,
  kDelete2 = 4,
  kCurrentTab = 5,
  kTab2 = 6,
  kClose = 7,
  kHelp = 8,
  kImage1 = 9,
  // Added after the window's own controls.
  kQuery = 10,
  kQuickFindPrompt = 11,
  kQuickFind = 12,
};

constexpr uint16_t kUpdateProcedure = 1;
constexpr int kPasswordColumn = 4;

// The fields the query form offers, in its rows. The password is left out: a saved query
// would keep it in the settings file in the clear.
constexpr struct {
  const char* name;
  const char* title;
  const char* picture;
} kQueryFields[] = {
    {"DAT:COMPANY", "Company", "@s20"},  {"DAT:RATES", "Rates", "@s20"},
    {"DAT:USERID", "User Id", "@s20"},   {"DAT:REFURL", "Ref Url", "@s100"},
    {"DAT:RECEIVEDCHECK", "Received Check", "@s20"},
};

// Queue:Browse:1: the fields shown, the mark and the row's view position.
struct BrowseQueueRecord {
  char COMPANY[20];
  char RATES[20];
  char USERID[20];
  char PASSWORD[20];
  char RECEIVEDCHECK[20];
  char REFURL[100];
  uint8_t Mark;
  char ViewPosition[1024];
};

class BrowseQueue {
 public:
  BrowseQueue()
      : Rows(&Record, sizeof Record,
             {Text(Record.COMPANY), Text(Record.RATES), Text(Record.USERID),
              Text(Record.PASSWORD), Text(Record.RECEIVEDCHECK), Text(Record.REFURL),
              FieldRef{FieldType::Byte, &Record.Mark, 1}, Text(Record.ViewPosition)}) {}

  template <size_t N>
  static FieldRef Text(char (&field)[N]) {
    return FieldRef{FieldType::String, field, static_cast<uint32_t>(N)};
  }

  BrowseQueueRecord Record{};
  Queue Rows;
};

// The sort orders, in the order they are added (sort orders 1 to 6).
constexpr struct {
  int key;        // key number of DATA
  DataField free; // the key's free element
} kSortOrders[] = {
    {2, DAT_RATES},         {3, DAT_USERID},        {4, DAT_PASSWORD},
    {5, DAT_REFURL},        {6, DAT_RECEIVEDCHECK}, {1, DAT_COMPANY},
};

class BrowseList : public BrowseClass {
 public:
  uint8_t ResetSort(uint8_t force) override {
    switch (WindowEngine::Current()->SelectedTab(kCurrentTab)) {
      case 2: return SetSort(1, force);
      case 3: return SetSort(2, force);
      case 4: return SetSort(3, force);
      case 5: return SetSort(4, force);
      case 6: return SetSort(5, force);
      default: return SetSort(6, force);
    }
  }

};

class BrowseResizer : public WindowResizeClass {
 public:
  void Init(uint8_t appStrategy, uint8_t setWindowMinSize, uint8_t setWindowMaxSize) override {
    WindowResizeClass::Init(appStrategy, setWindowMinSize, setWindowMaxSize);
    AutoTransparent = 1;
    SetParentDefaults();
  }
};

struct BrowseLocals {
  ProcedureWindow QuickWindow{"mivo003", "P1$QuickWindow"};
  BrowseQueue QueueBrowse1;
  views::View BRW1View{views::ViewDeclaration(DATA)};
  BrowseList BRW1;
  StepStringClass BRW1Step[6];
  StepLocatorClass BRW1Locator[6];
  BrowseResizer Resizer;
  ToolbarClass Toolbar;
  QueryFormClass Query;
  uint8_t FilesOpened = 0;
};

class BrowseWindowManager : public WindowManager {
 public:
  explicit BrowseWindowManager(BrowseLocals& locals) : locals_(locals) {}

  uint8_t Init() override {
    GlobalErrors.SetProcedureName("Browsedata");
    Request = GlobalRequest;
    if (const uint8_t result = WindowManager::Init(); result != 0) return result;
    FirstField = kBrowse1;
    VCRRequest = &app::VCRRequest;
    Errors = &GlobalErrors;
    AddItem(locals_.Toolbar);
    GlobalRequest = 0;
    GlobalResponse = 0;
    AddItem(kClose, RequestCancelled);
    // A file that cannot be opened has been reported; the window does not open.
    if (Relate_DATA->Open() != LevelBenign) return LevelNotify;
    locals_.FilesOpened = 1;
    BrowseQueue& queue = locals_.QueueBrowse1;
    BrowseList& browse = locals_.BRW1;
    browse.Init(kBrowse1, BrowseQueue::Text(queue.Record.ViewPosition), locals_.BRW1View,
                queue.Rows, *Relate_DATA, this);
    locals_.QuickWindow.Open();
    Opened = 1;
    for (int i = 0; i < 6; ++i) {
      StepStringClass& step = locals_.BRW1Step[i];
      StepLocatorClass& locator = locals_.BRW1Locator[i];
      step.Init(1, 3);  // upper-case letters, table from the actual values
      browse.AddSortOrder(&step, &DATA.Key(kSortOrders[i].key));
      browse.AddLocator(&locator);
      locator.Init(0, DATA.Current().Field(kSortOrders[i].free), 1, browse);
    }
    browse.AddField(DATA.Current().Field(DAT_COMPANY), BrowseQueue::Text(queue.Record.COMPANY));
    browse.AddField(DATA.Current().Field(DAT_RATES), BrowseQueue::Text(queue.Record.RATES));
    browse.AddField(DATA.Current().Field(DAT_USERID), BrowseQueue::Text(queue.Record.USERID));
    browse.AddField(DATA.Current().Field(DAT_PASSWORD), BrowseQueue::Text(queue.Record.PASSWORD));
    browse.AddField(DATA.Current().Field(DAT_RECEIVEDCHECK), BrowseQueue::Text(queue.Record.RECEIVEDCHECK));
    browse.AddField(DATA.Current().Field(DAT_REFURL), BrowseQueue::Text(queue.Record.REFURL));
    locals_.Resizer.Init(2, 1, 0);
    AddItem(locals_.Resizer);
    browse.AskProcedure = kUpdateProcedure;
    browse.InsertControl = kInsert2;
    browse.ChangeControl = kChange2;
    browse.DeleteControl = kDelete2;
    browse.AddToolbarTarget(locals_.Toolbar);
    browse.ToolbarItem->HelpButton = kHelp;
    QueryFormClass& query = locals_.Query;
    query.Init(&INIMgr, "BrowseData", &GlobalErrors);
    for (const auto& field : kQueryFields) query.AddItem(field.name, field.title, field.picture);
    query.QuickPopup = 1;
    browse.Query = &query;
    browse.QueryControl = kQuery;
    browse.QueryShared = 1;
    SetAlerts();
    query.SetQuickPopup(browse.Popup.get(), kQuery);
    quickFind_.Init();
    return 0;
  }

  uint8_t Kill() override {
    if (const uint8_t result = WindowManager::Kill(); result != 0) return result;
    if (locals_.FilesOpened) Relate_DATA->Close();
    GlobalErrors.SetProcedureName();
    return 0;
  }

  uint8_t Run() override { return WindowManager::Run(); }

  // Each reset (the window coming back to the front among them) shows the password column
  // as the user chose it last.
  void Reset(uint8_t force) override {
    WindowManager::Reset(force);
    ConcealListPasswords(kBrowse1, kPasswordColumn);
  }

  uint8_t Run(uint16_t number, uint8_t request) override {
    WindowManager::Run(number, request);
    GlobalRequest = request;
    UpdateData();
    return GlobalResponse;
  }

  void SetAlerts() override {
    WindowManager::SetAlerts();
    EnableHelpKey();
  }

  uint8_t TakeAccepted() override {
    if (CurrentField() == kHelp) StartHelp();
    return WindowManager::TakeAccepted();
  }

  uint8_t TakeWindowEvent() override {
    if (IsHelpKey()) StartHelp();
    return WindowManager::TakeWindowEvent();
  }

  uint8_t TakeEvent() override {
    if (quickFind_.TakeEvent()) return LevelNotify;
    return WindowManager::TakeEvent();
  }

 private:
  BrowseLocals& locals_;
  QuickFind quickFind_{kQuickFind, locals_.BRW1, *this};
};

}  // namespace

void BrowseData() {
  auto locals = std::make_unique<BrowseLocals>();
  auto ThisWindow = std::make_unique<BrowseWindowManager>(*locals);
  GlobalResponse = ThisWindow->Run();
  ThisWindow.reset();
  locals.reset();
}

}  // namespace mivo::app
