// Records drawing into a Windows metafile in memory.
#include "runtime/report/metafile_recorder.h"

#include <algorithm>
#include <cstring>

#include "runtime/report/metafile_format.h"

namespace mivo::report {

namespace {

// Saturates instead of wrapping, so 40000 becomes 32767 and -40000 becomes -32768; a plain cast
// would turn 40000 into a negative coordinate.
int16_t Clamp16(int32_t value) {
  return static_cast<int16_t>(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX));
}

// Writes little-endian into bytes already present, so 0x1234 becomes 0x34, 0x12; the caller must
// have sized `out` first.
void Put16(std::vector<uint8_t>& out, size_t at, uint16_t value) {
  out[at] = uint8_t(value & 0xFF);
  out[at + 1] = uint8_t(value >> 8);
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  Put16(out, at, uint16_t(value & 0xFFFF));
  Put16(out, at + 2, uint16_t(value >> 16));
}

// Words of a StretchDIB record before its bitmap: record header, raster operation, colour use
// and eight coordinates, then the info header.
constexpr uint32_t kDibRecordFixedWords =
    wmf::kRecordHeaderWords + 2 + 1 + 8 + wmf::kBitmapInfoHeaderBytes / 2;

}  // namespace

// Rows are stored bottom-up, so row 0 is the last stored line. Any coordinate, byte offset or
// palette index outside the data gives 0 rather than a read past the end.
uint32_t MetaDib::Pixel(int32_t x, int32_t row) const {
  if (x < 0 || x >= width || row < 0 || row >= height) return 0;
  // Each stored line is padded to a multiple of 4 bytes: width 5 at 24 bits gives (120 + 31) / 32
  // * 4 = 16 bytes.
  const size_t stride = ((size_t(width) * bitCount + 31) / 32) * 4;
  const size_t line = size_t(height - 1 - row) * stride;
  // Palette entries are 4 bytes in blue, green, red order, so entry i's red is at i*4+2.
  auto fromPalette = [&](size_t index) -> uint32_t {
    if ((index + 1) * 4 > palette.size()) return 0;
    return wmf::Rgb(palette[index * 4 + 2], palette[index * 4 + 1], palette[index * 4]);
  };
  switch (bitCount) {
    case 1: {
      const size_t at = line + size_t(x) / 8;
      if (at >= bits.size()) return 0;
      return fromPalette((bits[at] >> (7 - x % 8)) & 1);
    }
    case 4: {
      const size_t at = line + size_t(x) / 2;
      if (at >= bits.size()) return 0;
      // An even x takes the high nibble and an odd x the low one.
      return fromPalette(x % 2 ? bits[at] & 0x0F : bits[at] >> 4);
    }
    case 8: {
      const size_t at = line + size_t(x);
      if (at >= bits.size()) return 0;
      return fromPalette(bits[at]);
    }
    case 24:
    // 24- and 32-bit pixels are both read as blue, green, red, so any fourth byte of a 32-bit
    // pixel is ignored.
    case 32: {
      const size_t at = line + size_t(x) * (bitCount / 8);
      if (at + 3 > bits.size()) return 0;
      return wmf::Rgb(bits[at + 2], bits[at + 1], bits[at]);
    }
    default:
      return 0;
  }
}

MetafileRecorder::MetafileRecorder() { records_.reserve(4096); }

// Reserves six bytes for the 32-bit size and the function and writes a provisional size. End()
// rewrites the size from the bytes actually appended, so a caller may pass 0, as StripOfRows does.
void MetafileRecorder::Begin(uint16_t function, size_t parameterWords) {
  recordStart_ = records_.size();
  records_.resize(records_.size() + 6);
  Put32(records_, recordStart_, uint32_t(wmf::kRecordHeaderWords + parameterWords));
  Put16(records_, recordStart_ + 4, function);
}

void MetafileRecorder::Raw16(uint16_t value) {
  records_.push_back(uint8_t(value & 0xFF));
  records_.push_back(uint8_t(value >> 8));
}

void MetafileRecorder::Raw32(uint32_t value) {
  Raw16(uint16_t(value & 0xFFFF));
  Raw16(uint16_t(value >> 16));
}

// Every coordinate passes through here, which is how out-of-range values are clamped rather than
// truncated.
void MetafileRecorder::Word(int32_t value) { Raw16(static_cast<uint16_t>(Clamp16(value))); }

