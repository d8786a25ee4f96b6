// The placeable header of a page file.
#include "runtime/report/placeable_header.h"

#include <algorithm>

#include "runtime/report/metafile_format.h"

namespace mivo::report {

namespace {

// Saturates instead of wrapping: 40000 becomes 32767 and -40000 becomes -32768, so an oversized
// page still gives the largest box the 16-bit fields can hold.
int16_t Clamp16(int64_t v) { return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

// Writes the low byte first (little-endian), filling out[at] and out[at + 1]; `at` must be at most
// 20.
void Put16(std::array<uint8_t, 22>& out, size_t at, uint16_t v) {
  out[at] = uint8_t(v & 0xFF);
  out[at + 1] = uint8_t(v >> 8);
}

// Reads a little-endian word; the caller must make sure `b` holds at least at + 2 bytes.
uint16_t Get16(std::span<const uint8_t> b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }

}  // namespace

PlaceableHeader PageFileHeader(const PageGeometry& page) {
  PlaceableHeader h;
  // The box spans the printable page plus the offset on both sides, so it covers the whole sheet:
  // StandardPage gives 4800 + 2 * 150 = 5100 across.
  int64_t width = int64_t(page.pageWidth) + 2 * int64_t(page.offsetX);
  int64_t height = int64_t(page.pageHeight) + 2 * int64_t(page.offsetY);
  // Resolutions below 1 count as 1, so the ratios below never divide by zero.
  const int64_t rx = std::max(page.resolutionX, 1);
  const int64_t ry = std::max(page.resolutionY, 1);
  // Only the dimension with the coarser resolution is stretched. Example: rx 300, ry 600 and width
  // 2550 give 2550 * 600 / 300 = 5100, and units per inch become 600.
  if (ry > rx) width = width * ry / rx;
  if (rx > ry) height = height * rx / ry;
  h.right = Clamp16(width);
  h.bottom = Clamp16(height);
  h.unitsPerInch = uint16_t(std::clamp<int64_t>(std::max(rx, ry), 1, UINT16_MAX));
  return h;
}

// Built from the encoded bytes, so the result always equals the word that EncodePlaceableHeader
// stores at byte 20.
uint16_t PlaceableChecksum(const PlaceableHeader& h) {
  const auto bytes = EncodePlaceableHeader(h);
  uint16_t sum = 0;
  // Exclusive-or of the ten words at bytes 0..18; the reserved bytes are zero after encoding and
  // add nothing.
  for (size_t i = 0; i < 20; i += 2) sum ^= Get16(bytes, i);
  return sum;
}

std::array<uint8_t, 22> EncodePlaceableHeader(const PlaceableHeader& h) {
  // Value-initialised, so the reserved bytes 16..19 stay zero.
  std::array<uint8_t, 22> out{};
  Put16(out, 0, uint16_t(wmf::kPlaceableKey & 0xFFFF));
  Put16(out, 2, uint16_t(wmf::kPlaceableKey >> 16));
  Put16(out, 4, 0);
  // Casting the signed coordinates keeps their two's-complement bits; DecodePlaceableHeader casts
  // them back to int16_t.
  Put16(out, 6, uint16_t(h.left));
  Put16(out, 8, uint16_t(h.top));
  Put16(out, 10, uint16_t(h.right));
  Put16(out, 12, uint16_t(h.bottom));
  Put16(out, 14, h.unitsPerInch);
  // 16..19 reserved
  uint16_t sum = 0;
  for (size_t i = 0; i < 20; i += 2) sum ^= Get16(out, i);
  Put16(out, 20, sum);
  return out;
}

bool DecodePlaceableHeader(std::span<const uint8_t> bytes, PlaceableHeader* header) {
  // This length check guards every read below, which reach byte 21.
  if (bytes.size() < wmf::kPlaceableHeaderBytes) return false;
  const uint32_t key = uint32_t(Get16(bytes, 0)) | (uint32_t(Get16(bytes, 2)) << 16);
  if (key != wmf::kPlaceableKey || Get16(bytes, 4) != 0) return false;
  uint16_t sum = 0;
  // The sum is taken over the bytes as given, reserved ones included, so a header whose reserved
  // bytes are not zero still passes if its checksum covers them.
  for (size_t i = 0; i < 20; i += 2) sum ^= Get16(bytes, i);
  if (sum != Get16(bytes, 20)) return false;
  PlaceableHeader h;
  h.left = int16_t(Get16(bytes, 6));
  h.top = int16_t(Get16(bytes, 8));
  h.right = int16_t(Get16(bytes, 10));
  h.bottom = int16_t(Get16(bytes, 12));
  h.unitsPerInch = Get16(bytes, 14);
  // `*header` is written only when everything passes; on every false return the caller's header is
  // left unchanged.
  if (h.right <= h.left || h.bottom <= h.top || h.unitsPerInch == 0) return false;
  *header = h;
  return true;
}

}  // namespace mivo::report
