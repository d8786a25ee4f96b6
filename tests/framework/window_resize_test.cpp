// The resize manager: the strategy each kind of control gets, and where the controls of a
// real window go when the person sizes it (strategy 2: buttons keep their size by their
// nearest edges, lists and sheets stretch, entries and prompts keep their height, nothing
// gets smaller than designed), all moved in one step.
#include "framework/window_resize.h"
#include "runtime/window/event_codes.h"
#include "tests/framework/window_support.h"

namespace mivo {
namespace {

using testing::MakeControl;

// Each row maps an app strategy and control kind to the position and resize codes
// DefaultResizeStrategies writes. The outputs start at 0xFFFF and 0xFF, so a case that leaves them
// untouched fails. Under strategy 0, a button gets 0 and 0.
TEST(ResizeStrategies, ByKindAndAppStrategy) {
  const struct {
    uint8_t app;
    ControlKind kind;
    uint16_t position;
    uint8_t resize;
  } cases[] = {
      {3, ControlKind::List, 0x0101, 3},    {3, ControlKind::Button, 0x0101, 3},
      {1, ControlKind::Button, 0x0505, 3},  {1, ControlKind::Entry, 0, 2},
      {1, ControlKind::Prompt, 0, 0},       {1, ControlKind::List, 0, 0},
      {2, ControlKind::Button, 0x0505, 3},  {2, ControlKind::Entry, 0x0300, 2},
      {2, ControlKind::Spin, 0x0300, 2},    {2, ControlKind::Prompt, 0x0300, 2},
      {2, ControlKind::List, 0x0303, 0x0C}, {2, ControlKind::Sheet, 0x0303, 0x0C},
      {2, ControlKind::Panel, 0x0303, 0x0C}, {2, ControlKind::Image, 0x0303, 0x0C},
      {2, ControlKind::Group, 0x0303, 0x0C}, {2, ControlKind::String, 0, 0},
      {0, ControlKind::Button, 0, 0},
  };
  for (const auto& c : cases) {
    uint16_t position = 0xFFFF;
    uint8_t resize = 0xFF;
    DefaultResizeStrategies(c.app, c.kind, &position, &resize);
    EXPECT_EQ(position, c.position) << int(c.app) << "/" << int(c.kind);
    EXPECT_EQ(resize, c.resize) << int(c.app) << "/" << int(c.kind);
  }
}

constexpr int32_t kList = 1;
constexpr int32_t kPrompt = 2;
constexpr int32_t kEntry = 3;
constexpr int32_t kOk = 4;
constexpr int32_t kSheet = 5;
constexpr int32_t kTab = 6;
constexpr int32_t kTabEntry = 7;
constexpr int32_t kHelp = 8;

WindowSpec ResizableWindow() {
  WindowSpec spec;
  spec.name = "P1$Window";
  spec.attributes = window_attr::Resizable;
  spec.rect = {0, 0, 200, 100};
  spec.controls.push_back(MakeControl(ControlKind::List, kList, {4, 4, 150, 60}));
  spec.controls.push_back(MakeControl(ControlKind::Prompt, kPrompt, {4, 70, 50, 10}, "&Name:"));
  spec.controls.push_back(MakeControl(ControlKind::Entry, kEntry, {60, 70, 50, 10}));
  spec.controls.push_back(MakeControl(ControlKind::Button, kOk, {150, 80, 40, 14}, "OK"));
  spec.controls.push_back(MakeControl(ControlKind::Sheet, kSheet, {160, 4, 36, 40}));
  spec.controls.push_back(MakeControl(ControlKind::Tab, kTab, {}, "Tab", kSheet));
  spec.controls.push_back(MakeControl(ControlKind::Entry, kTabEntry, {164, 20, 20, 10}, "", kTab));
  spec.controls.push_back(MakeControl(ControlKind::Button, kHelp, {4, 84, 30, 12}, "Help"));
  return spec;
}

class ResizeTest : public testing::WindowTest {
 protected:
  ResizeTest() {
    window_ = engine_.Open(ResizableWindow());
    resizer_.Init(2, 1, 0);
    resizer_.SetParentDefaults();
  }
  ~ResizeTest() override { resizer_.Kill(); }

