// The placement of the calling thread's top window, as the INI manager saves and restores
// it: INIMgr.Fetch(procedure, placement) after the window opened, INIMgr.Update(procedure,
// placement) before it closes. Positions and sizes are the window's own units (dialog units;
// the size is that of its client area). A position the window never had (it was placed by
// the desktop and not told yet) reads as 0.
#pragma once

#include "framework/ini_placement.h"

namespace mivo {

class TopWindowPlacement : public WindowPlacement {
 public:
  bool IsMinimized() const override;
  bool IsMaximized() const override;
  bool IsResizable() const override;
  int32_t X() const override;
  int32_t Y() const override;
  int32_t Width() const override;
  int32_t Height() const override;
  void SetPosition(int32_t x, int32_t y) override;
  void SetSize(int32_t width, int32_t height) override;
  void SetMaximized(bool maximized) override;
};

}  // namespace mivo
