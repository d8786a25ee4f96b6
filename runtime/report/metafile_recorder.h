// Records drawing into a Windows metafile in memory.
//
// Contract:
//  - Every MetafileCanvas call appends the matching record; fonts, pens and brushes become
//    objects of the metafile's object table (created when they change, the replaced one
//    deleted), so a recording never holds more than three objects at a time.
//  - Coordinates must fit signed 16 bits; larger ones are clamped to the nearest bound.
//  - Bitmaps are written as one or more StretchDIB records of whole rows, each within the
//    player's record limit (wmf::kMaxRecordWords), so that every recording plays back.
//  - Finish() writes the end record and returns the metafile bytes (header included); the
//    recorder then starts empty again.
// Everything the recorder writes, MetafilePlayer reads.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "runtime/report/metafile_canvas.h"

namespace mivo::report {

class MetafileRecorder final : public MetafileCanvas {
 public:
  MetafileRecorder();

  // The metafile so far, closed with its end record; the recorder is reset.
  std::vector<uint8_t> Finish();
  // Bytes recorded so far (records only).
  size_t RecordedBytes() const { return records_.size(); }
  bool Empty() const { return recordCount_ == 0; }

  void SetWindowOrigin(int32_t x, int32_t y) override;
  void SetWindowExtent(int32_t width, int32_t height) override;
  void SaveState() override;
  void RestoreState(int16_t which) override;
  void SetFont(const MetaFont& font) override;
  void SetPen(const MetaPen& pen) override;
  void SetBrush(const MetaBrush& brush) override;
  void SetTextColour(uint32_t colour) override;
  void SetBackgroundColour(uint32_t colour) override;
  void SetBackgroundMode(uint16_t mode) override;
  void SetTextAlign(uint16_t align) override;
  void MoveTo(int32_t x, int32_t y) override;
  void LineTo(int32_t x, int32_t y) override;
  void Rectangle(const MetaRect& rect) override;
  void Ellipse(const MetaRect& rect) override;
  void RoundRect(const MetaRect& rect, int32_t cornerWidth, int32_t cornerHeight) override;
  void Text(int32_t x, int32_t y, std::string_view text, uint16_t options,
            const MetaRect& rect) override;
  void StretchDib(const MetaRect& dest, const MetaRect& source, const MetaDib& dib) override;

 private:
  // Which of the three selected objects a slot holds.
  enum Selected { kFontObject, kPenObject, kBrushObject, kSelectedCount };

  void Begin(uint16_t function, size_t parameterWords);
  void Word(int32_t value);  // clamped to 16 bits
  void Raw16(uint16_t value);
  void Raw32(uint32_t value);
  void Bytes(const void* data, size_t length);  // padded to whole words
  void End();
  int CreateObject();                   // the lowest free slot of the object table
  void Replace(Selected which, int slot);  // selects `slot`, deletes what it replaces
  void StripOfRows(const MetaRect& dest, const MetaDib& dib, int32_t firstRow, int32_t rows,
                   int32_t sourceLeft, int32_t sourceWidth);

  std::vector<uint8_t> records_;
  size_t recordStart_ = 0;
  uint32_t maxRecordWords_ = 0;
  uint32_t recordCount_ = 0;
  std::vector<bool> slots_;  // object table: in use
  int selected_[kSelectedCount] = {-1, -1, -1};
  std::optional<MetaFont> font_;
  std::optional<MetaPen> pen_;
  std::optional<MetaBrush> brush_;
};

}  // namespace mivo::report
