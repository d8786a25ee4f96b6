// Splash: the credit window. It closes by itself after five seconds, on a click of either
// mouse button and when it loses the focus.
#include <memory>

#include "app/dictionary.h"
#include "app/procedure_window.h"
#include "app/program.h"
#include "framework/toolbar.h"
#include "framework/window_manager.h"
#include "runtime/window/engine.h"
#include "runtime/window/event_codes.h"
#include "runtime/window/key_codes.h"

namespace mivo::app {
namespace {

// Five seconds: Init hands this to SetTimer, and the Timer event that follows makes ClosesSplash
// close the window.
constexpr int32_t kSplashTimer = 500;  // hundredths of a second
// Alert slots of the window and the mouse keys that close it.
constexpr struct {
  int slot;
  int32_t key;
} kClosingClicks[] = {{255, key::MouseLeft}, {254, key::MouseLeft2}, {253, key::MouseRight}};

struct SplashLocals {
  ProcedureWindow window{"mivo002", "P1$SplashWindow"};
  ToolbarClass Toolbar;
};

class SplashWindowManager : public WindowManager {
 public:
  explicit SplashWindowManager(SplashLocals& locals) : locals_(locals) {}

  uint8_t Init() override {
    GlobalErrors.SetProcedureName("Splash");
    Request = GlobalRequest;
    // A nonzero result from the base Init is passed back unchanged, and the window is never
    // opened.
    if (const uint8_t result = WindowManager::Init(); result != 0) return result;
    FirstField = 1;
    VCRRequest = &app::VCRRequest;
    Errors = &GlobalErrors;
    AddItem(locals_.Toolbar);
    GlobalRequest = 0;
    GlobalResponse = 0;
    locals_.window.Open();
    Opened = 1;
    WindowEngine& engine = *WindowEngine::Current();
    engine.SetTimer(kSplashTimer);
    // Each of the three mouse keys is set as an alert, so a click arrives as an AlertKey event for
    // ClosesSplash to test.
    for (const auto& click : kClosingClicks) engine.SetAlert(0, click.slot, click.key);
    SetAlerts();
    return 0;
  }

  uint8_t Kill() override {
    if (const uint8_t result = WindowManager::Kill(); result != 0) return result;
    GlobalErrors.SetProcedureName();
    return 0;
  }

  uint8_t TakeWindowEvent() override {
    const uint8_t result = WindowManager::TakeWindowEvent();
    // The base class handles the event first; the close is only posted afterwards.
    if (ClosesSplash()) PostEvent(event::CloseWindow);
    return result;
  }

 private:
  static bool ClosesSplash() {
    switch (CurrentEvent()) {
      case event::AlertKey: {
        const int32_t key = CurrentKeycode();
        // These keys must match kClosingClicks: a key alerted there but missing here arrives and
        // is ignored.
        return key == key::MouseLeft || key == key::MouseLeft2 || key == key::MouseRight;
      }
      case event::LoseFocus:
      case event::Timer:
        return true;
      default:
        return false;
    }
  }

  SplashLocals& locals_;
};

}  // namespace

void Splash() {
  // The locals are made before the manager and so outlive it, which keeps locals_ valid until the
  // manager is destroyed.
  auto locals = std::make_unique<SplashLocals>();
  auto ThisWindow = std::make_unique<SplashWindowManager>(*locals);
  GlobalResponse = ThisWindow->Run();
}

}  // namespace mivo::app