void MetafileRecorder::Bytes(const void* data, size_t length) {
  const auto* p = static_cast<const uint8_t*>(data);
  records_.insert(records_.end(), p, p + length);
  // Pads an odd length with a zero byte so the record stays a whole number of words: a 3-byte text
  // takes 2 words.
  if (length % 2) records_.push_back(0);
}

void MetafileRecorder::End() {
  // The size written by Begin is checked against what was appended, and set right.
  const size_t bytes = records_.size() - recordStart_;
  const uint32_t words = uint32_t(bytes / 2);
  Put32(records_, recordStart_, words);
  // The largest record is kept because Finish() writes it into the header at byte 12.
  maxRecordWords_ = std::max(maxRecordWords_, words);
  ++recordCount_;
}

// The end record is appended first, so it is counted in both the size and the largest-record
// field.
std::vector<uint8_t> MetafileRecorder::Finish() {
  Begin(wmf::kEof, 0);
  End();
  // The header, then the records (copied into place: one allocation).
  std::vector<uint8_t> out(wmf::kHeaderWords * 2 + records_.size());
  Put16(out, 0, wmf::kMemoryMetafile);
  Put16(out, 2, wmf::kHeaderWords);
  Put16(out, 4, wmf::kVersion300);
  // The total size is in words and includes the header, because `out` already holds both.
  Put32(out, 6, uint32_t(out.size() / 2));
  // The object count is the table's high-water size, never below 1.
  Put16(out, 10, uint16_t(std::max<size_t>(slots_.size(), 1)));
  Put32(out, 12, maxRecordWords_);
  Put16(out, 16, 0);
  std::copy(records_.begin(), records_.end(), out.begin() + wmf::kHeaderWords * 2);

  // Every piece of state is reset, the cached font, pen and brush included. This makes the next
  // recording create and select its objects afresh instead of assuming ones from the previous
  // metafile.
  records_.clear();
  maxRecordWords_ = 0;
  recordCount_ = 0;
  slots_.clear();
  std::fill(std::begin(selected_), std::end(selected_), -1);
  font_.reset();
  pen_.reset();
  brush_.reset();
  return out;
}

// Reuses the lowest freed slot before growing the table, so slot numbers stay small however often
// objects change.
int MetafileRecorder::CreateObject() {
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (!slots_[i]) {
      slots_[i] = true;
      return int(i);
    }
  }
  slots_.push_back(true);
  return int(slots_.size() - 1);
}

// The new object is selected before the old one is deleted, so a selected object is never deleted.
// With font 0, pen 1 and brush 2, a new font takes slot 3 and frees 0; the next new font then
// takes slot 0.
void MetafileRecorder::Replace(Selected which, int slot) {
  Begin(wmf::kSelectObject, 1);
  Raw16(uint16_t(slot));
  End();
  const int old = selected_[which];
  selected_[which] = slot;
  if (old >= 0) {
    Begin(wmf::kDeleteObject, 1);
    Raw16(uint16_t(old));
    End();
    slots_[size_t(old)] = false;
  }
}

void MetafileRecorder::SetWindowOrigin(int32_t x, int32_t y) {
  // y is written before x, and every coordinate pair and rectangle below is written last-first the
  // same way, because that is how these records store their parameters.
  Begin(wmf::kSetWindowOrg, 2);
  Word(y);
  Word(x);
  End();
}

void MetafileRecorder::SetWindowExtent(int32_t width, int32_t height) {
  Begin(wmf::kSetWindowExt, 2);
  Word(height);
  Word(width);
  End();
}

void MetafileRecorder::SaveState() {
  Begin(wmf::kSaveDc, 0);
  End();
}

void MetafileRecorder::RestoreState(int16_t which) {
  Begin(wmf::kRestoreDc, 1);
  Word(which);
  End();
}

void MetafileRecorder::SetFont(const MetaFont& font) {
  // An unchanged font writes nothing. The cache is only compared here, so a font that differs in
  // any field creates a new object.
  if (font_ && *font_ == font) return;
  font_ = font;
  const int slot = CreateObject();
  Begin(wmf::kCreateFontIndirect, 9 + wmf::kFaceNameBytes / 2);
  Word(font.height);
  Word(font.width);
  Word(font.escapement);
  Word(font.escapement);  // orientation
  Word(font.weight);
  const uint8_t flags[8] = {uint8_t(font.italic), uint8_t(font.underline),
                            uint8_t(font.strikeOut), font.charset, 0, 0, 0, 0};
  Bytes(flags, sizeof flags);
  char face[wmf::kFaceNameBytes] = {};
  // Copies at most kFaceNameBytes - 1 bytes into the zero-filled buffer, so the face name always
  // ends with a zero byte.
  std::memcpy(face, font.face.data(), std::min<size_t>(font.face.size(), sizeof face - 1));
  Bytes(face, sizeof face);
  End();
  Replace(kFontObject, slot);
}

