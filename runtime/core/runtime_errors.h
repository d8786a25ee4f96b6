// Run-time errors, HALT and assertion reports: the ways the program stops.
//
// A run-time error (401..544) shows its text, " : " and a detail when one is given, in a box
// captioned "Runtime error", then ends the program with exit status 2. HALT shows its text in
// a box captioned "Halt" and ends with the given status; HaltAfterFatal is the halt that follows
// a fatal error message and always ends with a non-zero status (FatalHaltStatus). An assertion
// report names the framework module and line and ends the program with status 2.
//
// Each report can be redirected by a hook (the runtime error hook replaces the box). The box
// itself is shown by the stop-box presenter that the window engine installs; without one the
// caption and text go to the standard error stream. The end of the program goes through the
// termination handler (default: std::exit). None of these
// functions returns normally: when a termination handler returns (as tests make it do), they
// throw ProgramTerminated so the failed operation does not go on.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace mivo {

constexpr int RuntimeErrorStatus = 2;
constexpr int AssertionStatus = 2;
constexpr int FatalHaltStatus = 1;

// The text of a run-time error code: "Stack overflow" for 401, "Internal error 03" for 503;
// empty for a code outside the table.
std::string RuntimeErrorText(int code);

// Well-known codes used by the engine.
namespace runtime_error {
constexpr int ApplicationActive = 526;
constexpr int ApplicationModal = 527;
constexpr int CannotOpenApplication = 528;
constexpr int CannotOpenWindow = 529;
constexpr int NoApplicationForMdi = 530;
constexpr int MdiSystemModal = 531;
constexpr int MdiOnApplicationThread = 532;
constexpr int CannotOpenMdi = 533;
constexpr int WindowAlreadyOpen = 535;
constexpr int WindowNotOpen = 536;
constexpr int AcceptNeedsWindow = 537;
}  // namespace runtime_error

struct ProgramTerminated : std::runtime_error {
  explicit ProgramTerminated(int exitStatus)
      : std::runtime_error("program terminated"), status(exitStatus) {}
  int status;
};

[[noreturn]] void RaiseRuntimeError(int code, std::string_view detail = {});
[[noreturn]] void HALT(int status, std::string_view text = {});
[[noreturn]] void HaltAfterFatal(std::string_view text);
[[noreturn]] void AssertionFailed(std::string_view module, int line, std::string_view message);

// Hooks; nullptr restores the default. Each returns the previous one.
using RuntimeErrorHook = void (*)(int code, const std::string& text);
using AssertionHook = void (*)(const std::string& module, int line, const std::string& message);
using TerminationHandler = void (*)(int status);
// Shows the box of a stop (modal, one OK button); `exclamation` asks for the warning icon.
using StopBoxPresenter = void (*)(const std::string& text, const std::string& caption,
                                  bool exclamation);
RuntimeErrorHook SetRuntimeErrorHook(RuntimeErrorHook hook);
AssertionHook SetAssertionHook(AssertionHook hook);
TerminationHandler SetTerminationHandler(TerminationHandler handler);
StopBoxPresenter SetStopBoxPresenter(StopBoxPresenter presenter);

}  // namespace mivo

// Framework assertion: MIVO_ASSERT("abfile", condition, "message").
#define MIVO_ASSERT(module, condition, message) \
  do {                                          \
    if (!(condition)) ::mivo::AssertionFailed(module, __LINE__, message); \
  } while (0)
