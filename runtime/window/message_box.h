// MESSAGE: the runtime's message box.
//
// "|" in the text starts a new line. The button set is a sum of button values or a text of
// captions separated by "|" (then the n-th caption's button returns n). The box goes to the
// display backend and the calling thread waits, without the runtime lock, for the answer. A
// program-installed message hook is called instead of the box.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/window/display_backend.h"

namespace mivo {

namespace button {
constexpr int32_t Ok = 1;
constexpr int32_t Yes = 2;
constexpr int32_t No = 4;
constexpr int32_t Abort = 8;
constexpr int32_t Retry = 16;
constexpr int32_t Ignore = 32;
constexpr int32_t Cancel = 64;
constexpr int32_t Help = 128;
}  // namespace button

// Stock icon codes as the framework passes them: FF 01 then the system icon number.
namespace message_icon {
inline const std::string Exclamation("\xFF\x01\x03\x7F", 4);   // system icon 32515
inline const std::string Information("\xFF\x01\x04\x7F", 4);   // system icon 32516
}  // namespace message_icon

// A button set: either a sum of button values or captions separated by "|".
struct ButtonSet {
  ButtonSet(int32_t values = button::Ok) : values(values) {}  // NOLINT: implicit on purpose
  ButtonSet(const char* captionList) : captions(captionList), byCaptions(true) {}
  ButtonSet(std::string captionList) : captions(std::move(captionList)), byCaptions(true) {}
  int32_t values = button::Ok;
  std::string captions;
  bool byCaptions = false;
};

struct MessageArguments {
  std::string text;
  std::string caption;
  std::string icon;
  ButtonSet buttons;
  int32_t defaultButton = 0;
  bool modal = false;
};

int32_t MESSAGE(std::string_view text, std::string_view caption = {}, std::string_view icon = {},
                ButtonSet buttons = button::Ok, int32_t defaultButton = 0, bool modal = false);

// Builds what the backend shows (without the request id and owner).
MessageBoxRequest BuildMessageBox(const MessageArguments& arguments, bool newerLook);

// The value MESSAGE returns when a box is closed without pressing a button: Cancel when the
// box has it, the only button of a one-button box, otherwise 0.
int32_t ClosedBoxResult(const MessageBoxRequest& box);

using MessageHook = int32_t (*)(const MessageArguments& arguments);
MessageHook SetMessageHook(MessageHook hook);  // nullptr = the box; returns the previous hook

}  // namespace mivo
