// Loading and opening a procedure's window; the help key.
#include "app/procedure_window.h"

#include <algorithm>
#include <cctype>

#include "runtime/window/description.h"
#include "runtime/window/description_builder.h"
#include "runtime/window/engine.h"
#include "runtime/window/event_codes.h"
#include "runtime/window/key_codes.h"
#include "runtime/window/runtime_errors.h"

namespace mivo::app {
namespace {

// The window's alert slot the help key takes (the splash uses 253-255, browses their
// list's slots).
constexpr int kHelpAlertSlot = 250;

}  // namespace

ProcedureWindow::ProcedureWindow(std::string module, std::string structure)
    : module_(std::move(module)), structure_(std::move(structure)) {}

// The description is loaded only on the first call, from "mivo$" plus the module name (mivo001
// gives mivo$mivo001); later calls return the cached spec.
WindowSpec& ProcedureWindow::Spec() {
  if (!loaded_) {
    auto loaded = LoadStructure("mivo$" + module_, structure_);
    // A missing description raises CannotOpenWindow with the module and structure names.
    if (!loaded) RaiseRuntimeError(runtime_error::CannotOpenWindow, module_ + " " + structure_);
    spec_ = BuildWindowSpec(loaded->structure);
    loaded_ = true;
  }
  return spec_;
}

WindowHandle ProcedureWindow::Open() {
  WindowSpec& spec = Spec();
  // Each call opens a new window from the same spec and keeps only the latest handle.
  handle_ = WindowEngine::Current()->Open(spec);
  return handle_;
}

// Labels match ignoring case and must have the same length, so "?ok" finds "?OK"; the first match
// wins.
int32_t ProcedureWindow::ControlNumber(std::string_view label) {
  for (const ControlSpec& c : Spec().controls) {
    if (c.label.size() == label.size() &&
        std::equal(c.label.begin(), c.label.end(), label.begin(), [](char a, char b) {
          return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
        })) {
      return c.number;
    }
  }
  return 0;
}

void EnableHelpKey() {
  // Does nothing on a thread without a window engine; control 0 puts the alert on the window
  // itself.
  if (WindowEngine* engine = WindowEngine::Current()) engine->SetAlert(0, kHelpAlertSlot, key::F1);
}

bool IsHelpKey() {
  // Field 0 sets this apart from alerts on controls, such as the quick filter's Escape on its
  // entry.
  return CurrentEvent() == event::AlertKey && CurrentField() == 0 &&
         CurrentKeycode() == key::F1;
}

}  // namespace mivo::app
