// Navigation of a list with immediate notification (attribute bit 11): the keys and vertical
// scroll-bar requests that such a list turns into events for the program instead of moving
// its own highlight. The window engine and the display backend both ask these functions.
#pragma once

#include <cstdint>

namespace mivo {

// Attribute bit of a list control (and of a window: immediate size events).
constexpr uint32_t kAttributeImm = 0x800;

// The events posted are the engine's (event_codes.h); key codes are the runtime's
// (key_codes.h): the key number in the low byte plus the Shift, Ctrl and Alt bits.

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
int ImmListKeyEvent(uint32_t listAttributes, int keyCode);

struct ImmScrollAction {
  int event = 0;            // 0: nothing posted (the list scrolls itself, or an unknown code)
  bool setThumb = false;    // set the scroll bar's thumb to `thumb` before posting
  int thumb = 0;
};

// What a vertical scroll request with `code` (and the thumb `position` for codes 4 and 5)
// does on a list with the given attribute word.
ImmScrollAction ImmListScrollAction(uint32_t listAttributes, int code, int position);

}  // namespace mivo
