// The resize manager: keeps the controls of a resizable window in place as it is sized.
//
// Reset records every control with its designed rectangle, a position strategy (one code per
// axis) and a resize strategy, chosen from the control's kind and the window's AppStrategy.
// On every Sized event of the window each control is placed anew relative to its parent (the
// window, or the sheet or group it lies in), and all moves are handed to the display at once.
//
// Position codes per axis (low byte horizontal, high byte vertical):
//   0 scale with the parent, 1 stay where designed, 2 keep the distance to the parent's far
//   (right or bottom) edge, 3 keep the distance to its near (left or top) edge, 5 whichever
//   edge the control lies nearer to (resolved to 2 or 3 when the window is sized).
// Resize bits: 1 keep the width, 2 keep the height, 4 the width follows the parent's growth
// (the control keeps its margins), 8 likewise for the height; without them a size scales.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/window/window_model.h"

namespace mivo {

namespace resize_position {
constexpr uint8_t Scale = 0;
constexpr uint8_t Fixed = 1;
constexpr uint8_t FarEdge = 2;
constexpr uint8_t NearEdge = 3;
constexpr uint8_t NearestEdge = 5;
}  // namespace resize_position

namespace resize_size {
constexpr uint8_t KeepWidth = 1;
constexpr uint8_t KeepHeight = 2;
constexpr uint8_t FollowWidth = 4;
constexpr uint8_t FollowHeight = 8;
}  // namespace resize_size

// The window property Init sets: the window is managed by a resizer.
constexpr int32_t kResizeManagedProperty = 0x7C6A;

struct ResizeWindowState {
  int32_t XPos = 0;
  int32_t YPos = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  uint8_t Maximized = 0;
  uint8_t Iconized = 0;
};

struct ResizePreviousState {
  int32_t XPos = 0;
  int32_t YPos = 0;
  int32_t Width = 0;
  int32_t Height = 0;
};

// One control as Reset recorded it.
struct ResizeControl {
  int32_t ID = 0;
  uint8_t Kind = 0;
  Rect Pos;                        // the designed rectangle (window coordinates)
  uint16_t PositionalStrategy = 0;
  uint8_t ResizeStrategy = 0;
};

// A control and the control it is placed relative to (0 = the window).
struct ResizeParentEntry {
  int32_t Control = 0;
  int32_t Parent = 0;
};

class WindowResizeClass {
 public:
  WindowResizeClass() = default;
  virtual ~WindowResizeClass();
  WindowResizeClass(const WindowResizeClass&) = delete;
  WindowResizeClass& operator=(const WindowResizeClass&) = delete;

  // Records the calling thread's top window and follows its Sized events.
  virtual void Init(uint8_t appStrategy, uint8_t setWindowMinSize = 0,
                    uint8_t setWindowMaxSize = 0);
  void Kill();
  // Gives a control its own strategies in place of the ones its kind chose.
  void SetStrategy(int32_t control, uint16_t positionStrategy, uint8_t resizeStrategy);
  // The Sized event of the window: every control placed for the window's new size.
  void TakeResize();

  // Virtual methods, in slot order.
  // The control `control` is placed relative to: its group or sheet, 0 for the window.
  virtual int32_t GetParentControl(int32_t control);
  virtual void Reset();
  virtual uint8_t Resize();
  virtual uint8_t Resize(int32_t control);
  // Puts every control back where it was designed and the window back to its designed size.
  virtual void RestoreWindow();
  // Places each control relative to its containing group or sheet.
  virtual void SetParentDefaults();
  // Makes `rect` the control's designed rectangle (after the program moved it).
  virtual void SetPosition(int32_t control, const Rect& rect);

  // Fields, in declaration order.
  uint8_t AppStrategy = 0;
  uint8_t AutoTransparent = 0;
  ResizeWindowState OrigWin;
  std::unique_ptr<std::vector<ResizeControl>> ControlQueue;
  uint8_t DeferMoves = 0;
  ResizePreviousState PreviousWin;
  uint8_t ResizeCalled = 0;
  std::unique_ptr<std::vector<ResizeParentEntry>> ResizeList;

 private:
  ResizeControl* Find(int32_t control);
  // The rectangle of `control` for a window of the given size; parents are placed first.
  Rect Place(const ResizeControl& control, int32_t width, int32_t height,
             std::vector<std::pair<int32_t, Rect>>& placed);
  int32_t ParentOf(int32_t control) const;
  uint8_t PlaceAll(int32_t only);

  bool registered_ = false;
};

// The strategies Reset gives a control of `kind` under `appStrategy`.
void DefaultResizeStrategies(uint8_t appStrategy, ControlKind kind, uint16_t* position,
                             uint8_t* resize);

}  // namespace mivo
