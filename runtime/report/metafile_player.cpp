// Plays a Windows metafile onto a MetafileCanvas, record by record.
#include "runtime/report/metafile_player.h"

#include <algorithm>
#include <optional>
#include <variant>
#include <vector>

#include "runtime/report/metafile_format.h"

namespace mivo::report {

namespace {

// There is no bounds check here: every caller first makes sure the bytes lie inside the span.
uint16_t Get16(std::span<const uint8_t> b, size_t at) {
  return uint16_t(b[at] | (b[at + 1] << 8));
}
uint32_t Get32(std::span<const uint8_t> b, size_t at) {
  return uint32_t(Get16(b, at)) | (uint32_t(Get16(b, at + 2)) << 16);
}

// An object the player keeps but does not draw with (palettes, regions, pattern brushes).
struct OtherObject {};
using Object = std::variant<OtherObject, MetaFont, MetaPen, MetaBrush>;

// The table may not grow past this many entries, the count a 16-bit object index can address.
constexpr size_t kMaxObjects = 0xFFFF;

// The parameters of one record, read with bounds checks: any read past the record's end
// marks the reader failed and gives 0.
class Params {
 public:
  // Each failed read sets ok_ and gives 0 or an empty span. ok_ never returns to true, so a record
  // handler can make all its reads and then check ok() once.
  explicit Params(std::span<const uint8_t> params) : p_(params) {}
  bool ok() const { return ok_; }
  size_t Left() const { return p_.size() - at_; }
  int16_t S16() { return int16_t(U16()); }
  uint16_t U16() {
    if (Left() < 2) return Fail16();
    const uint16_t v = Get16(p_, at_);
    at_ += 2;
    return v;
  }
  uint32_t U32() {
    if (Left() < 4) {
      ok_ = false;
      at_ = p_.size();
      return 0;
    }
    const uint32_t v = Get32(p_, at_);
    at_ += 4;
    return v;
  }
  uint8_t U8() {
    if (Left() < 1) {
      ok_ = false;
      return 0;
    }
    return p_[at_++];
  }
  std::span<const uint8_t> Take(size_t n) {
    if (Left() < n) {
      ok_ = false;
      at_ = p_.size();
      return {};
    }
    auto s = p_.subspan(at_, n);
    at_ += n;
    return s;
  }
  std::span<const uint8_t> Rest() { return Take(Left()); }

 private:
  uint16_t Fail16() {
    ok_ = false;
    at_ = p_.size();
    return 0;
  }
  std::span<const uint8_t> p_;
  size_t at_ = 0;
  bool ok_ = true;
};

class Player {
 public:
  Player(MetafileCanvas& canvas, const PlayOptions& options) : c_(canvas), o_(options) {}

  PlayResult Play(std::span<const uint8_t> mf) {
    PlayResult result;
    // The metafile header is 9 words, 18 bytes. A placeable header in front of it fails the type
    // check.
    if (mf.size() < wmf::kHeaderWords * 2u) return Fail(result, PlayStatus::kBadHeader, 0);
    const uint16_t type = Get16(mf, 0);
    const uint16_t headerWords = Get16(mf, 2);
    const uint16_t version = Get16(mf, 4);
    if ((type != wmf::kMemoryMetafile && type != wmf::kDiskMetafile) ||
        headerWords != wmf::kHeaderWords ||
        (version != wmf::kVersion300 && version != wmf::kVersion100)) {
      return Fail(result, PlayStatus::kBadHeader, 0);
    }
    size_t at = wmf::kHeaderWords * 2u;
    while (true) {
      // The record header is the record's size in words (32 bits) and its function (16 bits). Its
      // size is checked against the 0x8000-word limit, then against the 3-word minimum, then
      // against the bytes left.
      if (mf.size() - at < wmf::kRecordHeaderWords * 2) {
        return Fail(result, PlayStatus::kTruncated, at);
      }
      const uint32_t words = Get32(mf, at);
      const uint16_t function = Get16(mf, at + 4);
      if (words > wmf::kMaxRecordWords) return Fail(result, PlayStatus::kRecordTooLarge, at);
      if (words < wmf::kRecordHeaderWords) return Fail(result, PlayStatus::kBadRecord, at);
      const size_t bytes = size_t(words) * 2;
      if (bytes > mf.size() - at) return Fail(result, PlayStatus::kTruncated, at);
      // The end-of-file record counts as played. Bytes after it are ignored.
      if (function == wmf::kEof) {
        ++result.records;
        return result;
      }
      // The parameters exclude the 6-byte record header. A failure is reported with the byte
      // offset of the record that failed.
      Params params(mf.subspan(at + 6, bytes - 6));
      if (!Record(function, params)) return Fail(result, PlayStatus::kBadRecord, at);
      ++result.records;
      at += bytes;
    }
  }

