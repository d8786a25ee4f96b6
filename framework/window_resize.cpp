// The resize manager: strategies by control kind, placing controls for a new window size.
#include "framework/window_resize.h"

#include <algorithm>

#include "framework/error_manager.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/window/engine.h"
#include "runtime/window/event_codes.h"

namespace mivo {

namespace {

// Module name that the assertions in this file report.
constexpr const char* kModule = "abresize";

// Control kind codes of the compiled descriptions that the strategy table names.
namespace kind {
constexpr uint8_t Image = 3;
constexpr uint8_t Region = 4;
constexpr uint8_t Entry = 8;
constexpr uint8_t Button = 9;
constexpr uint8_t Prompt = 10;
constexpr uint8_t Line = 11;
constexpr uint8_t Check = 12;
constexpr uint8_t Group = 13;
constexpr uint8_t List = 14;
constexpr uint8_t Combo = 15;
constexpr uint8_t Spin = 16;
constexpr uint8_t Radio = 19;
constexpr uint8_t Menu = 20;
constexpr uint8_t Option = 21;
constexpr uint8_t Drop = 34;
constexpr uint8_t Sheet = 37;
constexpr uint8_t Tab = 38;
constexpr uint8_t Panel = 39;
}  // namespace kind

// Only controls whose kind passes this test are recorded by Reset, and so ever moved: codes 1
// through 127, except the radio, menu and tab kinds.
bool Recorded(uint8_t code) {
  return code >= 1 && code <= 127 && code != kind::Radio && code != kind::Menu &&
         code != kind::Tab;
}

// A coordinate left at DefaultCoordinate counts as 0, so unset designed positions and sizes enter
// the arithmetic as zero.
int32_t Given(int32_t value) { return value == DefaultCoordinate ? 0 : value; }

// One axis: the control's start and length in the parent's old and new extent.
void PlaceAxis(uint8_t code, bool keepSize, bool followSize, int32_t start, int32_t length,
               int32_t parentStart, int32_t parentLength, int32_t newParentStart,
               int32_t newParentLength, int32_t* outStart, int32_t* outLength) {
  // Example: a parent spanning 0..100 grows to 150, so growth is 50; for a control at 10 with
  // length 20, following gives length 70 and scaling gives 20*150/100 = 30.
  const int32_t growth = newParentLength - parentLength;
  // The nearest edge is decided afresh from the designed position on every pass. At 10..30 in
  // 0..100 the near gap of 10 beats the far gap of 70, so the near edge is used; equal gaps go to
  // the far edge.
  if (code == resize_position::NearestEdge) {
    const int32_t toNear = start - parentStart;
    const int32_t toFar = parentStart + parentLength - (start + length);
    code = toNear < toFar ? resize_position::NearEdge : resize_position::FarEdge;
  }
  int32_t size = length;
  if (keepSize) {
    size = length;
  } else if (followSize) {
    size = length + growth;
  } else if (parentLength > 0) {
    size = static_cast<int32_t>(int64_t{length} * newParentLength / parentLength);
  }
  // A size never drops below 1, even when a shrinking parent would make a followed size zero or
  // negative.
  size = std::max(size, 1);
  int32_t position = start;
  switch (code) {
    case resize_position::Fixed:
      position = start;
      break;
    case resize_position::FarEdge:
      // Keeps the gap to the far edge: in the example, 0 + 150 - (100 - 10) = 60.
      position = newParentStart + newParentLength - (parentStart + parentLength - start);
      break;
    case resize_position::NearEdge:
      position = newParentStart + (start - parentStart);
      break;
    // Covers Scale and any unknown code: start 10 becomes 10*150/100 = 15, and a zero-length
    // parent leaves the start as designed.
    default:  // scale
      position = parentLength > 0
                     ? newParentStart + static_cast<int32_t>(int64_t{start - parentStart} *
                                                             newParentLength / parentLength)
                     : start;
      break;
  }
  *outStart = position;
  *outLength = size;
}

}  // namespace

// Both outputs are cleared first, so any appStrategy other than 1, 2 or 3, and any kind not
// listed, scales both position and size on both axes.
void DefaultResizeStrategies(uint8_t appStrategy, ControlKind controlKind, uint16_t* position,
                             uint8_t* resize) {
  const uint8_t code = static_cast<uint8_t>(controlKind);
  *position = 0;
  *resize = 0;
  // Strategy 3 pins every kind: fixed on both axes (code 1 in each byte), with width and height
  // kept.
  if (appStrategy == 3) {
    *position = 0x0101;
    *resize = resize_size::KeepWidth | resize_size::KeepHeight;
    return;
  }
  if (appStrategy != 1 && appStrategy != 2) return;
  switch (code) {
    // Buttons keep their size and stick to whichever edge they lie nearer on each axis (code 5 in
    // each byte).
    case kind::Button:
      *position = 0x0505;
      *resize = resize_size::KeepWidth | resize_size::KeepHeight;
      return;
    // The position scales and the size is kept.
    case kind::Option:
    case kind::Check:
      *resize = resize_size::KeepWidth | resize_size::KeepHeight;
      return;
    // Under strategy 2, vertical code 3 keeps the gap to the top while the horizontal position
    // scales. The height is kept and the width scales.
    case kind::Entry:
    case kind::Combo:
    case kind::Spin:
    case kind::Drop:
      *position = appStrategy == 2 ? 0x0300 : 0;
      *resize = resize_size::KeepHeight;
      return;
    // Under strategy 1, prompts keep the cleared defaults.
    case kind::Prompt:
      if (appStrategy == 2) {
        *position = 0x0300;
        *resize = resize_size::KeepHeight;
      }
      return;
    case kind::List:
    case kind::Sheet:
    case kind::Panel:
    case kind::Image:
    case kind::Line:
    case kind::Group:
    case kind::Region:
      // Under strategy 2 these keep both near gaps and grow by the parent's growth, so their right
      // and bottom margins stay as designed.
      if (appStrategy == 2) {
        *position = 0x0303;
        *resize = resize_size::FollowWidth | resize_size::FollowHeight;
      }
      return;
    default:
      return;
  }
}

// Kill removes the Sized handler, which captures this, so the engine never calls a destroyed
// resizer.
WindowResizeClass::~WindowResizeClass() { Kill(); }

void WindowResizeClass::Init(uint8_t appStrategy, uint8_t setWindowMinSize,
                             uint8_t setWindowMaxSize) {
  // The queues must exist before Reset, which asserts on them, so Init builds them anew each time.
  ControlQueue = std::make_unique<std::vector<ResizeControl>>();
  ResizeList = std::make_unique<std::vector<ResizeParentEntry>>();
  AppStrategy = appStrategy;
  WindowEngine* engine = WindowEngine::Current();
  MIVO_ASSERT(kModule, engine != nullptr, "The resizer needs an open window");
  engine->Register(event::Sized, this, [this] { TakeResize(); });
  registered_ = true;
  Reset();
  // Only strategy 2 fills ResizeList. Otherwise ParentOf finds nothing and every control is placed
  // relative to the whole window.
  if (AppStrategy == 2) SetParentDefaults();
  // The limits come from OrigWin as Reset just measured it, so this must follow Reset. A limit not
  // asked for is passed as 0, and the call is skipped when no limit is asked for.
  const int32_t minWidth = setWindowMinSize ? OrigWin.Width : 0;
  const int32_t minHeight = setWindowMinSize ? OrigWin.Height : 0;
  const int32_t maxWidth = setWindowMaxSize ? OrigWin.Width : 0;
  const int32_t maxHeight = setWindowMaxSize ? OrigWin.Height : 0;
  if (minWidth || minHeight || maxWidth || maxHeight) {
    engine->SetSizeLimits(minWidth, minHeight, maxWidth, maxHeight);
  }
  DeferMoves = 1;
}

// A second call does nothing more. Afterwards the queues are null, so TakeResize, Resize,
// RestoreWindow, Find and SetParentDefaults return early. The flag is cleared even when no engine
// is current.
void WindowResizeClass::Kill() {
  if (registered_) {
    if (WindowEngine* engine = WindowEngine::Current()) engine->Unregister(this);
    registered_ = false;
  }
  ControlQueue.reset();
  ResizeList.reset();
}

void WindowResizeClass::Reset() {
  MIVO_ASSERT(kModule, ControlQueue != nullptr, "Reset before Init");
  WindowEngine* engine = WindowEngine::Current();
  // Without a current window, everything recorded earlier stays as it was.
  if (engine == nullptr) return;
  const WindowPlacementView placement = engine->Placement();
  const WindowSpec* spec = engine->Spec();
  OrigWin.XPos = Given(placement.rect.x);
  OrigWin.YPos = Given(placement.rect.y);
  // The designed size; a window without one spans its controls.
  int32_t width = spec != nullptr ? Given(spec->rect.width) : 0;
  int32_t height = spec != nullptr ? Given(spec->rect.height) : 0;
  // Clearing makes Reset repeatable, but it also drops any strategy or rectangle set by
  // SetStrategy or SetPosition. ResizeList is not rebuilt here.
  ControlQueue->clear();
  for (const ControlSpec& c : engine->Controls()) {
    const uint8_t code = static_cast<uint8_t>(c.kind);
    if (!Recorded(code)) continue;
    ResizeControl row;
    row.ID = c.number;
    row.Kind = code;
    row.Pos = {Given(c.rect.x), Given(c.rect.y), Given(c.rect.width), Given(c.rect.height)};
    DefaultResizeStrategies(AppStrategy, c.kind, &row.PositionalStrategy, &row.ResizeStrategy);
    ControlQueue->push_back(row);
    // The recorded size grows to cover every recorded control: a designed width of 0 with a
    // control at x 200, width 50, gives 250.
    width = std::max(width, row.Pos.x + row.Pos.width);
    height = std::max(height, row.Pos.y + row.Pos.height);
  }
  OrigWin.Width = width;
  OrigWin.Height = height;
  OrigWin.Maximized = placement.maximized ? 1 : 0;
  OrigWin.Iconized = placement.iconized ? 1 : 0;
  PreviousWin = {OrigWin.XPos, OrigWin.YPos, OrigWin.Width, OrigWin.Height};
}

void WindowResizeClass::SetParentDefaults() {
  // Before Init or after Kill there is nothing to fill.
  if (ControlQueue == nullptr || ResizeList == nullptr) return;
  // Cleared first, so repeated calls keep one entry per recorded control, in queue order.
  ResizeList->clear();
  for (const ResizeControl& row : *ControlQueue) {
    ResizeList->push_back({row.ID, GetParentControl(row.ID)});
  }
}

int32_t WindowResizeClass::GetParentControl(int32_t control) {
  WindowEngine* engine = WindowEngine::Current();
  if (engine == nullptr) return 0;
  // specOf returns pointers into this local copy, so they are valid only during this call.
  const std::vector<ControlSpec> controls = engine->Controls();
  auto specOf = [&](int32_t number) -> const ControlSpec* {
    for (const ControlSpec& c : controls) {
      if (c.number == number) return &c;
    }
    return nullptr;
  };
  const ControlSpec* c = specOf(control);
  // An unknown control, or one with no parent, is placed relative to the window (0).
  int32_t parent = c == nullptr ? 0 : c->parent;
  // A tab is no place of its own: its controls lie in its sheet.
  while (parent != 0) {
    const ControlSpec* p = specOf(parent);
    // A parent number with no control behind it also falls back to the window.
    if (p == nullptr) return 0;
    if (p->kind != ControlKind::Tab) return parent;
    parent = p->parent;
  }
  return 0;
}

void WindowResizeClass::SetStrategy(int32_t control, uint16_t positionStrategy,
                                    uint8_t resizeStrategy) {
  // Unknown controls, and any call before Init, are ignored without notice.
  if (ResizeControl* row = Find(control)) {
    row->PositionalStrategy = positionStrategy;
    row->ResizeStrategy = resizeStrategy;
  }
}

void WindowResizeClass::SetPosition(int32_t control, const Rect& rect) {
  // Later passes place the control from this rectangle; OrigWin is not recomputed.
  if (ResizeControl* row = Find(control)) row->Pos = rect;
}

void WindowResizeClass::TakeResize() {
  WindowEngine* engine = WindowEngine::Current();
  if (engine == nullptr || ControlQueue == nullptr) return;
  if (engine->Placement().iconized) return;  // nothing to place while minimised
  // ResizeCalled only records that a Sized event has been handled.
  ResizeCalled = 1;
  Resize();
}

uint8_t WindowResizeClass::Resize() { return PlaceAll(0); }

// Places `control` and its direct children only. Controls further down the chain stay where they
// are.
uint8_t WindowResizeClass::Resize(int32_t control) { return PlaceAll(control); }

void WindowResizeClass::RestoreWindow() {
  WindowEngine* engine = WindowEngine::Current();
  if (engine == nullptr || ControlQueue == nullptr) return;
  std::vector<ControlPlace> places;
  // Controls go back to the rectangles in ControlQueue, which are the designed ones unless
  // SetPosition replaced them.
  for (const ResizeControl& row : *ControlQueue) places.push_back({row.ID, row.Pos});
  engine->PlaceControls(std::move(places));
  // Only width and height are set; the view's other fields keep their default values.
  WindowPlacementView placement;
  placement.rect.width = OrigWin.Width;
  placement.rect.height = OrigWin.Height;
  engine->SetPlacement(placement);
  PreviousWin.Width = OrigWin.Width;
  PreviousWin.Height = OrigWin.Height;
}

ResizeControl* WindowResizeClass::Find(int32_t control) {
  if (ControlQueue == nullptr) return nullptr;
  for (ResizeControl& row : *ControlQueue) {
    // The first match wins.
    if (row.ID == control) return &row;
  }
  return nullptr;
}

int32_t WindowResizeClass::ParentOf(int32_t control) const {
  if (ResizeList == nullptr) return 0;
  for (const ResizeParentEntry& entry : *ResizeList) {
    if (entry.Control == control) return entry.Parent;
  }
  return 0;
}

Rect WindowResizeClass::Place(const ResizeControl& control, int32_t width, int32_t height,
                              std::vector<std::pair<int32_t, Rect>>& placed) {
  // Each control is placed once per pass; `placed` also holds parents that were already placed for
  // an earlier child.
  for (const auto& [id, rect] : placed) {
    if (id == control.ID) return rect;
  }
  // Without a recorded parent, the reference is the window, going from its designed size to the
  // new one, both starting at 0.
  Rect oldParent{0, 0, OrigWin.Width, OrigWin.Height};
  Rect newParent{0, 0, width, height};
  const int32_t parent = ParentOf(control.ID);
  // A control listed as its own parent is treated as lying in the window, which keeps Place from
  // calling itself on the same control.
  if (parent != 0 && parent != control.ID) {
    for (const ResizeControl& row : *ControlQueue) {
      // A parent that Reset did not record is not found here, so the window stays the reference. A
      // found parent is placed first, recursively: a group at x 10 growing from 100 to 150 wide
      // gives its children a 150-wide reference starting at 10.
      if (row.ID == parent) {
        oldParent = row.Pos;
        newParent = Place(row, width, height, placed);
        break;
      }
    }
  }
  Rect result;
  const uint8_t horizontal = static_cast<uint8_t>(control.PositionalStrategy & 0xFF);
  const uint8_t vertical = static_cast<uint8_t>(control.PositionalStrategy >> 8);
  const uint8_t sizing = control.ResizeStrategy;
  PlaceAxis(horizontal, sizing & resize_size::KeepWidth, sizing & resize_size::FollowWidth,
            control.Pos.x, control.Pos.width, oldParent.x, oldParent.width, newParent.x,
            newParent.width, &result.x, &result.width);
  PlaceAxis(vertical, sizing & resize_size::KeepHeight, sizing & resize_size::FollowHeight,
            control.Pos.y, control.Pos.height, oldParent.y, oldParent.height, newParent.y,
            newParent.height, &result.y, &result.height);
  placed.emplace_back(control.ID, result);
  return result;
}

// `only` of 0 places every recorded control.
uint8_t WindowResizeClass::PlaceAll(int32_t only) {
  WindowEngine* engine = WindowEngine::Current();
  if (engine == nullptr || ControlQueue == nullptr) return LevelBenign;
  const Rect size = engine->Placement().rect;
  // The window is never smaller than designed: the controls keep their designed places.
  const int32_t width = std::max(Given(size.width), OrigWin.Width);
  const int32_t height = std::max(Given(size.height), OrigWin.Height);
  // In a shrunken window, a design 300 wide shown at 250 is placed for 300. Scale factors are then
  // 1 and growth is 0, so every control keeps its designed rectangle.
  std::vector<std::pair<int32_t, Rect>> placed;
  std::vector<ControlPlace> places;
  for (const ResizeControl& row : *ControlQueue) {
    // A direct child of `only` is placed relative to the new rectangle of `only`, which the
    // recursion in Place computes.
    if (only != 0 && row.ID != only && ParentOf(row.ID) != only) continue;
    places.push_back({row.ID, Place(row, width, height, placed)});
  }
  // All moves go to the engine in one call.
  engine->PlaceControls(std::move(places));
  PreviousWin.Width = width;
  PreviousWin.Height = height;
  // Every path returns LevelBenign.
  return LevelBenign;
}

}  // namespace mivo
