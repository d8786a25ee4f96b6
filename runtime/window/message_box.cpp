// MESSAGE: builds the message box and waits for its answer.
#include "runtime/window/message_box.h"

#include <atomic>
#include <cstdio>

#include "runtime/core/runtime_errors.h"
#include "runtime/window/engine.h"

namespace mivo {
namespace {

std::atomic<MessageHook> g_messageHook{nullptr};

// The boxes of run-time errors, HALT and assertion reports are message boxes. Every program
// that has the window engine links this file (the engine asks it for box results), so the
// presenter is in place before main() runs.
void ShowStopBox(const std::string& text, const std::string& caption, bool exclamation) {
  MESSAGE(text, caption, exclamation ? message_icon::Exclamation : std::string_view{}, button::Ok,
          button::Ok, true);
}
[[maybe_unused]] const bool g_stopBoxInstalled = (SetStopBoxPresenter(&ShowStopBox), true);

struct StandardButton {
  int32_t value;
  const char* caption;
  int32_t systemId;
};
// In the order in which the box places them.
constexpr StandardButton kStandardButtons[] = {
    {button::Ok, "OK", 1},         {button::Yes, "&Yes", 6},       {button::No, "&No", 7},
    {button::Abort, "&Abort", 3},  {button::Retry, "&Retry", 4},   {button::Ignore, "&Ignore", 5},
    {button::Cancel, "Cancel", 2}, {button::Help, "&Help", 9},
};

std::string WithLineBreaks(std::string_view text) {
  std::string result;
  result.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '|') {
      result += "\r\n";
    } else {
      result += c;
    }
  }
  return result;
}

}  // namespace

MessageBoxRequest BuildMessageBox(const MessageArguments& arguments, bool newerLook) {
  MessageBoxRequest box;
  box.caption = arguments.caption;
  box.text = WithLineBreaks(arguments.text);
  box.icon = arguments.icon;
  box.systemModal = arguments.modal;
  box.font.typeface = newerLook ? "MS Sans Serif" : "Helv";
  box.font.weight = newerLook ? 400 : 700;
  if (arguments.buttons.byCaptions) {
    int32_t value = 0;
    std::string_view rest = arguments.buttons.captions;
    while (true) {
      const size_t bar = rest.find('|');
      box.buttons.push_back({std::string(rest.substr(0, bar)), ++value, 100 + value});
      if (bar == std::string_view::npos) break;
      rest.remove_prefix(bar + 1);
    }
  } else {
    for (const auto& standard : kStandardButtons) {
      if (arguments.buttons.values & standard.value) {
        box.buttons.push_back({standard.caption, standard.value, standard.systemId});
      }
    }
    if (box.buttons.empty()) box.buttons.push_back({"OK", button::Ok, 1});
  }
  box.defaultValue = box.buttons.front().value;
  for (const auto& b : box.buttons) {
    if (b.value == arguments.defaultButton) box.defaultValue = b.value;
  }
  return box;
}

int32_t ClosedBoxResult(const MessageBoxRequest& box) {
  for (const auto& b : box.buttons) {
    if (b.systemId == 2 && b.caption == "Cancel") return b.value;
  }
  if (box.buttons.size() == 1) return box.buttons.front().value;
  return 0;
}

int32_t MESSAGE(std::string_view text, std::string_view caption, std::string_view icon,
                ButtonSet buttons, int32_t defaultButton, bool modal) {
  MessageArguments arguments{std::string(text), std::string(caption), std::string(icon),
                             std::move(buttons), defaultButton, modal};
  if (MessageHook hook = g_messageHook.load()) return hook(arguments);
  WindowEngine* engine = WindowEngine::Current();
  const bool newerLook = engine == nullptr || engine->NewerLook();
  MessageBoxRequest box = BuildMessageBox(arguments, newerLook);
  if (engine == nullptr || engine->ThreadNumber() == 0) {
    // No display to ask: report on the standard error stream and take the default.
    std::fprintf(stderr, "%s: %s\n", box.caption.c_str(), box.text.c_str());
    return box.defaultValue;
  }
  return engine->ShowMessageAndWait(std::move(box));
}

MessageHook SetMessageHook(MessageHook hook) { return g_messageHook.exchange(hook); }

}  // namespace mivo
