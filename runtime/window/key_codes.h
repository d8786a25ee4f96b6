// Key codes as the runtime hands them to the program (CurrentKeycode, alert slots).
//
// A key code is a key number in its low byte plus modifier bits: Shift 0x100, Ctrl 0x200,
// Alt 0x400 (so Shift+Tab is 265, Ctrl+Enter 525). Key numbers follow the usual PC virtual
// key layout. Mouse buttons are codes of their own below 8, with 0x80 marking the release.
// CurrentKeycode returns the low 11 bits of a code.
#pragma once

#include <cstdint>
#include <string>

namespace mivo {

namespace key {
constexpr int32_t ShiftBit = 0x100;
constexpr int32_t CtrlBit = 0x200;
constexpr int32_t AltBit = 0x400;
constexpr int32_t CodeMask = 0x7FF;       // what CurrentKeycode returns
constexpr int32_t MouseReleaseBit = 0x80;

// Mouse "keys".
constexpr int32_t MouseLeft = 1;
constexpr int32_t MouseRight = 2;
constexpr int32_t MouseCenter = 3;
constexpr int32_t MouseLeft2 = 5;         // left double-click
constexpr int32_t MouseRight2 = 6;
constexpr int32_t MouseCenter2 = 7;
constexpr int32_t MouseLeftUp = MouseLeft | MouseReleaseBit;      // 129
constexpr int32_t MouseRightUp = MouseRight | MouseReleaseBit;    // 130
constexpr int32_t MouseCenterUp = MouseCenter | MouseReleaseBit;  // 131

// Keys.
constexpr int32_t Backspace = 8;
constexpr int32_t Tab = 9;
constexpr int32_t Enter = 13;
constexpr int32_t Pause = 19;
constexpr int32_t Escape = 27;
constexpr int32_t Space = 32;
constexpr int32_t PageUp = 33;
constexpr int32_t PageDown = 34;
constexpr int32_t End = 35;
constexpr int32_t Home = 36;
constexpr int32_t Left = 37;
constexpr int32_t Up = 38;
constexpr int32_t Right = 39;
constexpr int32_t Down = 40;
constexpr int32_t Insert = 45;
constexpr int32_t Delete = 46;
constexpr int32_t Digit0 = 48;            // 48..57 the digits
constexpr int32_t LetterA = 65;           // 65..90 the letters
constexpr int32_t F1 = 112;               // 112..123 F1..F12
constexpr int32_t F12 = 123;
constexpr int32_t Apostrophe = 222;

constexpr int32_t ShiftTab = ShiftBit | Tab;        // 265
constexpr int32_t CtrlEnter = CtrlBit | Enter;      // 525
constexpr int32_t CtrlPageUp = CtrlBit | PageUp;
constexpr int32_t CtrlPageDown = CtrlBit | PageDown;
constexpr int32_t Ditto = CtrlBit | Apostrophe;     // 734, Ctrl+': recall a field's last value

constexpr int32_t Base(int32_t code) { return code & 0xFF; }
constexpr bool HasCtrl(int32_t code) { return (code & CtrlBit) != 0; }
constexpr bool HasShift(int32_t code) { return (code & ShiftBit) != 0; }
constexpr bool IsMouse(int32_t code) {
  const int32_t b = Base(code);
  return (b >= 1 && b <= 7) || (b >= 0x81 && b <= 0x87);
}
}  // namespace key

// Keyboard state bytes carried with an event (which modifiers were down).
namespace key_state {
constexpr uint16_t Shift = 0x01;
constexpr uint16_t Ctrl = 0x02;
constexpr uint16_t Alt = 0x04;
}  // namespace key_state

// A readable name of a key code for traces and messages: "Ctrl+Enter", "F1", "MouseRightUp".
std::string KeyCodeName(int32_t code);

}  // namespace mivo
