// The metafile recorder and player: what one writes the other reads back, images within the
// record limit, the placeable header, and hostile metafiles refused without harm.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/report/metafile_format.h"
#include "runtime/report/metafile_player.h"
#include "runtime/report/metafile_recorder.h"
#include "runtime/report/placeable_header.h"
#include "tests/runtime/report/drawing_log.h"

namespace mivo::report {
namespace {

using testing::DrawingLog;

// Records a small picture and returns the metafile's bytes from Finish. It holds window setup, two
// fonts, a right-aligned clipped text, a plain text with an empty clip, a solid line and a
// rectangle under a null brush.
std::vector<uint8_t> SamplePicture() {
  MetafileRecorder r;
  r.SetWindowOrigin(-150, -150);
  r.SetWindowExtent(5100, 6600);
  r.SetFont(MetaFont{"Arial", -83, 0, 0, 700});
  r.SetTextAlign(wmf::kAlignRight);
  r.Text(4000, 100, "Mivo Companies", wmf::kTextClipped, MetaRect{0, 100, 4000, 200});
  r.SetFont(MetaFont{"Courier", -50});
  r.Text(10, 20, "odd", 0, MetaRect{});
  r.SetPen(MetaPen{wmf::kPenSolid, 3, 0});
  r.MoveTo(10, 500);
  r.LineTo(4000, 500);
  r.SetBrush(MetaBrush{wmf::kBrushNull});
  r.Rectangle(MetaRect{5, 6, 70, 80});
  return r.Finish();
}

// Playback through DrawingLog must give the same window, and texts carrying the font and alignment
// in force when each was drawn. The line and rectangle must come back unchanged.
TEST(MetafileRecorder, WhatItRecordsPlaysBack) {
  const auto picture = SamplePicture();
  DrawingLog log;
  const PlayResult played = PlayMetafile(picture, log);
  ASSERT_TRUE(played) << PlayStatusText(played.status);
  EXPECT_EQ(log.originX, -150);
  EXPECT_EQ(log.extentY, 6600);
  ASSERT_EQ(log.texts.size(), 2u);
  EXPECT_EQ(log.texts[0].text, "Mivo Companies");
  EXPECT_EQ(log.texts[0].face, "Arial");
  EXPECT_EQ(log.texts[0].height, -83);
  EXPECT_EQ(log.texts[0].align, wmf::kAlignRight);
  EXPECT_EQ(log.texts[1].text, "odd");
  EXPECT_EQ(log.texts[1].face, "Courier");
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], (MetaRect{10, 500, 4000, 500}));
  ASSERT_EQ(log.rectangles.size(), 1u);
  EXPECT_EQ(log.rectangles[0], (MetaRect{5, 6, 70, 80}));

  // The header's size is the whole metafile in words; its largest record is named.
  const uint32_t words = uint32_t(picture[6] | picture[7] << 8 | picture[8] << 16);
  // Bytes 6 to 8 are read little-endian, and twice the word count must equal the byte count.
  EXPECT_EQ(words * 2, picture.size());
}

// Offsets are added to every coordinate: the text at (4000, 100) lands at (5000, 93), and the line
// from x 10 to 4000 at y 500 becomes 1010 to 5000 at y 493.
TEST(MetafilePlayer, OffsetsMoveEveryCoordinate) {
  DrawingLog log;
  PlayOptions options;
  options.offsetX = 1000;
  options.offsetY = -7;
  options.windowRecords = false;
  ASSERT_TRUE(PlayMetafile(SamplePicture(), log, options));
  EXPECT_EQ(log.extentX, 0) << "window records are not passed on";
  EXPECT_EQ(log.texts[0].x, 5000);
  EXPECT_EQ(log.texts[0].y, 93);
  EXPECT_EQ(log.lines[0], (MetaRect{1010, 493, 5000, 493}));
}

// 500 font and pen changes would pile up objects. The object count in bytes 10 and 11 must stay at
// four or fewer, and all 500 texts must still play.
TEST(MetafileRecorder, ObjectsAreReplacedNotPiledUp) {
  MetafileRecorder r;
  for (int i = 0; i < 500; ++i) {
    r.SetFont(MetaFont{"Arial", int16_t(-10 - i % 7)});
    r.SetPen(MetaPen{wmf::kPenSolid, int16_t(i % 3), 0});
    r.Text(i, i, "x", 0, MetaRect{});
  }
  const auto picture = r.Finish();
  const uint16_t objects = uint16_t(picture[10] | picture[11] << 8);
  EXPECT_LE(objects, 4);
  DrawingLog log;
  ASSERT_TRUE(PlayMetafile(picture, log));
  EXPECT_EQ(log.texts.size(), 500u);
}

