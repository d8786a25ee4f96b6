// Help: the window that explains the program, opened by the Help buttons and F1. One help
// window is open at a time: asking again replaces it, so that it comes up in front.
#include <atomic>
#include <memory>
#include <string>

#include "app/dictionary.h"
#include "app/procedure_window.h"
#include "app/program.h"
#include "framework/window_manager.h"
#include "runtime/window/engine.h"
#include "runtime/window/event_codes.h"
#include "runtime/window/resource_table.h"

namespace mivo::app {
namespace {

constexpr const char* kHelpTextResource = "HELP.TXT";

// The thread of the help window that is open; 0 = none.
std::atomic<int> g_helpThread{0};

std::string HelpContent() {
  const ResourceEntry* entry = FindResourceEntry("TEXT", kHelpTextResource, kLanguageNeutral);
  if (entry == nullptr) return "The help text is missing from this build of the program.";
  return std::string(reinterpret_cast<const char*>(entry->data), entry->size);
}

class HelpWindowManager : public WindowManager {
 public:
  explicit HelpWindowManager(ProcedureWindow& window) : window_(window) {}

  uint8_t Init() override {
    Request = GlobalRequest;
    if (const uint8_t result = WindowManager::Init(); result != 0) return result;
    VCRRequest = &app::VCRRequest;
    Errors = &GlobalErrors;
    const int32_t closeButton = window_.ControlNumber("?Close");
    AddItem(closeButton, RequestCancelled);
    window_.Open();
    Opened = 1;
    WindowEngine::Current()->SetText(window_.ControlNumber("?HelpText"), HelpContent());
    FirstField = closeButton;
    SetAlerts();
    return 0;
  }

 private:
  ProcedureWindow& window_;
};

}  // namespace

void Help() {
  ProcedureWindow window("mivo006", "P1$HelpWindow");
  HelpWindowManager ThisWindow(window);
  ThisWindow.Run();
  int self = WindowEngine::Current()->ThreadNumber();
  g_helpThread.compare_exchange_strong(self, 0);
}

void StartHelp() {
  if (const int open = g_helpThread.exchange(0); open != 0) {
    PostEvent(event::CloseWindow, 0, open);
  }
  const int thread = START([](const std::vector<std::string>&) { Help(); }, kHelpStackSize);
  int expected = 0;
  g_helpThread.compare_exchange_strong(expected, thread);
}

}  // namespace mivo::app