void MetafileRecorder::SetPen(const MetaPen& pen) {
  if (pen_ && *pen_ == pen) return;
  pen_ = pen;
  const int slot = CreateObject();
  Begin(wmf::kCreatePenIndirect, 5);
  Raw16(pen.style);
  Word(pen.width);
  Word(0);
  Raw32(pen.colour);
  End();
  Replace(kPenObject, slot);
}

void MetafileRecorder::SetBrush(const MetaBrush& brush) {
  if (brush_ && *brush_ == brush) return;
  brush_ = brush;
  const int slot = CreateObject();
  Begin(wmf::kCreateBrushIndirect, 4);
  Raw16(brush.style);
  Raw32(brush.colour);
  Raw16(brush.hatch);
  End();
  Replace(kBrushObject, slot);
}

void MetafileRecorder::SetTextColour(uint32_t colour) {
  Begin(wmf::kSetTextColor, 2);
  Raw32(colour);
  End();
}

void MetafileRecorder::SetBackgroundColour(uint32_t colour) {
  Begin(wmf::kSetBkColor, 2);
  Raw32(colour);
  End();
}

void MetafileRecorder::SetBackgroundMode(uint16_t mode) {
  Begin(wmf::kSetBkMode, 1);
  Raw16(mode);
  End();
}

void MetafileRecorder::SetTextAlign(uint16_t align) {
  Begin(wmf::kSetTextAlign, 1);
  Raw16(align);
  End();
}

void MetafileRecorder::MoveTo(int32_t x, int32_t y) {
  Begin(wmf::kMoveTo, 2);
  Word(y);
  Word(x);
  End();
}

void MetafileRecorder::LineTo(int32_t x, int32_t y) {
  Begin(wmf::kLineTo, 2);
  Word(y);
  Word(x);
  End();
}

void MetafileRecorder::Rectangle(const MetaRect& r) {
  Begin(wmf::kRectangle, 4);
  Word(r.bottom);
  Word(r.right);
  Word(r.top);
  Word(r.left);
  End();
}

void MetafileRecorder::Ellipse(const MetaRect& r) {
  Begin(wmf::kEllipse, 4);
  Word(r.bottom);
  Word(r.right);
  Word(r.top);
  Word(r.left);
  End();
}

void MetafileRecorder::RoundRect(const MetaRect& r, int32_t cornerWidth, int32_t cornerHeight) {
  Begin(wmf::kRoundRect, 6);
  Word(cornerHeight);
  Word(cornerWidth);
  Word(r.bottom);
  Word(r.right);
  Word(r.top);
  Word(r.left);
  End();
}

void MetafileRecorder::Text(int32_t x, int32_t y, std::string_view text, uint16_t options,
                            const MetaRect& rect) {
  // A text longer than one record holds is cut: no report line comes near that.
  constexpr size_t kMaxText = (wmf::kMaxRecordWords - 16) * 2;
  if (text.size() > kMaxText) text = text.substr(0, kMaxText);
  // The rectangle is written only when the clipped or opaque option is set; the parameter count
  // and the bytes appended must agree on this.
  const bool withRect = (options & (wmf::kTextClipped | wmf::kTextOpaque)) != 0;
  Begin(wmf::kExtTextOut, 4 + (withRect ? 4 : 0) + (text.size() + 1) / 2);
  Word(y);
  Word(x);
  Raw16(uint16_t(text.size()));
  Raw16(options);
  if (withRect) {
    Word(rect.left);
    Word(rect.top);
    Word(rect.right);
    Word(rect.bottom);
  }
  Bytes(text.data(), text.size());
  End();
}

