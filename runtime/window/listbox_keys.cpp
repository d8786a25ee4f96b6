// Key and scroll-bar tables of lists with immediate notification.
#include "runtime/window/listbox_keys.h"

namespace mivo {

uint16_t ImmListKeyEvent(uint32_t listAttributes, int keyCode) {
  if ((listAttributes & kAttributeImm) == 0 || (keyCode & kKeyAlt) != 0) return 0;
  bool ctrl = (keyCode & kKeyCtrl) != 0;
  switch (keyCode & 0xFF) {
    case kKeyUp: return kListEventScrollUp;
    case kKeyDown: return kListEventScrollDown;
    case kKeyPageUp: return ctrl ? kListEventScrollTop : kListEventPageUp;
    case kKeyPageDown: return ctrl ? kListEventScrollBottom : kListEventPageDown;
    case kKeyHome: return kListEventScrollTop;
    case kKeyEnd: return kListEventScrollBottom;
    default: return 0;
  }
}

ImmScrollAction ImmListScrollAction(uint32_t listAttributes, int code, int position) {
  ImmScrollAction action;
  if ((listAttributes & kAttributeImm) == 0) return action;
  switch (code) {
    case kScrollLineUp: action.event = kListEventScrollUp; break;
    case kScrollLineDown: action.event = kListEventScrollDown; break;
    case kScrollPageUp: action.event = kListEventPageUp; break;
    case kScrollPageDown: action.event = kListEventPageDown; break;
    case kScrollThumbPosition:
      action.event = kListEventScrollDrag;
      action.setThumb = true;
      action.thumb = position;
      break;
    case kScrollThumbTrack:
      action.event = kListEventScrollTrack;
      action.setThumb = true;
      action.thumb = position;
      break;
    case kScrollTop: action.event = kListEventScrollTop; break;
    case kScrollBottom: action.event = kListEventScrollBottom; break;
    default: break;
  }
  return action;
}

}  // namespace mivo
