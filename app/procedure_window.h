// A procedure's window: its compiled description, found by module and structure name,
// opened on the calling thread; and the help key every window of the program answers.
#pragma once

#include <string>
#include <string_view>

#include "runtime/window/display_backend.h"
#include "runtime/window/window_model.h"

namespace mivo::app {

class ProcedureWindow {
 public:
  // "mivo003", "P1$QuickWindow": the description is loaded on first use.
  ProcedureWindow(std::string module, std::string structure);

  // The window as described; a missing description is a run-time error (529, the window
  // cannot be opened), since the program carries its descriptions inside it.
  WindowSpec& Spec();
  // Opens the window on the calling thread.
  WindowHandle Open();
  WindowHandle Handle() const { return handle_; }
  // The number of the control with this label ("?OK"), 0 when there is none.
  int32_t ControlNumber(std::string_view label);

 private:
  std::string module_;
  std::string structure_;
  bool loaded_ = false;
  WindowSpec spec_;
  WindowHandle handle_ = 0;
};

// F1 on the calling thread's top window raises an AlertKey event for the window.
void EnableHelpKey();
// True when the current event is that AlertKey.
bool IsHelpKey();

}  // namespace mivo::app
