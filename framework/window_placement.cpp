// The top window's placement through the window engine.
#include "framework/window_placement.h"

#include "runtime/window/engine.h"

namespace mivo {

namespace {

// With no engine, a default placement is returned, so every getter reports false or 0.
WindowPlacementView Current() {
  WindowEngine* engine = WindowEngine::Current();
  return engine == nullptr ? WindowPlacementView{} : engine->Placement();
}

// DefaultCoordinate is reported as 0.
int32_t Known(int32_t value) { return value == DefaultCoordinate ? 0 : value; }

void Set(const WindowPlacementView& placement) {
  // Without an engine, setting does nothing.
  if (WindowEngine* engine = WindowEngine::Current()) engine->SetPlacement(placement);
}

}  // namespace

bool TopWindowPlacement::IsMinimized() const { return Current().iconized; }
bool TopWindowPlacement::IsMaximized() const { return Current().maximized; }
bool TopWindowPlacement::IsResizable() const {
  WindowEngine* engine = WindowEngine::Current();
  return engine != nullptr && engine->IsResizable();
}
int32_t TopWindowPlacement::X() const { return Known(Current().rect.x); }
int32_t TopWindowPlacement::Y() const { return Known(Current().rect.y); }
int32_t TopWindowPlacement::Width() const { return Known(Current().rect.width); }
int32_t TopWindowPlacement::Height() const { return Known(Current().rect.height); }

void TopWindowPlacement::SetPosition(int32_t x, int32_t y) {
  WindowPlacementView placement = Current();
  // Width and height are passed as DefaultCoordinate, the same value the getters report as 0.
  placement.rect = Rect{x, y, DefaultCoordinate, DefaultCoordinate};
  Set(placement);
}

void TopWindowPlacement::SetSize(int32_t width, int32_t height) {
  WindowPlacementView placement = Current();
  placement.rect = Rect{DefaultCoordinate, DefaultCoordinate, width, height};
  Set(placement);
}

void TopWindowPlacement::SetMaximized(bool maximized) {
  WindowPlacementView placement = Current();
  // The rect is cleared and the minimized flag dropped, so maximizing or restoring also
  // un-minimizes the window.
  placement.rect = Rect{};
  placement.maximized = maximized;
  placement.iconized = false;
  Set(placement);
}

}  // namespace mivo
