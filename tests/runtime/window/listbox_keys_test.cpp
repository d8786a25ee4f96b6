// Navigation keys and vertical scroll requests of lists with immediate notification.
#include <gtest/gtest.h>

#include "runtime/window/event_codes.h"
#include "runtime/window/key_codes.h"
#include "runtime/window/listbox_keys.h"

namespace mivo {
namespace {

constexpr uint32_t kBrowseList = 2051;  // IMM plus both scroll bars

// Up, Down, the page keys and Home or End map to scroll events, and Shift or Ctrl combined with a
// mapped key gives the same event. Alt+Down and keys outside the table give 0, which leaves them
// to the list.
TEST(ImmListKeys, NavigationTable) {
  struct Case {
    int key;
    int event;
  };
  const Case cases[] = {
      {key::Up, event::ScrollUp},
      {key::Down, event::ScrollDown},
      {key::PageUp, event::PageUp},
      {key::CtrlPageUp, event::ScrollTop},
      {key::PageDown, event::PageDown},
      {key::CtrlPageDown, event::ScrollBottom},
      {key::Home, event::ScrollTop},
      {key::End, event::ScrollBottom},
      {key::ShiftBit | key::Down, event::ScrollDown},
      {key::CtrlBit | key::Home, event::ScrollTop},
      // Keys outside the table stay with the list.
      {key::Left, 0},
      {key::Enter, 0},
      {key::Insert, 0},
      {key::LetterA, 0},
      {key::AltBit | key::Down, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ImmListKeyEvent(kBrowseList, c.key), c.event) << KeyCodeName(c.key);
    // With kAttributeImm cleared from the same attributes, every key gives 0.
    EXPECT_EQ(ImmListKeyEvent(kBrowseList & ~kAttributeImm, c.key), 0) << KeyCodeName(c.key);
  }
}

// Each scroll code maps to one event. Only the two thumb codes set the thumb, and they pass the
// given position, 42, through unchanged. Code 8 and -1 give no event.
TEST(ImmListScroll, ScrollCodeTable) {
  struct Case {
    int code;
    int event;
    bool setsThumb;
  };
  const Case cases[] = {
      {kScrollLineUp, event::ScrollUp, false},
      {kScrollLineDown, event::ScrollDown, false},
      {kScrollPageUp, event::PageUp, false},
      {kScrollPageDown, event::PageDown, false},
      {kScrollThumbPosition, event::ScrollDrag, true},
      {kScrollThumbTrack, event::ScrollTrack, true},
      {kScrollTop, event::ScrollTop, false},
      {kScrollBottom, event::ScrollBottom, false},
      {8, 0, false},  // end of scroll: nothing
      {-1, 0, false},
  };
  for (const Case& c : cases) {
    ImmScrollAction action = ImmListScrollAction(kBrowseList, c.code, 42);
    EXPECT_EQ(action.event, c.event) << c.code;
    EXPECT_EQ(action.setThumb, c.setsThumb) << c.code;
    if (c.setsThumb) {
      EXPECT_EQ(action.thumb, 42);
    }
    // Without kAttributeImm, no code produces an event or a thumb.
    ImmScrollAction plain = ImmListScrollAction(kBrowseList & ~kAttributeImm, c.code, 42);
    EXPECT_EQ(plain.event, 0);
    EXPECT_FALSE(plain.setThumb);
  }
}

}  // namespace
}  // namespace mivo
