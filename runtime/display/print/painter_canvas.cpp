// Plays metafile contents onto a Qt painter.
#include "runtime/display/print/painter_canvas.h"

#include <QFontMetricsF>
#include <QImage>

#include <algorithm>

#include "runtime/report/metafile_format.h"

namespace mivo::print {

namespace wmf = report::wmf;

namespace {

// Builds an opaque Qt colour from the red, green and blue parts the metafile helpers extract.
QColor ColourOf(uint32_t c) { return QColor(wmf::Red(c), wmf::Green(c), wmf::Blue(c)); }

// Metafile rectangles exclude their right and bottom edges while QRect's are inclusive, so 1 is
// taken off: left 0, right 10 gives a width of 10; normalized() turns rectangles given with
// swapped corners the right way round.
QRect RectOf(const report::MetaRect& r) {
  return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)).normalized();
}

// Windows-1252 characters 0x80..0x9F (0 = not assigned).
constexpr char16_t kAnsiHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

// Converts one byte to one UTF-16 unit: bytes below 0x80 and from 0xA0 up keep their own value as
// code point, and 0x80..0x9F go through the table.
QString FromAnsi(std::string_view text) {
  QString out;
  out.reserve(qsizetype(text.size()));
  for (unsigned char c : text) {
    if (c >= 0x80 && c < 0xA0) {
      // A table entry of 0 marks an unassigned byte, which becomes U+FFFD instead of a control
      // character.
      out.append(QChar(kAnsiHigh[c - 0x80] ? kAnsiHigh[c - 0x80] : char16_t(0xFFFD)));
    } else {
      out.append(QChar(char16_t(c)));
    }
  }
  return out;
}

// Starts from a black cosmetic pen, a white brush and Arial, before any record sets its own.
PainterCanvas::PainterCanvas(QPainter& painter, const QRect& target, const QRect& window)
    : painter_(painter), target_(target) {
  // Saved here and restored by the destructor, so the painter's state after playback is what the
  // caller handed in, whatever the records changed.
  painter_.save();
  painter_.setRenderHint(QPainter::Antialiasing, true);
  painter_.setRenderHint(QPainter::TextAntialiasing, true);
  painter_.setRenderHint(QPainter::SmoothPixmapTransform, true);
  state_.window = window;
  state_.pen = QPen(Qt::black, 0);
  state_.brush = QBrush(Qt::white);
  state_.font = QFont("Arial");
  // Default font height is a 66th of the window height, at least one pixel: a window 6600 units
  // tall gives 100.
  state_.font.setPixelSize(std::max(1, window.height() / 66));
  ApplyWindow();
}

PainterCanvas::~PainterCanvas() { painter_.restore(); }

void PainterCanvas::ApplyWindow() {
  // A window with zero width or height is not applied, leaving the previous mapping in place until
  // the records complete both origin and extent.
  if (state_.window.width() == 0 || state_.window.height() == 0) return;
  painter_.setViewport(target_);
  painter_.setWindow(state_.window);
}

void PainterCanvas::ApplyShapes() {
  painter_.setPen(state_.pen);
  painter_.setBrush(state_.brush);
}

// Origin and extent may arrive in either order; each reapplies the mapping with the other part
// kept from the current window.
void PainterCanvas::SetWindowOrigin(int32_t x, int32_t y) {
  state_.window.moveTo(x, y);
  ApplyWindow();
}

void PainterCanvas::SetWindowExtent(int32_t width, int32_t height) {
  state_.window.setSize(QSize(width, height));
  ApplyWindow();
}

// Saves the whole drawing state, window included, onto a stack that RestoreState pops.
void PainterCanvas::SaveState() { saved_.push_back(state_); }

// With three saves, -1 restores the third and leaves two; 1 restores the first and empties the
// stack; 0, or a number beyond the saves, changes nothing.
void PainterCanvas::RestoreState(int16_t which) {
  // Negative: counted back from the last save; positive: the save of that number.
  size_t keep = 0;
  if (which < 0) {
    const size_t back = size_t(-int32_t(which));
    if (back > saved_.size()) return;
    keep = saved_.size() - back;
  } else {
    if (which == 0 || size_t(which) > saved_.size()) return;
    keep = size_t(which) - 1;
  }
  state_ = saved_[keep];
  saved_.resize(keep);
  // The restored window may differ from the current one, so the mapping is reapplied; pen and
  // brush need no step here because each drawing call applies them.
  ApplyWindow();
}

void PainterCanvas::SetFont(const report::MetaFont& f) {
  QFont font(f.face.empty() ? QStringLiteral("Arial") : FromAnsi(f.face));
  // A negative height is taken as the pixel size itself; a positive one is scaled by 4/5, so 20
  // gives 16 pixels and 1 stays at the one-pixel minimum.
  if (f.height < 0) font.setPixelSize(std::max(1, -int(f.height)));
  else if (f.height > 0) font.setPixelSize(std::max(1, int(f.height) * 4 / 5));
  // Weight 0 or less gives 400; any other value is held to Qt's range 100..900.
  font.setWeight(QFont::Weight(std::clamp(f.weight > 0 ? int(f.weight) : 400, 100, 900)));
  font.setItalic(f.italic);
  font.setUnderline(f.underline);
  font.setStrikeOut(f.strikeOut);
  state_.font = font;
}

