// Draws the controls of one report band into a metafile canvas.
#include "runtime/report/band_painter.h"

#include <algorithm>
#include <mutex>

#include "runtime/report/metafile_format.h"
#include "runtime/values/format.h"

namespace mivo::report {

namespace {

namespace ca = desc::control_attr;

// The mutex guards g_decoder only. Image copies the function under the lock and calls the copy
// without holding it, so a slow decode never blocks InstallImageDecoder.
std::mutex g_decoderMutex;
ImageDecoder g_decoder;

constexpr int32_t kPointsPerInch = 72;
constexpr int32_t kDefaultPoints = 10;
constexpr char kDefaultFace[] = "Arial";
constexpr uint32_t kBlack = 0;

// An absent coordinate or size counts as 0.
int32_t Given(int32_t v) { return v == desc::kDescNotGiven ? 0 : v; }

uint32_t ColourOr(int32_t colour, uint32_t fallback) {
  // A negative colour means none is given. Any other colour is cut to its low 24 bits, 0x00BBGGRR.
  return colour < 0 ? fallback : uint32_t(colour) & 0xFFFFFF;
}

struct Placed {
  int32_t left, top, right, bottom;  // logical units within the band part
};

class Painter {
 public:
  Painter(const BandDrawing& d, MetafileCanvas& c) : d_(d), c_(c) {}

  void Controls(const std::vector<desc::ControlDesc>& controls) {
    for (const auto& control : controls) {
      // Hidden controls and controls whose top lies outside [fromY, toY) are skipped. The children
      // of a group or option are tested one by one with the same rule.
      if (control.attributes & ca::kHidden) continue;
      const int32_t y = Given(control.y);
      if (y < d_.fromY || y >= d_.toY) continue;
      Control(control);
      if (control.kind == desc::ControlKind::Group || control.kind == desc::ControlKind::Option) {
        Controls(control.children);
      }
    }
  }

 private:
  Placed Place(const desc::ControlDesc& control) const {
    const int32_t x = Given(control.x), y = Given(control.y) - d_.fromY;
    const int32_t w = std::max(0, Given(control.width)), h = std::max(0, Given(control.height));
    // Positions are taken relative to fromY and scaled, with 64-bit sums against overflow. For
    // example, x = 500, y = 1200, fromY = 1000, w = 1000 and h = 200 at 600 dots an inch give left
    // 300, top 120, right 900, bottom 240.
    return {d_.scale.X(x), d_.scale.Y(y), d_.scale.X(int64_t(x) + w), d_.scale.Y(int64_t(y) + h)};
  }

  void Font(const desc::ControlDesc& control) {
    const desc::FontDesc* f = control.font ? &*control.font : d_.defaultFont;
    MetaFont font;
    font.face = f && !f->typeface.empty() ? f->typeface : kDefaultFace;
    const int32_t points = f && f->size > 0 ? f->size : kDefaultPoints;
    // The height is negative, so it gives the character height. For example, 10 points at 600 dots
    // an inch is 10 * 600 / 72 = 83, and the height becomes -83. The weight is capped at 1000 and
    // defaults to 400.
    font.height = int16_t(-std::max(1, points * d_.scale.dotsY / kPointsPerInch));
    font.weight = int16_t(f && f->weight > 0 ? std::min(f->weight, 1000) : 400);
    c_.SetFont(font);
    // The colour starts as black. Each later source overrides it only when that source gives a
    // non-negative colour: first the report font, then the control's font, then the control's text
    // colour.
    uint32_t colour = kBlack;
    if (d_.defaultFont) colour = ColourOr(d_.defaultFont->colour, colour);
    if (control.font) colour = ColourOr(control.font->colour, colour);
    c_.SetTextColour(ColourOr(control.textColour, colour));
  }

  void TextIn(const Placed& p, const std::string& text, uint32_t attributes) {
    uint16_t align = wmf::kAlignTop;
    int32_t x = p.left;
    // Right and decimal alignment anchor the text at the right edge, and centring anchors it at
    // the midpoint. Everything else is left-aligned, and every text is clipped to the control's
    // box.
    switch (attributes & ca::kAlignMask) {
      case ca::kAlignRight:
      case ca::kAlignDecimal:
        align |= wmf::kAlignRight;
        x = p.right;
        break;
      case ca::kAlignCenter:
        align |= wmf::kAlignCenter;
        x = (p.left + p.right) / 2;
        break;
      default:
        break;
    }
    c_.SetTextAlign(align);
    const MetaRect clip{p.left, p.top, p.right, p.bottom};
    c_.Text(x, p.top, text, wmf::kTextClipped, clip);
  }