// An image far larger than one record is split into strips that each stay within the limit
// and together cover the destination; the pixels keep their colours.
TEST(MetafileRecorder, LargeImagesAreSplitWithinTheRecordLimit) {
  // At 24 bits a row takes 700 * 3 = 2100 bytes, already a multiple of four, so the stride formula
  // gives 2100 and the image takes 840000 bytes, far more than one record.
  const int32_t w = 700, h = 400;
  std::vector<uint8_t> bits(size_t(((w * 24 + 31) / 32) * 4) * h);
  const size_t stride = ((w * 24 + 31) / 32) * 4;
  for (int32_t row = 0; row < h; ++row) {       // bottom-up: row 0 of bits is the bottom
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = bits.data() + size_t(row) * stride + size_t(x) * 3;
      p[0] = uint8_t(row);           // blue: the bottom-up row
      p[1] = uint8_t(x);             // green
      p[2] = 0x40;                   // red
    }
  }
  MetaDib dib;
  dib.width = w;
  dib.height = h;
  dib.bits = bits;
  MetafileRecorder r;
  // The source covers the whole image; the destination is 1400 by 800 units.
  r.StretchDib(MetaRect{100, 200, 1500, 1000}, MetaRect{0, 0, w, h}, dib);
  const auto picture = r.Finish();
  // Bytes 12 to 15 hold the size of the largest record, in words.
  const uint32_t maxRecord =
      uint32_t(picture[12] | picture[13] << 8 | picture[14] << 16 | picture[15] << 24);
  EXPECT_LE(maxRecord, wmf::kMaxRecordWords);

  DrawingLog log;
  ASSERT_TRUE(PlayMetafile(picture, log));
  // There must be several strips, the first starting at the destination's top-left and the last
  // ending at its bottom-right.
  ASSERT_GT(log.bitmaps.size(), 1u);
  EXPECT_EQ(log.bitmaps.front().left, 100);
  EXPECT_EQ(log.bitmaps.front().top, 200);
  EXPECT_EQ(log.bitmaps.back().right, 1500);
  EXPECT_EQ(log.bitmaps.back().bottom, 1000);
  // The first strip starts with the image's top-left pixel: red 0x40, green 0, blue = h-1.
  EXPECT_EQ(log.bitmapCorners.front(), wmf::Rgb(0x40, 0, uint8_t(h - 1)));
}

// The page is 4958 by 6800 units at 600 per inch. Its checksum, 23687, is 0x5C87, stored low byte
// first at bytes 20 and 21. Decoding round-trips, and flipping one bit of byte 10 makes it refuse.
TEST(PlaceableHeader, ChecksumOfTheLetterPageAt600Dpi) {
  PlaceableHeader h;
  h.right = 4958;
  h.bottom = 6800;
  h.unitsPerInch = 600;
  EXPECT_EQ(PlaceableChecksum(h), 23687);
  const auto bytes = EncodePlaceableHeader(h);
  EXPECT_EQ(bytes[20] | bytes[21] << 8, 0x5C87);
  EXPECT_EQ(bytes[0], 0xD7);
  EXPECT_EQ(bytes[3], 0x9A);
  PlaceableHeader back;
  ASSERT_TRUE(DecodePlaceableHeader(bytes, &back));
  EXPECT_EQ(back, h);
  auto broken = bytes;
  broken[10] ^= 1;
  EXPECT_FALSE(DecodePlaceableHeader(broken, &back));
}

// Each case yields 5100 by 6600 at 600 per inch. With equal resolutions that is 4800 + 150 + 150 =
// 5100; at half the horizontal resolution it is (2400 + 75 + 75) * 2 = 5100.
TEST(PlaceableHeader, BoxFromThePrinterPage) {
  struct Case {
    PageGeometry page;
    PlaceableHeader expected;
  };
  const Case cases[] = {
      // Equal resolutions: page plus both offsets.
      {{4800, 6300, 150, 150, 600, 600}, {0, 0, 5100, 6600, 600}},
      // Vertical resolution twice the horizontal: units per inch are the vertical one, and
      // the right edge is doubled so that units are square.
      {{2400, 6300, 75, 150, 300, 600}, {0, 0, 5100, 6600, 600}},
      // And the other way round: the bottom edge is doubled.
      {{4800, 3150, 150, 75, 600, 300}, {0, 0, 5100, 6600, 600}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PageFileHeader(c.page), c.expected) << c.page.resolutionX << "x" << c.page.resolutionY;
  }
}

// Hostile metafiles: each is refused with a status, never read past its end.
std::vector<uint8_t> WithRecord(std::vector<uint8_t> record) {
  // Writes a fixed 18-byte header, then the record as given.
  std::vector<uint8_t> mf = {1, 0, 9, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  mf.insert(mf.end(), record.begin(), record.end());
  return mf;
}

// Little-endian writers, low byte first.
void Le32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
void Le16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}

// A record's size counts 16-bit words: four bytes of size and two of function make 3, plus one
// word per parameter. A nonzero sizeOverride writes a different size.
std::vector<uint8_t> Record(uint16_t function, std::vector<uint16_t> params,
                            uint32_t sizeOverride = 0) {
  std::vector<uint8_t> r;
  Le32(r, sizeOverride ? sizeOverride : uint32_t(3 + params.size()));
  Le16(r, function);
  for (uint16_t p : params) Le16(r, p);
  return r;
}

