// Main: the application frame. Its menu starts the list of the accounts, the report and the
// credit window, each on a thread of its own; the list starts by itself when the frame opens.
#include <memory>

#include "app/dictionary.h"
#include "app/procedure_window.h"
#include "app/program.h"
#include "app/program_settings.h"
#include "app/report_procedures.h"
#include "framework/toolbar.h"
#include "framework/window_manager.h"
#include "runtime/window/engine.h"
#include "runtime/window/event_codes.h"

namespace mivo::app {
namespace {

// Menu entries of the frame (the engine numbers them -1, -2 ... in menu order).
constexpr int32_t kMenuBrowseData = -2;
constexpr int32_t kMenuPrint = -4;
constexpr int32_t kMenuAbout = -14;
// Added entries.
constexpr int32_t kMenuHidePasswords = -16;
constexpr int32_t kMenuHelpContents = -18;

// Lives as long as Main runs; the window manager reaches the frame window, the toolbar and the
// list's thread number through a reference to it.
struct MainLocals {
  ProcedureWindow AppFrame{"mivo001", "P1$AppFrame"};
  // Zero, or the thread number START returned for the list opened with the frame; it goes back to
  // zero once that thread has been sent CloseWindow.
  int32_t SplashProcedureThread = 0;
  ToolbarClass Toolbar;
};

class MainWindowManager : public WindowManager {
 public:
  explicit MainWindowManager(MainLocals& locals) : locals_(locals) {}

  // The procedure name is set before the base Init so that its errors are reported under Main, and
  // Request is taken from GlobalRequest before that global is cleared below.
  uint8_t Init() override {
    GlobalErrors.SetProcedureName("Main");
    Request = GlobalRequest;
    if (const uint8_t result = WindowManager::Init(); result != 0) return result;
    FirstField = 1;
    VCRRequest = &app::VCRRequest;
    Errors = &GlobalErrors;
    AddItem(locals_.Toolbar);
    // Cleared so the procedures the frame starts see neither the frame's request nor an old
    // response.
    GlobalRequest = 0;
    GlobalResponse = 0;
    locals_.AppFrame.Open();
    Opened = 1;
    // The Hide passwords menu entry starts checked as the settings say.
    WindowEngine::Current()->SetMenuItem(kMenuHidePasswords, true, INIMgr.HidePasswords);
    SetAlerts();
    return 0;
  }

  uint8_t Kill() override {
    if (const uint8_t result = WindowManager::Kill(); result != 0) return result;
    // Reached only when the base Kill succeeded.
    GlobalErrors.SetProcedureName();
    return 0;
  }

  void SetAlerts() override {
    WindowManager::SetAlerts();
    EnableHelpKey();
  }

  uint8_t TakeAccepted() override {
    switch (CurrentField()) {
      case kMenuBrowseData:
        START([](const std::vector<std::string>&) { BrowseData(); }, kBrowseStackSize);
        break;
      case kMenuPrint:
        START([](const std::vector<std::string>&) { PrintDAT_KeyCompany(); }, kPrintStackSize);
        break;
      case kMenuHidePasswords:
        // The atomic flag is flipped here on the frame's thread and read by every browse and form
        // thread; the menu's check mark follows it.
        INIMgr.HidePasswords = !INIMgr.HidePasswords;
        WindowEngine::Current()->SetMenuItem(kMenuHidePasswords, true, INIMgr.HidePasswords);
        break;
      case kMenuHelpContents:
        StartHelp();
        break;
      default:
        break;
    }
    // The About entry is acted on after the base class has taken the accepted event, so the credit
    // window starts only then.
    const uint8_t result = WindowManager::TakeAccepted();
    if (CurrentField() == kMenuAbout) {
      START([](const std::vector<std::string>&) { Splash(); }, kSplashStackSize);
    }
    return result;
  }

  uint8_t TakeWindowEvent() override {
    const uint8_t result = WindowManager::TakeWindowEvent();
    if (CurrentEvent() == event::OpenWindow) {
      // Started with START's own stack size; the number returned is kept for the close below.
      locals_.SplashProcedureThread = START([](const std::vector<std::string>&) { BrowseData(); });
    } else if (locals_.SplashProcedureThread != 0 && CurrentEvent() == event::Accepted) {
      // With a list thread recorded, the next Accepted event sends that thread CloseWindow, once.
      PostEvent(event::CloseWindow, 0, locals_.SplashProcedureThread);
      locals_.SplashProcedureThread = 0;
    }
    // F1 is looked at on every window event, after the base class has taken it.
    if (IsHelpKey()) StartHelp();
    return result;
  }

 private:
  MainLocals& locals_;
};

}  // namespace

void Main() {
  auto locals = std::make_unique<MainLocals>();
  auto ThisWindow = std::make_unique<MainWindowManager>(*locals);
  GlobalResponse = ThisWindow->Run();
  // The manager goes before the locals it holds a reference to.
  ThisWindow.reset();
  locals.reset();
}

}  // namespace mivo::app