  void Frame(const Placed& p, int32_t background) {
    c_.SetPen(MetaPen{wmf::kPenSolid, 0, kBlack});
    c_.SetBrush(background < 0 ? MetaBrush{wmf::kBrushNull, 0, 0}
                               : MetaBrush{wmf::kBrushSolid, uint32_t(background) & 0xFFFFFF, 0});
    c_.Rectangle(MetaRect{p.left, p.top, p.right, p.bottom});
  }

  void Control(const desc::ControlDesc& control) {
    const Placed p = Place(control);
    switch (control.kind) {
      case desc::ControlKind::String:
      case desc::ControlKind::Prompt:
      case desc::ControlKind::Entry:
      case desc::ControlKind::Spin:
      case desc::ControlKind::Combo:
      case desc::ControlKind::DropList: {
        if (control.backgroundColour >= 0) {
          c_.SetPen(MetaPen{wmf::kPenNull, 0, 0});
          c_.SetBrush(MetaBrush{wmf::kBrushSolid, uint32_t(control.backgroundColour) & 0xFFFFFF, 0});
          c_.Rectangle(MetaRect{p.left, p.top, p.right, p.bottom});
        }
        if (control.attributes & ca::kBoxed) Frame(p, -1);
        Font(control);
        TextIn(p, ControlText(control, d_), control.attributes);
        break;
      }
      case desc::ControlKind::Text: {
        Font(control);
        const std::string text = ControlText(control, d_);
        // The line height is 1.2 times the font size, in report units. For example, 10 points
        // gives 10 * 1000 * 6 / 5 / 72 = 166, which scales to 99 dots at 600 dpi.
        const int32_t lineHeight = d_.scale.Y(std::max<int32_t>(
            1, (control.font ? control.font->size : kDefaultPoints) * 1000 * 6 / 5 / kPointsPerInch));
        Placed line = p;
        size_t start = 0;
        // Testing start <= size draws an empty text once and gives a trailing newline its own
        // empty line. Lines that would start below the box are not drawn.
        while (start <= text.size() && line.top < p.bottom) {
          size_t end = text.find('\n', start);
          if (end == std::string::npos) end = text.size();
          std::string part = text.substr(start, end - start);
          // A line ending in CR LF drops the CR.
          if (!part.empty() && part.back() == '\r') part.pop_back();
          TextIn(line, part, control.attributes);
          line.top += std::max(1, lineHeight);
          start = end + 1;
        }
        break;
      }
      case desc::ControlKind::Check:
      case desc::ControlKind::Radio: {
        // The box is square: the control's height, but no more than 0.12 inch (120 units).
        const int32_t side = std::min(p.bottom - p.top, d_.scale.X(120));
        Frame(Placed{p.left, p.top, p.left + side, p.top + side}, -1);
        const auto value = d_.value ? d_.value(control) : std::nullopt;
        // The control is checked when its value is non-empty and not "0", or when kChecked is set.
        // A checked box is crossed corner to corner.
        if ((value && !value->empty() && *value != "0") || (control.attributes & ca::kChecked)) {
          c_.MoveTo(p.left, p.top);
          c_.LineTo(p.left + side, p.top + side);
          c_.MoveTo(p.left + side, p.top);
          c_.LineTo(p.left, p.top + side);
        }
        Font(control);
        // The label starts half a box width past the box and always aligns left, because the
        // alignment bits are cleared.
        TextIn(Placed{p.left + side + side / 2, p.top, p.right, p.bottom}, control.text,
               control.attributes & ~ca::kAlignMask);
        break;
      }
      case desc::ControlKind::Group:
      case desc::ControlKind::Option:
        Frame(p, -1);
        if (!control.text.empty()) {
          Font(control);
          // The caption is indented 50 units from the frame's left edge.
          TextIn(Placed{p.left + d_.scale.X(50), p.top, p.right, p.bottom}, control.text, 0);
        }
        break;
      case desc::ControlKind::Panel: {
        const uint32_t colour = ColourOr(control.textColour, kBlack);
        // The pen is 10 units wide but at least 1 dot. A control with kLine set draws a diagonal
        // from the top-left to the bottom-right corner, and any other panel draws a rectangle.
        c_.SetPen(MetaPen{wmf::kPenSolid, int16_t(std::max(1, d_.scale.X(10))), colour});
        if (control.attributes & ca::kLine) {
          c_.MoveTo(p.left, p.top);
          c_.LineTo(p.right, p.bottom);
        } else {
          c_.SetBrush(control.backgroundColour < 0
                          ? MetaBrush{wmf::kBrushNull, 0, 0}
                          : MetaBrush{wmf::kBrushSolid,
                                      uint32_t(control.backgroundColour) & 0xFFFFFF, 0});
          c_.Rectangle(MetaRect{p.left, p.top, p.right, p.bottom});
        }
        break;
      }
      case desc::ControlKind::Image:
        Image(control, p);
        break;
      default:
        break;  // lists, sheets, buttons and bars have no printed form
    }
  }

