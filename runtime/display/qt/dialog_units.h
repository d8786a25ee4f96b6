// Fonts of the descriptions on this desktop, and dialog units in pixels.
//
// A dialog unit is a quarter of the window font's average character width across and an
// eighth of its height down. Qt's device-independent pixels carry high-DPI scaling.
#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>

#include "runtime/window/window_model.h"

namespace mivo::qt {

// The desktop font for a description's font: "MS Sans Serif" and "Helv" become the desktop's
// sans font, "Arial" becomes Liberation Sans; an empty typeface is the application font.
QFont DesktopFont(const FontSpec& spec);

class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font);
  DialogUnits(double pixelsPerUnitX, double pixelsPerUnitY) : x_(pixelsPerUnitX), y_(pixelsPerUnitY) {}

  int ToPixelsX(int32_t units) const;
  int ToPixelsY(int32_t units) const;
  int32_t ToUnitsX(int pixels) const;
  int32_t ToUnitsY(int pixels) const;
  // Coordinates given as DefaultCoordinate keep `fallback`'s value.
  QRect ToPixels(const Rect& rect, const QRect& fallback) const;

 private:
  double x_ = 1.5;
  double y_ = 1.625;
};

}  // namespace mivo::qt
