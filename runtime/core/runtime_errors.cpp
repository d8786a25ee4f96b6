// Run-time errors, HALT and assertion reports.
#include "runtime/core/runtime_errors.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace mivo {
namespace {

// Each hook is read with a single atomic load at the moment of a report, so one installed on
// another thread takes effect for the next report.
std::atomic<RuntimeErrorHook> g_errorHook{nullptr};
std::atomic<AssertionHook> g_assertionHook{nullptr};
std::atomic<TerminationHandler> g_terminationHandler{nullptr};
std::atomic<StopBoxPresenter> g_stopBoxPresenter{nullptr};

struct CodeText {
  int code;
  const char* text;
};
// Searched linearly by RuntimeErrorText; codes 501..515 are not listed because they are formatted
// instead.
constexpr CodeText kTexts[] = {
    {401, "Stack overflow"},
    {402, "Null pointer de-reference"},
    {403, "Termination caused by signal.  (User break or Floating point)"},
    {404, "Arithmetic Overflow"},
    {405, "Variable out of range"},
    {406, "No return value from function"},
    {407, "No matching Case Label"},
    {408, "Long Integer Divide By Zero"},
    {409, "Index out of range"},
    {410, "Pure Virtual Function Called"},
    {520, "Mismatch with QWVBX.DLL detected"},
    {521, "VBX control is too complex"},
    {522, "Event posted to a report control"},
    {523, "Metafile record too large in report"},
    {524, "Unexpected error opening printer device"},
    {525, "Report is already open"},
    {526, "Unable to open APPLICATION (APPLICATION already active)"},
    {527, "Unable to open APPLICATION (system is MODAL)"},
    {528, "Unable to open APPLICATION"},
    {529, "Unable to open WINDOW"},
    {530, "Unable to open MDI window (No APPLICATION active)"},
    {531, "Unable to open MDI window (system is MODAL)"},
    {532, "Unable to open MDI window on APPLICATION's thread"},
    {533, "Unable to open MDI WINDOW"},
    {534, "Too many keystrokes PRESSed"},
    {535, "Window is already open"},
    {536, "Window is not open"},
    {537, "ACCEPT loop requires a window"},
    {538, "PRINT must only be called for reports"},
    {539, "ENDPAGE must only be called for reports"},
    {540, "Unable to process ACCEPT (system is MODAL)"},
    {541, "Unable to create control (system is MODAL)"},
    {542, "Unable to complete operation (system is MODAL)"},
    {543, "Slider controls are only available in 32-bit programs"},
    {544, "Too Many VBX Hooks"},
};

// Every stop box goes through here: the installed presenter when there is one, else one line
// "caption: text" on the standard error stream.
void ShowStopBox(const std::string& text, const std::string& caption, bool exclamation) {
  if (StopBoxPresenter presenter = g_stopBoxPresenter.load()) {
    presenter(text, caption, exclamation);
  } else {
    // No display to show it on: the standard error stream, as a box without a display does.
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  }
}

// The throw keeps the [[noreturn]] promise when an installed handler returns: control leaves the
// failed operation by exception rather than falling back into it.
[[noreturn]] void Terminate(int status) {
  if (TerminationHandler handler = g_terminationHandler.load()) {
    handler(status);
    throw ProgramTerminated(status);
  }
  // Flushes every open C output stream before exiting, so buffered output written before the stop
  // is not lost.
  std::fflush(nullptr);
  std::exit(status);
}

}  // namespace

std::string RuntimeErrorText(int code) {
  // Formats codes 501..515 from their offset: 503 gives "Internal error 03", 515 gives "Internal
  // error 15".
  if (code >= 501 && code <= 515) {
    char text[32];
    std::snprintf(text, sizeof text, "Internal error %02d", code - 500);
    return text;
  }
  for (const auto& entry : kTexts) {
    if (entry.code == code) return entry.text;
  }
  // Any other code outside the table gives an empty text, which RaiseRuntimeError replaces.
  return {};
}

void RaiseRuntimeError(int code, std::string_view detail) {
  // A code with no text still reports: for example 600 shows "Internal error", and 409 with detail
  // "ARR" shows "Index out of range : ARR".
  std::string text = RuntimeErrorText(code);
  if (text.empty()) text = "Internal error";
  if (!detail.empty()) {
    text += " : ";
    text += detail;
  }
  if (RuntimeErrorHook hook = g_errorHook.load()) {
    // The hook replaces only the box; the program is still terminated below.
    hook(code, text);
  } else {
    ShowStopBox(text, "Runtime error", true);
  }
  Terminate(RuntimeErrorStatus);
}

void HALT(int status, std::string_view text) {
  // An empty text shows no box at all; the program just ends with the given status.
  if (!text.empty()) ShowStopBox(std::string(text), "Halt", false);
  Terminate(status);
}

void HaltAfterFatal(std::string_view text) { HALT(FatalHaltStatus, text); }

void AssertionFailed(std::string_view module, int line, std::string_view message) {
  // Copied into strings because the hook takes strings and fprintf needs null-terminated text,
  // which a string_view does not promise.
  const std::string moduleText(module);
  const std::string messageText(message);
  if (AssertionHook hook = g_assertionHook.load()) {
    hook(moduleText, line, messageText);
  } else {
    // Without a hook the report both goes to the standard error stream and is shown in a box.
    std::fprintf(stderr, "Assertion failed in %s, line %d: %s\n", moduleText.c_str(), line,
                 messageText.c_str());
    const std::string text = messageText + "||Assertion failed in " + moduleText + ", line " +
                             std::to_string(line) + ".";
    ShowStopBox(text, "Assertion failure", true);
  }
  Terminate(AssertionStatus);
}

// Each setter swaps the hook atomically and returns the one it replaced, so a caller can put the
// previous one back afterwards.
RuntimeErrorHook SetRuntimeErrorHook(RuntimeErrorHook hook) { return g_errorHook.exchange(hook); }
AssertionHook SetAssertionHook(AssertionHook hook) { return g_assertionHook.exchange(hook); }
TerminationHandler SetTerminationHandler(TerminationHandler handler) {
  return g_terminationHandler.exchange(handler);
}
StopBoxPresenter SetStopBoxPresenter(StopBoxPresenter presenter) {
  return g_stopBoxPresenter.exchange(presenter);
}

}  // namespace mivo