void MetafileRecorder::StripOfRows(const MetaRect& dest, const MetaDib& dib, int32_t firstRow,
                                   int32_t rows, int32_t sourceLeft, int32_t sourceWidth) {
  // The strip is always written as 24-bit pixels whatever the source format. Lines are padded to 4
  // bytes, so 3 columns take 9 bytes padded to 12.
  const uint32_t stride = ((uint32_t(sourceWidth) * 24 + 31) / 32) * 4;
  const uint32_t bitsBytes = stride * uint32_t(rows);
  Begin(wmf::kStretchDib, 0);
  Raw32(wmf::kSourceCopy);
  Raw16(wmf::kDibRgbColours);
  Word(rows);         // source height
  Word(sourceWidth);  // source width
  Word(0);            // source y
  Word(0);            // source x
  Word(dest.bottom - dest.top);
  Word(dest.right - dest.left);
  Word(dest.top);
  Word(dest.left);
  // BITMAPINFOHEADER
  Raw32(wmf::kBitmapInfoHeaderBytes);
  Raw32(uint32_t(sourceWidth));
  // The height is positive, so the bitmap is bottom-up, which is why the loop below fills it in
  // reverse row order.
  Raw32(uint32_t(rows));
  Raw16(1);
  Raw16(24);
  Raw32(0);
  Raw32(bitsBytes);
  Raw32(0);
  Raw32(0);
  Raw32(0);
  Raw32(0);
  const size_t at = records_.size();
  // The pixel area is allocated zeroed in one step, so the padding bytes at the end of each line
  // are zero.
  records_.resize(at + bitsBytes, 0);
  for (int32_t r = 0; r < rows; ++r) {
    // Bottom-up: the strip's last row comes first.
    const int32_t sourceRow = firstRow + rows - 1 - r;
    uint8_t* line = records_.data() + at + size_t(r) * stride;
    for (int32_t x = 0; x < sourceWidth; ++x) {
      // Pixel() returns 0 for anything outside the source, so such pixels come out black.
      const uint32_t c = dib.Pixel(sourceLeft + x, sourceRow);
      line[x * 3] = wmf::Blue(c);
      line[x * 3 + 1] = wmf::Green(c);
      line[x * 3 + 2] = wmf::Red(c);
    }
  }
  End();
}

void MetafileRecorder::StretchDib(const MetaRect& dest, const MetaRect& source,
                                  const MetaDib& dib) {
  // The source rectangle is clamped into the bitmap. An empty or inverted result draws nothing.
  const int32_t left = std::clamp(source.left, 0, dib.width);
  const int32_t right = std::clamp(source.right, left, dib.width);
  const int32_t top = std::clamp(source.top, 0, dib.height);
  const int32_t bottom = std::clamp(source.bottom, top, dib.height);
  if (right <= left || bottom <= top) return;
  const int32_t width = right - left;
  const int32_t height = bottom - top;
  // Columns first: a strip must hold at least one whole row.
  const uint32_t roomBytes = (wmf::kMaxRecordWords - kDibRecordFixedWords) * 2;
  // A whole row's padded stride is at most 3·columns + 3 bytes, and subtracting 4 before dividing
  // keeps it below roomBytes. This means at least one row always fits in a strip.
  const int32_t maxColumns = int32_t((roomBytes - 4) / 3);  // 24-bit rows, padded to 4 bytes
  for (int32_t x0 = 0; x0 < width; x0 += maxColumns) {
    const int32_t columns = std::min(maxColumns, width - x0);
    const uint32_t stride = ((uint32_t(columns) * 24 + 31) / 32) * 4;
    // Rows per strip is what fits after the stride, and never less than 1.
    const int32_t rowsPerStrip = std::max<int32_t>(1, int32_t(roomBytes / stride));
    for (int32_t y0 = 0; y0 < height; y0 += rowsPerStrip) {
      const int32_t rows = std::min(rowsPerStrip, height - y0);
      MetaRect part;
      const int64_t dw = dest.right - dest.left;
      const int64_t dh = dest.bottom - dest.top;
      // Each edge is computed from its cumulative position in 64-bit arithmetic, so neighbouring
      // strips share edges exactly. With a destination height of 25 and strips of 4, 4 and 2 rows
      // out of 10, the tops are 0, 10 and 20 and the bottoms 10, 20 and 25.
      part.left = dest.left + int32_t(dw * x0 / width);
      part.right = dest.left + int32_t(dw * (x0 + columns) / width);
      part.top = dest.top + int32_t(dh * y0 / height);
      part.bottom = dest.top + int32_t(dh * (y0 + rows) / height);
      StripOfRows(part, dib, top + y0, rows, left + x0, columns);
    }
  }
}

}  // namespace mivo::report
