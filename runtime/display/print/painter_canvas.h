// Plays metafile contents onto a Qt painter: a screen, an image or a printer page.
//
// The picture's window (set by its window records, or the placeable header's box for a page
// file) is mapped onto the target rectangle given in the painter's coordinates. Fonts, pens,
// brushes and colours follow the records; texts are converted from Windows-1252.
#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPen>
#include <QRect>

#include <vector>

#include "runtime/report/metafile_canvas.h"

namespace mivo::print {

class PainterCanvas final : public report::MetafileCanvas {
 public:
  // `window` is the picture's window until its records set another.
  PainterCanvas(QPainter& painter, const QRect& target, const QRect& window);
  ~PainterCanvas() override;

  void SetWindowOrigin(int32_t x, int32_t y) override;
  void SetWindowExtent(int32_t width, int32_t height) override;
  void SaveState() override;
  void RestoreState(int16_t which) override;
  void SetFont(const report::MetaFont& font) override;
  void SetPen(const report::MetaPen& pen) override;
  void SetBrush(const report::MetaBrush& brush) override;
  void SetTextColour(uint32_t colour) override;
  void SetBackgroundColour(uint32_t colour) override;
  void SetBackgroundMode(uint16_t mode) override;
  void SetTextAlign(uint16_t align) override;
  void MoveTo(int32_t x, int32_t y) override;
  void LineTo(int32_t x, int32_t y) override;
  void Rectangle(const report::MetaRect& rect) override;
  void Ellipse(const report::MetaRect& rect) override;
  void RoundRect(const report::MetaRect& rect, int32_t cornerWidth, int32_t cornerHeight) override;
  void Text(int32_t x, int32_t y, std::string_view text, uint16_t options,
            const report::MetaRect& rect) override;
  void StretchDib(const report::MetaRect& dest, const report::MetaRect& source,
                  const report::MetaDib& dib) override;

 private:
  struct State {
    QRect window;
    QFont font;
    QPen pen;
    QBrush brush;
    QColor textColour = Qt::black;
    QColor backgroundColour = Qt::white;
    bool opaque = false;
    uint16_t align = 0;
    QPoint at;
  };
  void ApplyWindow();
  void ApplyShapes();

  QPainter& painter_;
  QRect target_;
  State state_;
  std::vector<State> saved_;
};

// Windows-1252 text as a QString.
QString FromAnsi(std::string_view text);

}  // namespace mivo::print
