// The key table: Qt keys to the runtime's PC-style key numbers.
#include "runtime/display/qt/key_map.h"

#include <QKeyEvent>

#include "runtime/window/key_codes.h"

namespace mivo::qt {

namespace {

// One row of the key table: a Qt key value and the runtime key number it becomes.
struct KeyPair {
  int qt;
  int32_t number;
};

// KeyNumber searches these rows in order. Several Qt keys share one number where a key and its
// shifted symbol both appear, such as Key_Semicolon and Key_Colon.
constexpr KeyPair kKeyTable[] = {
    {Qt::Key_Backspace, key::Backspace}, {Qt::Key_Tab, key::Tab},
    {Qt::Key_Backtab, key::Tab},         {Qt::Key_Return, key::Enter},
    {Qt::Key_Enter, key::Enter},         {Qt::Key_Pause, key::Pause},
    {Qt::Key_Escape, key::Escape},       {Qt::Key_Space, key::Space},
    {Qt::Key_PageUp, key::PageUp},       {Qt::Key_PageDown, key::PageDown},
    {Qt::Key_End, key::End},             {Qt::Key_Home, key::Home},
    {Qt::Key_Left, key::Left},           {Qt::Key_Up, key::Up},
    {Qt::Key_Right, key::Right},         {Qt::Key_Down, key::Down},
    {Qt::Key_Insert, key::Insert},       {Qt::Key_Delete, key::Delete},
    {Qt::Key_Apostrophe, key::Apostrophe}, {Qt::Key_QuoteDbl, key::Apostrophe},
    {Qt::Key_Print, 44},                 {Qt::Key_CapsLock, 20},
    {Qt::Key_NumLock, 144},              {Qt::Key_ScrollLock, 145},
    {Qt::Key_Semicolon, 186},            {Qt::Key_Colon, 186},
    {Qt::Key_Equal, 187},                {Qt::Key_Plus, 187},
    {Qt::Key_Comma, 188},                {Qt::Key_Less, 188},
    {Qt::Key_Minus, 189},                {Qt::Key_Underscore, 189},
    {Qt::Key_Period, 190},               {Qt::Key_Greater, 190},
    {Qt::Key_Slash, 191},                {Qt::Key_Question, 191},
    {Qt::Key_QuoteLeft, 192},            {Qt::Key_AsciiTilde, 192},
    {Qt::Key_BracketLeft, 219},          {Qt::Key_BraceLeft, 219},
    {Qt::Key_Backslash, 220},            {Qt::Key_Bar, 220},
    {Qt::Key_BracketRight, 221},         {Qt::Key_BraceRight, 221},
};

// Shifted digits of a US keyboard, so Shift+1 ("!") is still key 49 with Shift.
constexpr char kShiftedDigits[] = ")!@#$%^&*(";

}  // namespace

int32_t KeyNumber(int qtKey) {
  // Qt's digit, letter and function keys are contiguous, so each range maps by offset: Key_C gives
  // LetterA + 2, and Key_F3 gives F1 + 2.
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return key::Digit0 + (qtKey - Qt::Key_0);
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return key::LetterA + (qtKey - Qt::Key_A);
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return key::F1 + (qtKey - Qt::Key_F1);
  // Qt reports Shift+digit as the symbol's key, whose value is the symbol's character; its index
  // in kShiftedDigits is the digit, so ')' at index 0 gives Digit0.
  for (int digit = 0; digit < 10; ++digit) {
    if (qtKey == kShiftedDigits[digit]) return key::Digit0 + digit;
  }
  for (const KeyPair& pair : kKeyTable) {
    if (pair.qt == qtKey) return pair.number;
  }
  return 0;
}

// The same three modifiers as KeyCode uses, given here as separate state flags instead of code
// bits.
uint16_t KeyState(Qt::KeyboardModifiers modifiers) {
  uint16_t state = 0;
  if (modifiers & Qt::ShiftModifier) state |= key_state::Shift;
  if (modifiers & Qt::ControlModifier) state |= key_state::Ctrl;
  if (modifiers & Qt::AltModifier) state |= key_state::Alt;
  return state;
}

int32_t KeyCode(const QKeyEvent& event) {
  const int32_t number = KeyNumber(event.key());
  // An unknown key returns 0 before any modifier bit is added, so a lone Shift never becomes a
  // bare Shift bit.
  if (number == 0) return 0;
  int32_t code = number;
  const Qt::KeyboardModifiers modifiers = event.modifiers();
  // Backtab is in the table as Tab; Qt sends it for Shift+Tab, and the Shift bit is set even when
  // the modifiers omit it.
  if ((modifiers & Qt::ShiftModifier) || event.key() == Qt::Key_Backtab) code |= key::ShiftBit;
  if (modifiers & Qt::ControlModifier) code |= key::CtrlBit;
  if (modifiers & Qt::AltModifier) code |= key::AltBit;
  return code;
}

int32_t MouseCode(Qt::MouseButton button, bool doubleClick) {
  switch (button) {
    case Qt::LeftButton: return doubleClick ? key::MouseLeft2 : key::MouseLeft;
    case Qt::RightButton: return doubleClick ? key::MouseRight2 : key::MouseRight;
    case Qt::MiddleButton: return doubleClick ? key::MouseCenter2 : key::MouseCenter;
    default: return 0;
  }
}

}  // namespace mivo::qt
