// Font mapping and dialog-unit conversion.
#include "runtime/display/qt/dialog_units.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>

#include <cmath>

namespace mivo::qt {

namespace {

// Compares without regard to case, so "arial" matches "Arial".
bool SameName(const std::string& a, const char* b) {
  return QString::fromStdString(a).compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

}  // namespace

// Starts from the application font. The listed classic names take the system's general font
// instead, and an empty typeface keeps the application font. Size and weight are applied after, so
// they override either choice.
QFont DesktopFont(const FontSpec& spec) {
  QFont font = QApplication::font();
  if (SameName(spec.typeface, "MS Sans Serif") || SameName(spec.typeface, "Helv") ||
      SameName(spec.typeface, "System")) {
    font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  } else if (SameName(spec.typeface, "Arial")) {
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                      QStringLiteral("Sans Serif")});
  } else if (!spec.typeface.empty()) {
    // Any other face: the desktop's own when installed, else the sans font.
    font.setFamilies({QString::fromStdString(spec.typeface), QStringLiteral("Sans Serif")});
  }
  if (spec.points > 0) font.setPointSize(spec.points);
  // Weights of 600 and above become Bold and lower ones Normal. For example, 400 gives Normal and
  // 700 gives Bold; 0 keeps the font's weight.
  if (spec.weight > 0) font.setWeight(spec.weight >= 600 ? QFont::Bold : QFont::Normal);
  return font;
}

DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetricsF metrics(font);
  // The average width of the Latin letters, as the classic dialog-unit base measures it.
  const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // The average advance of the 52 letters, a quarter of it across and an eighth of the line height
  // down. For example, a 7-pixel average and 16-pixel height give 1.75 and 2.0. The floor of 0.5
  // keeps the sizes above zero for the divisions in ToUnits.
  const double average = metrics.horizontalAdvance(letters) / letters.size();
  x_ = std::max(0.5, average / 4.0);
  y_ = std::max(0.5, metrics.height() / 8.0);
}

// std::lround rounds halves away from zero. For example, 45 units at 1.5 gives 67.5, which becomes
// 68 pixels.
int DialogUnits::ToPixelsX(int32_t units) const { return static_cast<int>(std::lround(units * x_)); }
int DialogUnits::ToPixelsY(int32_t units) const { return static_cast<int>(std::lround(units * y_)); }
int32_t DialogUnits::ToUnitsX(int pixels) const { return static_cast<int32_t>(std::lround(pixels / x_)); }
int32_t DialogUnits::ToUnitsY(int pixels) const { return static_cast<int32_t>(std::lround(pixels / y_)); }

// Each coordinate falls back on its own, and negative sizes become 0.
QRect DialogUnits::ToPixels(const Rect& rect, const QRect& fallback) const {
  const int x = rect.x == DefaultCoordinate ? fallback.x() : ToPixelsX(rect.x);
  const int y = rect.y == DefaultCoordinate ? fallback.y() : ToPixelsY(rect.y);
  const int w = rect.width == DefaultCoordinate ? fallback.width() : ToPixelsX(rect.width);
  const int h = rect.height == DefaultCoordinate ? fallback.height() : ToPixelsY(rect.height);
  return QRect(x, y, std::max(0, w), std::max(0, h));
}

}  // namespace mivo::qt