 private:
  static PlayResult& Fail(PlayResult& r, PlayStatus status, size_t at) {
    r.status = status;
    r.faultOffset = at;
    return r;
  }

  // The play options shift drawing coordinates by an offset. Window origin and extent records are
  // passed on unshifted.
  int32_t X(int16_t v) const { return int32_t(v) + o_.offsetX; }
  int32_t Y(int16_t v) const { return int32_t(v) + o_.offsetY; }

  // A new object takes the lowest free slot of the table.
  bool Add(Object object) {
    while (firstFree_ < objects_.size() && objects_[firstFree_]) ++firstFree_;
    if (firstFree_ == objects_.size()) {
      if (objects_.size() >= kMaxObjects) return false;
      objects_.emplace_back();
    }
    objects_[firstFree_] = std::move(object);
    ++firstFree_;
    return true;
  }

  // Reads bottom, right, top, left (the order rectangles take in drawing records).
  MetaRect ReversedRect(Params& p) const {
    MetaRect r;
    // Each read takes a 16-bit value, and the offsets are added afterwards in 32 bits.
    r.bottom = Y(p.S16());
    r.right = X(p.S16());
    r.top = Y(p.S16());
    r.left = X(p.S16());
    return r;
  }

  bool Record(uint16_t function, Params& p) {
    switch (function) {
      case wmf::kSetWindowOrg: {
        // These parameters come in reverse order: y first, then x. Window records reach the canvas
        // only when the options ask for them.
        const int16_t y = p.S16(), x = p.S16();
        if (p.ok() && o_.windowRecords) c_.SetWindowOrigin(x, y);
        return p.ok();
      }
      case wmf::kSetWindowExt: {
        const int16_t h = p.S16(), w = p.S16();
        if (p.ok() && o_.windowRecords) c_.SetWindowExtent(w, h);
        return p.ok();
      }
      // SaveDc has no parameters to check, so it always succeeds.
      case wmf::kSaveDc:
        c_.SaveState();
        return true;
      case wmf::kRestoreDc: {
        const int16_t which = p.S16();
        if (p.ok()) c_.RestoreState(which);
        return p.ok();
      }
      case wmf::kSetBkMode: {
        const uint16_t mode = p.U16();
        if (p.ok()) c_.SetBackgroundMode(mode);
        return p.ok();
      }
      case wmf::kSetTextAlign: {
        const uint16_t align = p.U16();
        if (p.ok()) c_.SetTextAlign(align);
        return p.ok();
      }
      case wmf::kSetTextColor: {
        const uint32_t colour = p.U32();
        // The colour's high byte is dropped.
        if (p.ok()) c_.SetTextColour(colour & 0xFFFFFF);
        return p.ok();
      }
      case wmf::kSetBkColor: {
        const uint32_t colour = p.U32();
        if (p.ok()) c_.SetBackgroundColour(colour & 0xFFFFFF);
        return p.ok();
      }
      case wmf::kCreateFontIndirect: {
        MetaFont f;
        f.height = p.S16();
        f.width = p.S16();
        f.escapement = p.S16();
        // The orientation is read and discarded; only the escapement is kept.
        p.S16();  // orientation
        f.weight = p.S16();
        f.italic = p.U8() != 0;
        f.underline = p.U8() != 0;
        f.strikeOut = p.U8() != 0;
        f.charset = p.U8();
        p.Take(4);  // precisions, quality, pitch and family
        if (!p.ok()) return false;
        // The face name is at most 32 bytes and ends at its first NUL. A record with no bytes left
        // here gets an empty face.
        const auto face = p.Take(std::min<size_t>(p.Left(), wmf::kFaceNameBytes));
        for (uint8_t ch : face) {
          if (ch == 0) break;
          f.face.push_back(char(ch));
        }
        return Add(std::move(f));
      }
      case wmf::kCreatePenIndirect: {
        MetaPen pen;
        pen.style = p.U16();
        pen.width = p.S16();
        // The pen's second width value is skipped.
        p.S16();
        pen.colour = p.U32() & 0xFFFFFF;
        return p.ok() && Add(pen);
      }
      case wmf::kCreateBrushIndirect: {
        MetaBrush brush;
        brush.style = p.U16();
        brush.colour = p.U32() & 0xFFFFFF;
        brush.hatch = p.U16();
        return p.ok() && Add(brush);
      }
      case 0x00F7:   // create palette
      case 0x01F9:   // create pattern brush
      case 0x0142:   // create DIB pattern brush
      case 0x06FF:   // create region
        // Objects that are never drawn still take a slot, so later object indices match the file.
        return Add(OtherObject{});
      case wmf::kSelectObject: {
        const uint16_t index = p.U16();
        // Selecting a bad index or an emptied slot makes the record malformed. Selecting an
        // OtherObject changes nothing on the canvas.
        if (!p.ok() || index >= objects_.size() || !objects_[index]) return false;
        const Object& object = *objects_[index];
        if (auto* font = std::get_if<MetaFont>(&object)) c_.SetFont(*font);
        if (auto* pen = std::get_if<MetaPen>(&object)) c_.SetPen(*pen);
        if (auto* brush = std::get_if<MetaBrush>(&object)) c_.SetBrush(*brush);
        return true;
      }
      case wmf::kDeleteObject: {
        const uint16_t index = p.U16();
        if (!p.ok() || index >= objects_.size() || !objects_[index]) return false;
        objects_[index].reset();
        // The deleted slot becomes the lowest free slot if it lies below the current one.
        firstFree_ = std::min<size_t>(firstFree_, index);
        return true;
      }
      case wmf::kMoveTo:
      case wmf::kLineTo: {
        const int16_t y = p.S16(), x = p.S16();
        if (!p.ok()) return false;
        if (function == wmf::kMoveTo) c_.MoveTo(X(x), Y(y));
        else c_.LineTo(X(x), Y(y));
        return true;
      }
      case wmf::kRectangle:
      case wmf::kEllipse: {
        const MetaRect r = ReversedRect(p);
        if (!p.ok()) return false;
        if (function == wmf::kRectangle) c_.Rectangle(r);
        else c_.Ellipse(r);
        return true;
      }
      case wmf::kRoundRect: {
        const int16_t h = p.S16(), w = p.S16();
        const MetaRect r = ReversedRect(p);
        if (p.ok()) c_.RoundRect(r, w, h);
        return p.ok();
      }
      case wmf::kTextOut: {
        const int16_t length = p.S16();
        if (!p.ok() || length < 0) return false;
        // The string is padded to an even byte count, and the coordinates follow it.
        const auto text = p.Take((size_t(length) + 1) & ~size_t{1});
        const int16_t y = p.S16(), x = p.S16();
        if (!p.ok()) return false;
        // The text is a view into the metafile bytes. It stays valid only as long as the caller's
        // metafile does.
        c_.Text(X(x), Y(y), AsText(text, size_t(length)), 0, MetaRect{});
        return true;
      }
      case wmf::kExtTextOut: {
        const int16_t y = p.S16(), x = p.S16();
        const int16_t length = p.S16();
        const uint16_t options = p.U16();
        if (!p.ok() || length < 0) return false;
        MetaRect rect;
        // The clip rectangle is present only when clipping or an opaque background is asked for.
        // Otherwise the canvas gets an empty rectangle.
        if (options & (wmf::kTextClipped | wmf::kTextOpaque)) {
          rect.left = X(p.S16());
          rect.top = Y(p.S16());
          rect.right = X(p.S16());
          rect.bottom = Y(p.S16());
        }
        // Some writers leave out the pad byte of an odd text at the record's end.
        const size_t textBytes = std::min(p.Left(), (size_t(length) + 1) & ~size_t{1});
        // At least `length` text bytes must be there. Any character spacing array after the text
        // is left unread.
        if (!p.ok() || textBytes < size_t(length)) return false;
        const auto text = p.Take(textBytes);
        c_.Text(X(x), Y(y), AsText(text, size_t(length)), options, rect);
        return true;
      }
      case wmf::kStretchDib:
        return StretchDib(p);
      default:
        // Unknown functions are accepted and counted as played without drawing anything.
        return true;  // not drawn by us
    }
  }