  void Image(const desc::ControlDesc& control, const Placed& p) {
    DecodedImage image;
    ImageDecoder decoder;
    {
      std::lock_guard lock(g_decoderMutex);
      decoder = g_decoder;
    }
    // The picture is named by the image attribute, falling back to the control's text.
    const std::string& name = control.image.empty() ? control.text : control.image;
    // When there is no decoder, the name is empty, decoding fails, the size is bad or there are
    // too few pixel bytes, an empty frame is drawn instead.
    if (!decoder || name.empty() || !decoder(name, &image) || image.width <= 0 ||
        image.height <= 0 || image.rgb.size() < size_t(image.width) * size_t(image.height) * 3) {
      Frame(p, -1);
      return;
    }
    // As a 24-bit bottom-up bitmap.
    const size_t stride = ((size_t(image.width) * 24 + 31) / 32) * 4;
    // Each row is padded to a multiple of 4 bytes. For example, a width of 3 gives 9 bytes, padded
    // to a stride of 12. Rows are stored bottom-up, and each pixel's RGB is reversed to BGR.
    std::vector<uint8_t> bits(stride * size_t(image.height));
    for (int32_t row = 0; row < image.height; ++row) {
      uint8_t* line = bits.data() + size_t(image.height - 1 - row) * stride;
      const uint8_t* from = image.rgb.data() + size_t(row) * size_t(image.width) * 3;
      for (int32_t x = 0; x < image.width; ++x) {
        line[x * 3] = from[x * 3 + 2];
        line[x * 3 + 1] = from[x * 3 + 1];
        line[x * 3 + 2] = from[x * 3];
      }
    }
    MetaDib dib;
    dib.width = image.width;
    dib.height = image.height;
    dib.bitCount = 24;
    // The span points into the local vector, which lives only until Image returns.
    dib.bits = bits;
    int32_t right = p.right, bottom = p.bottom;
    // A box with no width or height takes its size from the pixel count at 96 pixels an inch. For
    // example, 96 pixels becomes 1000 units, which is 600 dots at 600 dpi.
    if (right <= p.left) right = p.left + d_.scale.X(int64_t(image.width) * 1000 / 96);
    if (bottom <= p.top) bottom = p.top + d_.scale.Y(int64_t(image.height) * 1000 / 96);
    c_.StretchDib(MetaRect{p.left, p.top, right, bottom},
                  MetaRect{0, 0, image.width, image.height}, dib);
  }

  const BandDrawing& d_;
  MetafileCanvas& c_;
};

}  // namespace

void InstallImageDecoder(ImageDecoder decoder) {
  std::lock_guard lock(g_decoderMutex);
  g_decoder = std::move(decoder);
}

std::string ControlText(const desc::ControlDesc& control, const BandDrawing& drawing) {
  // A page-number control shows the page even when a value is bound. Otherwise a bound value wins,
  // and the control's own text is the last resort. A picture, when given, formats the number or
  // value.
  if (control.attributes & ca::kPageNumber) {
    const std::string number = std::to_string(drawing.pageNumber);
    return control.picture.empty() ? number : Format(number, control.picture);
  }
  if (drawing.value) {
    if (auto value = drawing.value(control)) {
      return control.picture.empty() ? *value : Format(*value, control.picture);
    }
  }
  return control.text;
}

void DrawBand(const desc::ControlDesc& band, const BandDrawing& drawing, MetafileCanvas& canvas) {
  // In transparent mode the text cells leave what lies under them unpainted.
  canvas.SetBackgroundMode(wmf::kTransparent);
  Painter(drawing, canvas).Controls(band.children);
}

}  // namespace mivo::report
