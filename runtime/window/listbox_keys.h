// Navigation of a list with immediate notification (attribute bit 11): the keys and vertical
// scroll-bar requests that such a list turns into events for the program instead of moving
// its own highlight. The window engine and the display backend both ask these functions.
#pragma once

#include <cstdint>

namespace mivo {

// Attribute bit of a list control (and of a window: immediate size events).
constexpr uint32_t kAttributeImm = 0x800;

// Event codes posted for a list's navigation.
constexpr uint16_t kListEventScrollUp = 0x03;
constexpr uint16_t kListEventScrollDown = 0x04;
constexpr uint16_t kListEventPageUp = 0x05;
constexpr uint16_t kListEventPageDown = 0x06;
constexpr uint16_t kListEventScrollTop = 0x07;
constexpr uint16_t kListEventScrollBottom = 0x08;
constexpr uint16_t kListEventScrollDrag = 0x14;
constexpr uint16_t kListEventScrollTrack = 0x1D;

// Key codes as the runtime carries them: the virtual key in the low byte, plus 0x100 for
// Shift, 0x200 for Ctrl and 0x400 for Alt held down.
constexpr int kKeyShift = 0x100;
constexpr int kKeyCtrl = 0x200;
constexpr int kKeyAlt = 0x400;
constexpr int kKeyPageUp = 0x21;
constexpr int kKeyPageDown = 0x22;
constexpr int kKeyEnd = 0x23;
constexpr int kKeyHome = 0x24;
constexpr int kKeyUp = 0x26;
constexpr int kKeyDown = 0x28;

// Vertical scroll request codes.
enum ScrollCode : int {
  kScrollLineUp = 0,
  kScrollLineDown = 1,
  kScrollPageUp = 2,
  kScrollPageDown = 3,
  kScrollThumbPosition = 4,  // thumb released at a position
  kScrollThumbTrack = 5,     // thumb being dragged
  kScrollTop = 6,
  kScrollBottom = 7,
};

// The event a key posts for a list with the given attribute word; 0 when the list handles
// the key itself (a list without bit 11, or a key outside the navigation table). Alt
// combinations are left to the menus; Shift does not change the navigation keys.
uint16_t ImmListKeyEvent(uint32_t listAttributes, int keyCode);

struct ImmScrollAction {
  uint16_t event = 0;       // 0: nothing posted (the list scrolls itself, or an unknown code)
  bool setThumb = false;    // set the scroll bar's thumb to `thumb` before posting
  int thumb = 0;
};

// What a vertical scroll request with `code` (and the thumb `position` for codes 4 and 5)
// does on a list with the given attribute word.
ImmScrollAction ImmListScrollAction(uint32_t listAttributes, int code, int position);

}  // namespace mivo
