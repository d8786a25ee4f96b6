// Key and scroll-bar tables of lists with immediate notification.
#include "runtime/window/listbox_keys.h"

#include "runtime/window/event_codes.h"
#include "runtime/window/key_codes.h"

namespace mivo {

// Returns 0 for a list without kAttributeImm or for any Alt combination. Base drops the Shift bit,
// and Ctrl changes only PageUp and PageDown: Ctrl+PageDown (546) gives ScrollBottom.
int ImmListKeyEvent(uint32_t listAttributes, int keyCode) {
  if ((listAttributes & kAttributeImm) == 0 || (keyCode & key::AltBit) != 0) return 0;
  bool ctrl = (keyCode & key::CtrlBit) != 0;
  switch (key::Base(keyCode)) {
    case key::Up: return event::ScrollUp;
    case key::Down: return event::ScrollDown;
    case key::PageUp: return ctrl ? event::ScrollTop : event::PageUp;
    case key::PageDown: return ctrl ? event::ScrollBottom : event::PageDown;
    case key::Home: return event::ScrollTop;
    case key::End: return event::ScrollBottom;
    default: return 0;
  }
}

// A list without kAttributeImm, or an unknown code, gets the default action: event 0 and no thumb
// change. Only codes 4 and 5 copy `position` into the thumb.
ImmScrollAction ImmListScrollAction(uint32_t listAttributes, int code, int position) {
  ImmScrollAction action;
  if ((listAttributes & kAttributeImm) == 0) return action;
  switch (code) {
    case kScrollLineUp: action.event = event::ScrollUp; break;
    case kScrollLineDown: action.event = event::ScrollDown; break;
    case kScrollPageUp: action.event = event::PageUp; break;
    case kScrollPageDown: action.event = event::PageDown; break;
    case kScrollThumbPosition:
      action.event = event::ScrollDrag;
      action.setThumb = true;
      action.thumb = position;
      break;
    case kScrollThumbTrack:
      action.event = event::ScrollTrack;
      action.setThumb = true;
      action.thumb = position;
      break;
    case kScrollTop: action.event = event::ScrollTop; break;
    case kScrollBottom: action.event = event::ScrollBottom; break;
    default: break;
  }
  return action;
}

}  // namespace mivo