void PainterCanvas::SetPen(const report::MetaPen& p) {
  // A width of 0 makes a cosmetic pen, one device pixel wide at any scale.
  QPen pen(ColourOf(p.colour), std::max(0, int(p.width)));
  // Only the low four bits pick the line style; styles other than null, dash and dot draw solid.
  switch (p.style & 0x0F) {
    case wmf::kPenNull: pen.setStyle(Qt::NoPen); break;
    case wmf::kPenDash: pen.setStyle(Qt::DashLine); break;
    case wmf::kPenDot: pen.setStyle(Qt::DotLine); break;
    default: pen.setStyle(Qt::SolidLine); break;
  }
  state_.pen = pen;
}

void PainterCanvas::SetBrush(const report::MetaBrush& b) {
  state_.brush = b.style == wmf::kBrushNull ? QBrush(Qt::NoBrush) : QBrush(ColourOf(b.colour));
}

void PainterCanvas::SetTextColour(uint32_t colour) { state_.textColour = ColourOf(colour); }
void PainterCanvas::SetBackgroundColour(uint32_t colour) {
  state_.backgroundColour = ColourOf(colour);
}
// Only the opaque mode turns the text background fill on; any other value turns it off.
void PainterCanvas::SetBackgroundMode(uint16_t mode) { state_.opaque = mode == wmf::kOpaque; }
void PainterCanvas::SetTextAlign(uint16_t align) { state_.align = align; }

// Only records the current point; nothing is drawn until LineTo.
void PainterCanvas::MoveTo(int32_t x, int32_t y) { state_.at = QPoint(x, y); }

void PainterCanvas::LineTo(int32_t x, int32_t y) {
  // Pen and brush are set again before each shape because Text sets its own pen and the state can
  // change between records.
  ApplyShapes();
  painter_.drawLine(state_.at, QPoint(x, y));
  // The end point becomes the current point, so successive LineTo calls draw a connected line.
  state_.at = QPoint(x, y);
}

void PainterCanvas::Rectangle(const report::MetaRect& r) {
  ApplyShapes();
  painter_.drawRect(RectOf(r));
}

void PainterCanvas::Ellipse(const report::MetaRect& r) {
  ApplyShapes();
  painter_.drawEllipse(RectOf(r));
}

void PainterCanvas::RoundRect(const report::MetaRect& r, int32_t w, int32_t h) {
  ApplyShapes();
  // Qt takes corner radii while the record gives the size of the corner ellipse, hence the
  // halving: 20 by 10 becomes radii 10 and 5.
  painter_.drawRoundedRect(RectOf(r), w / 2.0, h / 2.0);
}

void PainterCanvas::Text(int32_t x, int32_t y, std::string_view text, uint16_t options,
                         const report::MetaRect& rect) {
  const QString s = FromAnsi(text);
  // Saved and restored around the text so its clip, font and pen do not carry over to later
  // drawing.
  painter_.save();
  if (options & wmf::kTextOpaque) painter_.fillRect(RectOf(rect), state_.backgroundColour);
  // Intersected with any clip already set, so clipped text never spreads past an outer clip.
  if (options & wmf::kTextClipped) painter_.setClipRect(RectOf(rect), Qt::IntersectClip);
  painter_.setFont(state_.font);
  painter_.setPen(state_.textColour);
  const QFontMetricsF metrics(state_.font);
  const qreal width = metrics.horizontalAdvance(s);
  qreal left = x;
  // The reference x is the text's left, right or centre edge: with a width of 50 at x 100, right
  // alignment starts at 50 and centre at 75.
  switch (state_.align & wmf::kAlignHorizontalMask) {
    case wmf::kAlignRight: left = x - width; break;
    case wmf::kAlignCenter: left = x - width / 2; break;
    default: break;
  }
  qreal baseline = y;
  // Top alignment, the default case, puts y at the top of the text, so the baseline is one ascent
  // lower; bottom alignment lifts it by the descent.
  switch (state_.align & wmf::kAlignVerticalMask) {
    case wmf::kAlignBaseline: break;
    case wmf::kAlignBottom: baseline = y - metrics.descent(); break;
    default: baseline = y + metrics.ascent(); break;
  }
  // The background mode fills just the text's own box, and only when the option has not already
  // filled the whole rectangle.
  if (state_.opaque && !(options & wmf::kTextOpaque)) {
    painter_.fillRect(QRectF(left, baseline - metrics.ascent(), width, metrics.height()),
                      state_.backgroundColour);
  }
  painter_.drawText(QPointF(left, baseline), s);
  painter_.restore();
}

void PainterCanvas::StretchDib(const report::MetaRect& dest, const report::MetaRect& source,
                               const report::MetaDib& dib) {
  // The source rectangle is held inside the bitmap: on a 200-pixel-wide bitmap, left -5 and right
  // 300 become 0 and 200; a range that ends up empty draws nothing.
  const int32_t left = std::clamp(source.left, 0, dib.width);
  const int32_t right = std::clamp(source.right, left, dib.width);
  const int32_t top = std::clamp(source.top, 0, dib.height);
  const int32_t bottom = std::clamp(source.bottom, top, dib.height);
  if (right <= left || bottom <= top) return;
  QImage image(right - left, bottom - top, QImage::Format_RGB32);
  // A null image means the pixel buffer could not be allocated, so nothing is drawn.
  if (image.isNull()) return;
  for (int32_t row = top; row < bottom; ++row) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(row - top));
    for (int32_t x = left; x < right; ++x) {
      const uint32_t c = dib.Pixel(x, row);
      line[x - left] = qRgb(wmf::Red(c), wmf::Green(c), wmf::Blue(c));
    }
  }
  // The copied pixels are scaled into the destination rectangle as given, with no normalizing of
  // swapped corners.
  painter_.drawImage(QRectF(dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top),
                     image);
}

}  // namespace mivo::print