  // The person sizes the window; the resizer runs on its Sized event.
  void SizeTo(int32_t width, int32_t height) {
    backend_.Resize(window_, width, height);
    while (engine_.AcceptNext(0)) {
      if (engine_.CurrentEvent() == event::Sized) return;
    }
  }
  Rect Placed(int32_t control) { return backend_.Window(window_).placedControls[control]; }

  WindowHandle window_ = 0;
  WindowResizeClass resizer_;
};

void ExpectRect(const Rect& r, int32_t x, int32_t y, int32_t width, int32_t height) {
  EXPECT_EQ(r.x, x);
  EXPECT_EQ(r.y, y);
  EXPECT_EQ(r.width, width);
  EXPECT_EQ(r.height, height);
}

// The window grows from 200x100 to 300x150, a change of +100 and +50. The list and sheet widen and
// heighten by those amounts. OK moves by both, and Help only down by 50. Entry and prompt x and
// width scale by 300/200 (60 becomes 90, 50 becomes 75) while y and height stay. The tab's entry
// scales with the sheet width: 160 + 4*136/36 gives 175, and 20*136/36 gives 75 in integer
// arithmetic.
TEST_F(ResizeTest, ControlsFollowTheirStrategiesInOneStep) {
  EXPECT_EQ(backend_.Window(window_).minWidth, 200);  // never smaller than designed
  EXPECT_EQ(backend_.Window(window_).minHeight, 100);
  EXPECT_EQ(backend_.Window(window_).maxWidth, 0);
  SizeTo(300, 150);
  {
    SCOPED_TRACE("list: stretches, keeps its margins");
    ExpectRect(Placed(kList), 4, 4, 250, 110);
  }
  {
    SCOPED_TRACE("OK near the bottom right: stays there, same size");
    ExpectRect(Placed(kOk), 250, 130, 40, 14);
  }
  {
    SCOPED_TRACE("Help near the bottom left");
    ExpectRect(Placed(kHelp), 4, 134, 30, 12);
  }
  {
    SCOPED_TRACE("entry and prompt: keep their height and distance from the top");
    ExpectRect(Placed(kEntry), 90, 70, 75, 10);
    ExpectRect(Placed(kPrompt), 6, 70, 75, 10);
  }
  {
    SCOPED_TRACE("the sheet stretches; the entry on its tab moves with it");
    ExpectRect(Placed(kSheet), 160, 4, 136, 90);
    ExpectRect(Placed(kTabEntry), 160 + 4 * 136 / 36, 20, 20 * 136 / 36, 10);
  }
  // All controls were placed in a single batch, and the engine's own rect for OK agrees with the
  // display.
  EXPECT_EQ(backend_.Window(window_).placeBatches, 1);
  EXPECT_EQ(engine_.ControlRect(kOk).x, 250);
}

// Growing, then shrinking below the design, takes two batches and puts the controls back at their
// designed rects. Asking for the same small size again adds no third batch.
TEST_F(ResizeTest, SmallerThanDesignedKeepsTheDesign) {
  SizeTo(300, 150);
  SizeTo(100, 50);
  ExpectRect(Placed(kOk), 150, 80, 40, 14);
  ExpectRect(Placed(kList), 4, 4, 150, 60);
  SizeTo(100, 50);  // nothing moves: the display is not asked again
  EXPECT_EQ(backend_.Window(window_).placeBatches, 2);
}

TEST_F(ResizeTest, RestoreWindowPutsEverythingBack) {
  // RestoreWindow returns the controls to their designed rects and the window to its designed
  // width of 200.
  SizeTo(320, 200);
  resizer_.RestoreWindow();
  ExpectRect(engine_.ControlRect(kList), 4, 4, 150, 60);
  EXPECT_EQ(backend_.Window(window_).placement.rect.width, 200);
}

}  // namespace
}  // namespace mivo