  static std::string_view AsText(std::span<const uint8_t> bytes, size_t length) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), length);
  }

  // The record's parameters run raster operation, colour use, source height and width, source y
  // and x, destination height and width, destination y and x, and then the bitmap info header,
  // colour table and rows.
  bool StretchDib(Params& p) {
    p.U32();  // raster operation: every copy is drawn as a plain copy
    const uint16_t colourUse = p.U16();
    const int16_t srcHeight = p.S16(), srcWidth = p.S16();
    const int16_t ySrc = p.S16(), xSrc = p.S16();
    const int16_t destHeight = p.S16(), destWidth = p.S16();
    const int16_t yDest = p.S16(), xDest = p.S16();
    if (!p.ok()) return false;
    auto info = p.Rest();
    if (info.size() < wmf::kBitmapInfoHeaderBytes) return false;
    const uint32_t headerSize = Get32(info, 0);
    const int32_t width = int32_t(Get32(info, 4));
    const int32_t height = int32_t(Get32(info, 8));
    const uint16_t planes = Get16(info, 12);
    const uint16_t bitCount = Get16(info, 14);
    const uint32_t compression = Get32(info, 16);
    const uint32_t coloursUsed = Get32(info, 32);
    if (headerSize < wmf::kBitmapInfoHeaderBytes || headerSize > info.size()) return false;
    if (width <= 0 || height <= 0 || planes != 1) return false;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32) {
      return false;
    }
    // Compressed and top-down bitmaps are not drawn (our recorder writes neither).
    if (compression != 0 || colourUse != wmf::kDibRgbColours) return true;
    uint64_t paletteEntries = 0;
    // Bitmaps of 8 bits or fewer carry a colour table of coloursUsed entries, or 2^bitCount
    // entries when coloursUsed is 0. For example, 8 bits gives 256 entries, which is 1024 bytes.
    // Deeper bitmaps have no table.
    if (bitCount <= 8) paletteEntries = coloursUsed ? coloursUsed : (1u << bitCount);
    if (paletteEntries > 256) return false;
    const uint64_t paletteBytes = paletteEntries * 4;
    // The stride is computed in 64 bits so that large sizes cannot wrap. For example, a width of
    // 10 at 24 bits gives (240 + 31) / 32 * 4 = 32 bytes a row.
    const uint64_t stride = ((uint64_t(width) * bitCount + 31) / 32) * 4;
    const uint64_t bitsBytes = stride * uint64_t(height);
    if (headerSize + paletteBytes + bitsBytes > info.size()) return false;
    MetaDib dib;
    dib.width = width;
    dib.height = height;
    dib.bitCount = bitCount;
    dib.palette = info.subspan(headerSize, size_t(paletteBytes));
    dib.bits = info.subspan(size_t(headerSize + paletteBytes), size_t(bitsBytes));
    // The source rectangle counts its y from the bitmap's bottom row.
    MetaRect source;
    source.left = xSrc;
    source.right = int32_t(xSrc) + srcWidth;
    // For example, height 100, ySrc 10 and srcHeight 20 give source rows 70 to 90 counted from the
    // top.
    source.bottom = height - ySrc;
    source.top = source.bottom - srcHeight;
    MetaRect dest;
    // Only the destination's corner is shifted; the width and height are added to it as they are.
    dest.left = X(xDest);
    dest.top = Y(yDest);
    dest.right = dest.left + destWidth;
    dest.bottom = dest.top + destHeight;
    c_.StretchDib(dest, source, dib);
    return true;
  }

  MetafileCanvas& c_;
  const PlayOptions& o_;
  std::vector<std::optional<Object>> objects_;
  size_t firstFree_ = 0;
};

}  // namespace

const char* PlayStatusText(PlayStatus status) {
  switch (status) {
    case PlayStatus::kOk: return "played";
    case PlayStatus::kBadHeader: return "not a metafile";
    case PlayStatus::kTruncated: return "metafile ends too early";
    case PlayStatus::kRecordTooLarge: return "metafile record too large";
    case PlayStatus::kBadRecord: return "malformed metafile record";
  }
  // Reached only for a value outside the listed statuses.
  return "unknown";
}

PlayResult PlayMetafile(std::span<const uint8_t> metafile, MetafileCanvas& canvas,
                        const PlayOptions& options) {
  return Player(canvas, options).Play(metafile);
}

}  // namespace mivo::report