// Builds a StretchDIB record: the raster operation, a zero word and eight coordinate words of 10.
// Then come a 40-byte bitmap info header with width, height, one plane, the bit depth and six zero
// fields, and finally dataBytes of pixel data.
std::vector<uint8_t> DibRecord(int32_t width, int32_t height, uint16_t bits, size_t dataBytes) {
  std::vector<uint8_t> r;
  std::vector<uint8_t> body;
  Le32(body, wmf::kSourceCopy);
  Le16(body, 0);
  for (int i = 0; i < 8; ++i) Le16(body, 10);
  Le32(body, 40);
  Le32(body, uint32_t(width));
  Le32(body, uint32_t(height));
  Le16(body, 1);
  Le16(body, bits);
  for (int i = 0; i < 6; ++i) Le32(body, 0);
  body.resize(body.size() + dataBytes);
  // Pads to an even length so the size is a whole number of words.
  if (body.size() % 2) body.push_back(0);
  Le32(r, uint32_t(3 + body.size() / 2));
  Le16(r, wmf::kStretchDib);
  r.insert(r.end(), body.begin(), body.end());
  return r;
}

// Each malformed input must be refused with its own specific status rather than played.
TEST(MetafilePlayer, RefusesHostileInput) {
  const auto eof = Record(wmf::kEof, {});
  auto then = [&](std::vector<uint8_t> record) {
    record.insert(record.end(), eof.begin(), eof.end());
    return WithRecord(record);
  };
  auto good = SamplePicture();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    PlayStatus expected;
  };
  const Case cases[] = {
      {"empty", {}, PlayStatus::kBadHeader},
      {"not a metafile", std::vector<uint8_t>(40, 0x41), PlayStatus::kBadHeader},
      {"header only", WithRecord({}), PlayStatus::kTruncated},
      {"truncated inside a record", std::vector<uint8_t>(good.begin(), good.end() - 9),
       PlayStatus::kTruncated},
      {"record size past the end", then(Record(wmf::kLineTo, {1, 2}, 200)),
       PlayStatus::kTruncated},
      {"huge record length", then(Record(wmf::kLineTo, {1, 2}, 0xFFFFFFFF)),
       PlayStatus::kRecordTooLarge},
      {"record of 32769 words", then(Record(wmf::kLineTo, {1, 2}, 0x8001)),
       PlayStatus::kRecordTooLarge},
      {"record size below its header", then(Record(wmf::kLineTo, {}, 2)),
       PlayStatus::kBadRecord},
      {"zero record size", then(Record(wmf::kLineTo, {}, 0)), PlayStatus::kBadRecord},
      {"negative text length", then(Record(wmf::kTextOut, {0xFFFF, 0, 0})),
       PlayStatus::kBadRecord},
      {"text longer than its record", then(Record(wmf::kTextOut, {40, 0x4141, 0, 0})),
       PlayStatus::kBadRecord},
      {"negative ExtTextOut length", then(Record(wmf::kExtTextOut, {0, 0, 0x8000, 0})),
       PlayStatus::kBadRecord},
      {"clip rectangle missing", then(Record(wmf::kExtTextOut, {0, 0, 0, wmf::kTextClipped})),
       PlayStatus::kBadRecord},
      {"select of a missing object", then(Record(wmf::kSelectObject, {7})),
       PlayStatus::kBadRecord},
      {"delete of a missing object", then(Record(wmf::kDeleteObject, {0xFFFF})),
       PlayStatus::kBadRecord},
      {"line without its point", then(Record(wmf::kLineTo, {1})), PlayStatus::kBadRecord},
      {"bitmap larger than its record", then(DibRecord(4000, 4000, 24, 16)),
       PlayStatus::kBadRecord},
      {"bitmap of negative width", then(DibRecord(-5, 4, 24, 64)), PlayStatus::kBadRecord},
      {"bitmap of odd depth", then(DibRecord(2, 2, 7, 64)), PlayStatus::kBadRecord},
      {"bitmap with 2^31 rows", then(DibRecord(1, 0x7FFFFFFF, 24, 64)), PlayStatus::kBadRecord},
      {"no end record", WithRecord(Record(wmf::kMoveTo, {1, 2})), PlayStatus::kTruncated},
  };
  for (const auto& c : cases) {
    DrawingLog log;
    const PlayResult result = PlayMetafile(c.bytes, log);
    EXPECT_EQ(result.status, c.expected) << c.what;
  }
  // Unknown records are skipped; a small sound bitmap is drawn.
  DrawingLog log;
  // A function the player does not know is skipped, and play continues to the end record. A 2 by 2
  // bitmap at 24 bits needs rows of 8 bytes, 16 in all, exactly the data given, so it is drawn
  // once.
  EXPECT_TRUE(PlayMetafile(then(Record(0x0626, {1, 2, 3})), log));
  EXPECT_TRUE(PlayMetafile(then(DibRecord(2, 2, 24, 16)), log));
  EXPECT_EQ(log.bitmaps.size(), 1u);
}

}  // namespace
}  // namespace mivo::report
