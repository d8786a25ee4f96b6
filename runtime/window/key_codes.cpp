// Readable names of key codes.
#include "runtime/window/key_codes.h"

namespace mivo {
namespace {
// Names a base key number (the low byte of a code) from a fixed table. Anything not in the table
// gives nullptr, so KeyCodeName falls back to its range checks. Release codes such as 129 get
// their own names because the release bit sits inside the low byte.
const char* BaseKeyName(int32_t base) {
  switch (base) {
    case key::MouseLeft: return "MouseLeft";
    case key::MouseRight: return "MouseRight";
    case key::MouseCenter: return "MouseCenter";
    case key::MouseLeft2: return "MouseLeft2";
    case key::MouseRight2: return "MouseRight2";
    case key::MouseCenter2: return "MouseCenter2";
    case key::MouseLeftUp: return "MouseLeftUp";
    case key::MouseRightUp: return "MouseRightUp";
    case key::MouseCenterUp: return "MouseCenterUp";
    case key::Backspace: return "Backspace";
    case key::Tab: return "Tab";
    case key::Enter: return "Enter";
    case key::Pause: return "Pause";
    case key::Escape: return "Escape";
    case key::Space: return "Space";
    case key::PageUp: return "PageUp";
    case key::PageDown: return "PageDown";
    case key::End: return "End";
    case key::Home: return "Home";
    case key::Left: return "Left";
    case key::Up: return "Up";
    case key::Right: return "Right";
    case key::Down: return "Down";
    case key::Insert: return "Insert";
    case key::Delete: return "Delete";
    case key::Apostrophe: return "'";
    default: return nullptr;
  }
}
}  // namespace

// Modifier prefixes always come in the order Ctrl, Alt, Shift, whatever the bit order. For
// example, 0x300 | 13 = 781 gives "Ctrl+Shift+Enter".
std::string KeyCodeName(int32_t code) {
  std::string name;
  if (code & key::CtrlBit) name += "Ctrl+";
  if (code & key::AltBit) name += "Alt+";
  if (code & key::ShiftBit) name += "Shift+";
  const int32_t base = key::Base(code);
  if (const char* known = BaseKeyName(base)) {
    name += known;
  } else if (base >= key::F1 && base <= key::F12) {
    // For example, 112 gives "F1" and 123 gives "F12".
    name += "F" + std::to_string(base - key::F1 + 1);
  } else if ((base >= key::Digit0 && base <= key::Digit0 + 9) ||
             (base >= key::LetterA && base < key::LetterA + 26)) {
    // Digits and letters use their own ASCII codes as key numbers, so 65 prints as "A".
    name += static_cast<char>(base);
  } else {
    // Any other base key is shown by its number, for example "Key186".
    name += "Key" + std::to_string(base);
  }
  return name;
}

}  // namespace mivo
