// The Windows metafile layout as our recorder writes and our player reads it: the record
// function numbers, the header sizes, the placeable file header and the limits the player
// enforces. All values are little-endian; a metafile counts its sizes in 16-bit words.
#pragma once

#include <cstdint>

namespace mivo::report::wmf {

// Header of the metafile proper (9 words).
constexpr uint16_t kMemoryMetafile = 1;
constexpr uint16_t kDiskMetafile = 2;
constexpr uint16_t kHeaderWords = 9;
constexpr uint16_t kVersion300 = 0x0300;
constexpr uint16_t kVersion100 = 0x0100;

// A record is its size in words (32 bits, the 3 header words included), its function (16 bits)
// and its parameters.
constexpr uint32_t kRecordHeaderWords = 3;
// The longest record the player plays; a longer one is refused (run-time error 523 in a report).
constexpr uint32_t kMaxRecordWords = 0x8000;

// Record functions.
constexpr uint16_t kEof = 0x0000;
constexpr uint16_t kSaveDc = 0x001E;
constexpr uint16_t kSetBkMode = 0x0102;
constexpr uint16_t kSetMapMode = 0x0103;
constexpr uint16_t kSetTextAlign = 0x012E;
constexpr uint16_t kSelectObject = 0x012D;
constexpr uint16_t kRestoreDc = 0x0127;
constexpr uint16_t kDeleteObject = 0x01F0;
constexpr uint16_t kSetBkColor = 0x0201;
constexpr uint16_t kSetTextColor = 0x0209;
constexpr uint16_t kSetWindowOrg = 0x020B;
constexpr uint16_t kSetWindowExt = 0x020C;
constexpr uint16_t kLineTo = 0x0213;
constexpr uint16_t kMoveTo = 0x0214;
constexpr uint16_t kCreatePenIndirect = 0x02FA;
constexpr uint16_t kCreateFontIndirect = 0x02FB;
constexpr uint16_t kCreateBrushIndirect = 0x02FC;
constexpr uint16_t kEllipse = 0x0418;
constexpr uint16_t kRectangle = 0x041B;
constexpr uint16_t kTextOut = 0x0521;
constexpr uint16_t kRoundRect = 0x061C;
constexpr uint16_t kExtTextOut = 0x0A32;
constexpr uint16_t kStretchDib = 0x0F43;

// Map mode anisotropic: the window extent maps onto the viewport.
constexpr uint16_t kMapAnisotropic = 8;

// Background modes.
constexpr uint16_t kTransparent = 1;
constexpr uint16_t kOpaque = 2;

// Text alignment bits.
constexpr uint16_t kAlignLeft = 0;
constexpr uint16_t kAlignRight = 2;
constexpr uint16_t kAlignCenter = 6;
constexpr uint16_t kAlignHorizontalMask = 6;
constexpr uint16_t kAlignTop = 0;
constexpr uint16_t kAlignBottom = 8;
constexpr uint16_t kAlignBaseline = 24;
constexpr uint16_t kAlignVerticalMask = 24;

// ExtTextOut options.
constexpr uint16_t kTextOpaque = 0x0002;
constexpr uint16_t kTextClipped = 0x0004;

// Pen styles (the ones we draw; others draw solid).
constexpr uint16_t kPenSolid = 0;
constexpr uint16_t kPenDash = 1;
constexpr uint16_t kPenDot = 2;
constexpr uint16_t kPenNull = 5;

// Brush styles.
constexpr uint16_t kBrushSolid = 0;
constexpr uint16_t kBrushNull = 1;

// Raster operation of a plain copy.
constexpr uint32_t kSourceCopy = 0x00CC0020;
// Colour use of a device-independent bitmap: the colour table holds RGB values.
constexpr uint16_t kDibRgbColours = 0;
constexpr uint32_t kBitmapInfoHeaderBytes = 40;

// Placeable file header.
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr uint32_t kPlaceableHeaderBytes = 22;

// Font face names are at most 32 bytes with their terminating NUL.
constexpr uint32_t kFaceNameBytes = 32;

// A colour reference: 0x00BBGGRR.
constexpr uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b) {
  return uint32_t{r} | (uint32_t{g} << 8) | (uint32_t{b} << 16);
}
constexpr uint8_t Red(uint32_t c) { return uint8_t(c & 0xFF); }
constexpr uint8_t Green(uint32_t c) { return uint8_t((c >> 8) & 0xFF); }
constexpr uint8_t Blue(uint32_t c) { return uint8_t((c >> 16) & 0xFF); }

}  // namespace mivo::report::wmf
