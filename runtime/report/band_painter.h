// Draws the controls of one report band into a metafile canvas: each control's text from its
// value and picture (or its own text, or the page number), lines, boxes, group frames and
// images, in the band's own coordinates (logical units, the band's top-left corner at 0, 0).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime/report/metafile_canvas.h"
#include "runtime/window/description.h"

namespace mivo::report {

// A picture for an image control, decoded by whoever can (the print backend installs a
// decoder); rows top-down, three bytes a pixel (red, green, blue).
struct DecodedImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgb;
};
using ImageDecoder = std::function<bool(const std::string& name, DecodedImage* image)>;
// Installs the decoder of image controls (none: images are drawn as an empty frame).
void InstallImageDecoder(ImageDecoder decoder);

// Converts report units to logical page units.
struct UnitScale {
  int32_t unitsPerInch = 1000;  // thousandths of an inch
  int32_t dotsX = 600;
  int32_t dotsY = 600;
  int32_t X(int64_t v) const { return int32_t(v * dotsX / unitsPerInch); }
  int32_t Y(int64_t v) const { return int32_t(v * dotsY / unitsPerInch); }
};

struct BandDrawing {
  UnitScale scale;
  const desc::FontDesc* defaultFont = nullptr;  // the report's font (none: "Arial" 10)
  int32_t pageNumber = 1;                        // shown by page-number controls
  int32_t fromY = 0;    // report units: the part of the band that starts here ...
  int32_t toY = 0;      // ... and ends here (controls whose top lies in between are drawn)
  // The value of a bound control; none = the control shows its own text.
  std::function<std::optional<std::string>(const desc::ControlDesc&)> value;
};

void DrawBand(const desc::ControlDesc& band, const BandDrawing& drawing, MetafileCanvas& canvas);

// The text a control shows: the page number or its value under its picture, else its text.
std::string ControlText(const desc::ControlDesc& control, const BandDrawing& drawing);

}  // namespace mivo::report
