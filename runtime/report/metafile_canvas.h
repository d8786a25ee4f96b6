// A drawing surface for metafile contents. The player calls one of these for every record
// it plays (with the objects already resolved from the metafile's object table); the
// recorder is one itself, so that a band's picture can be played into a page's picture; a
// display backend provides one over its painter.
//
// Coordinates are logical units of the metafile (signed 16-bit in the file). Texts are in
// the program's single-byte character set (Windows-1252).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace mivo::report {

struct MetaRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool operator==(const MetaRect&) const = default;
};

// A logical font. A negative height is the character height, a positive one the cell height,
// 0 the default size.
struct MetaFont {
  std::string face;
  int16_t height = 0;
  int16_t width = 0;
  int16_t escapement = 0;
  int16_t weight = 400;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  uint8_t charset = 0;
  bool operator==(const MetaFont&) const = default;
};

struct MetaPen {
  uint16_t style = 0;  // wmf::kPenSolid ...
  int16_t width = 0;   // 0 = one device pixel
  uint32_t colour = 0;
  bool operator==(const MetaPen&) const = default;
};

struct MetaBrush {
  uint16_t style = 0;  // wmf::kBrushSolid, wmf::kBrushNull
  uint32_t colour = 0xFFFFFF;
  uint16_t hatch = 0;
  bool operator==(const MetaBrush&) const = default;
};

// A device-independent bitmap as a metafile carries it: the 40-byte info header, an optional
// colour table and the rows, bottom row first. The player checks that header, table and rows
// lie inside the record before it hands one out.
struct MetaDib {
  int32_t width = 0;
  int32_t height = 0;        // rows; the bits are bottom-up
  uint16_t bitCount = 24;    // 1, 4, 8, 24 or 32
  std::span<const uint8_t> palette;  // 4 bytes an entry (blue, green, red, 0)
  std::span<const uint8_t> bits;     // rows of ((width * bitCount + 31) / 32) * 4 bytes
  // The colour of a pixel, row 0 at the top, as 0x00BBGGRR.
  uint32_t Pixel(int32_t x, int32_t row) const;
};

class MetafileCanvas {
 public:
  virtual ~MetafileCanvas() = default;

  virtual void SetWindowOrigin(int32_t x, int32_t y) = 0;
  virtual void SetWindowExtent(int32_t width, int32_t height) = 0;
  virtual void SaveState() = 0;
  // `which` < 0 counts back from the last saved state (-1 = the last one).
  virtual void RestoreState(int16_t which) = 0;

  virtual void SetFont(const MetaFont& font) = 0;
  virtual void SetPen(const MetaPen& pen) = 0;
  virtual void SetBrush(const MetaBrush& brush) = 0;
  virtual void SetTextColour(uint32_t colour) = 0;
  virtual void SetBackgroundColour(uint32_t colour) = 0;
  virtual void SetBackgroundMode(uint16_t mode) = 0;
  virtual void SetTextAlign(uint16_t align) = 0;

  virtual void MoveTo(int32_t x, int32_t y) = 0;
  virtual void LineTo(int32_t x, int32_t y) = 0;
  virtual void Rectangle(const MetaRect& rect) = 0;
  virtual void Ellipse(const MetaRect& rect) = 0;
  virtual void RoundRect(const MetaRect& rect, int32_t cornerWidth, int32_t cornerHeight) = 0;
  // Text at (x, y) as the current alignment places it; `options` are wmf::kTextClipped and
  // wmf::kTextOpaque, which use `rect`.
  virtual void Text(int32_t x, int32_t y, std::string_view text, uint16_t options,
                    const MetaRect& rect) = 0;
  // Draws the part `source` (in bitmap pixels, top-down rows) of the bitmap into `dest`.
  virtual void StretchDib(const MetaRect& dest, const MetaRect& source, const MetaDib& dib) = 0;
};

}  // namespace mivo::report
