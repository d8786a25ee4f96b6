// The placeable header of a page file: 22 bytes before the metafile that say how large the
// picture is and how many of its units make an inch.
//
// Layout (little-endian): key 0x9AC6CDD7 (32 bits), handle 0 (16), bounding box left, top,
// right, bottom (signed 16 each), units per inch (16), reserved 0 (32), checksum (16): the
// exclusive-or of the ten 16-bit words before it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace mivo::report {

struct PlaceableHeader {
  int16_t left = 0;
  int16_t top = 0;
  int16_t right = 0;
  int16_t bottom = 0;
  uint16_t unitsPerInch = 0;
  bool operator==(const PlaceableHeader&) const = default;
};

// What a page file's header is made from: the printer's page (printable area) in device
// units, its unprintable offsets and its resolutions in dots per inch.
struct PageGeometry {
  int32_t pageWidth = 0;
  int32_t pageHeight = 0;
  int32_t offsetX = 0;
  int32_t offsetY = 0;
  int32_t resolutionX = 0;
  int32_t resolutionY = 0;
};

// The header of a page: the box covers the page and the offsets on both sides; the units per
// inch are the larger resolution, and the box's other dimension is rescaled by the ratio of
// the resolutions so that the units are square.
PlaceableHeader PageFileHeader(const PageGeometry& page);

uint16_t PlaceableChecksum(const PlaceableHeader& header);
std::array<uint8_t, 22> EncodePlaceableHeader(const PlaceableHeader& header);
// False when the bytes do not begin with a sound placeable header (key, handle and
// checksum are checked; a box without area or 0 units per inch are refused).
bool DecodePlaceableHeader(std::span<const uint8_t> bytes, PlaceableHeader* header);

}  // namespace mivo::report
