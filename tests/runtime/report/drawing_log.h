// A canvas that writes down what a metafile draws, for checking pictures in tests: texts with
// their place, lines, rectangles and bitmaps, and the font and window in force.
#pragma once

#include <string>
#include <vector>

#include "runtime/report/metafile_canvas.h"

namespace mivo::testing {

struct DrawnText {
  int32_t x = 0, y = 0;
  std::string text;
  std::string face;
  int32_t height = 0;
  uint16_t align = 0;
};

class DrawingLog final : public report::MetafileCanvas {
 public:
  std::vector<DrawnText> texts;
  std::vector<report::MetaRect> rectangles;
  std::vector<report::MetaRect> lines;  // from (left, top) to (right, bottom)
  std::vector<report::MetaRect> bitmaps;  // destinations
  std::vector<uint32_t> bitmapCorners;    // top-left pixel of each bitmap's source
  int32_t originX = 0, originY = 0, extentX = 0, extentY = 0;
  int saves = 0;

  // The texts joined with "|", in drawing order.
  std::string Texts() const {
    std::string all;
    for (const auto& t : texts) all += (all.empty() ? "" : "|") + t.text;
    return all;
  }
  const DrawnText* Find(const std::string& text) const {
    for (const auto& t : texts) {
      if (t.text == text) return &t;
    }
    return nullptr;
  }

  void SetWindowOrigin(int32_t x, int32_t y) override { originX = x, originY = y; }
  void SetWindowExtent(int32_t w, int32_t h) override { extentX = w, extentY = h; }
  void SaveState() override { ++saves; }
  void RestoreState(int16_t) override { --saves; }
  void SetFont(const report::MetaFont& f) override { font_ = f; }
  void SetPen(const report::MetaPen&) override {}
  void SetBrush(const report::MetaBrush&) override {}
  void SetTextColour(uint32_t) override {}
  void SetBackgroundColour(uint32_t) override {}
  void SetBackgroundMode(uint16_t) override {}
  void SetTextAlign(uint16_t a) override { align_ = a; }
  void MoveTo(int32_t x, int32_t y) override { atX_ = x, atY_ = y; }
  void LineTo(int32_t x, int32_t y) override {
    lines.push_back({atX_, atY_, x, y});
    atX_ = x, atY_ = y;
  }
  void Rectangle(const report::MetaRect& r) override { rectangles.push_back(r); }
  void Ellipse(const report::MetaRect&) override {}
  void RoundRect(const report::MetaRect&, int32_t, int32_t) override {}
  void Text(int32_t x, int32_t y, std::string_view text, uint16_t,
            const report::MetaRect&) override {
    texts.push_back({x, y, std::string(text), font_.face, font_.height, align_});
  }
  void StretchDib(const report::MetaRect& dest, const report::MetaRect& source,
                  const report::MetaDib& dib) override {
    bitmaps.push_back(dest);
    bitmapCorners.push_back(dib.Pixel(source.left, source.top));
  }

 private:
  report::MetaFont font_;
  uint16_t align_ = 0;
  int32_t atX_ = 0, atY_ = 0;
};

}  // namespace mivo::testing
