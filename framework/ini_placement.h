// The window properties the INI manager saves and restores: position, size and the
// minimised and maximised states. The window manager adapts its engine window to it.
#pragma once

#include <cstdint>

namespace mivo {

class WindowPlacement {
 public:
  virtual ~WindowPlacement() = default;

  virtual bool IsMinimized() const = 0;
  virtual bool IsMaximized() const = 0;
  // True when the user can change the window's size (its size is saved with its position).
  virtual bool IsResizable() const = 0;

  // Position and size in the runtime's window units.
  virtual int32_t X() const = 0;
  virtual int32_t Y() const = 0;
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;

  virtual void SetPosition(int32_t x, int32_t y) = 0;
  virtual void SetSize(int32_t width, int32_t height) = 0;
  virtual void SetMaximized(bool maximized) = 0;
};

}  // namespace mivo
