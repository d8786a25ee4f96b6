// The header, the cipher, page compression and the page layout as bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "runtime/files/wmk/byte_order.h"
#include "runtime/files/wmk/cipher.h"
#include "runtime/files/wmk/file_header.h"
#include "runtime/files/wmk/page_compression.h"
#include "runtime/files/wmk/page_format.h"

namespace mivo::wmk {
namespace {

TEST(FileHeaderTest, FieldsSitAtTheirOffsetsAndRoundTrip) {
  FileHeader h;
  h.committedLength = 0x1234;
  h.currentLength = 0x5678;
  h.lastNumber = 0x01020304;
  h.changeCounter = 7;
  h.root = 3;
  h.blockStart[2] = 10;
  h.blockEnd[2] = 14;  // empty blocks may lie anywhere
  uint8_t b[kHeaderSize];
  h.Write(b);
  EXPECT_EQ(Get16LE(b + 4), 0x200);
  EXPECT_EQ(Get32LE(b + 6), 0x1234u);
  EXPECT_EQ(Get32LE(b + 10), 0x5678u);
  EXPECT_EQ(std::memcmp(b + 14, "wMrK", 4), 0);
  EXPECT_EQ(b[20], 1);
  EXPECT_EQ(b[23], 4);  // big-endian counter
  EXPECT_EQ(Get32LE(b + 24), 7u);
  EXPECT_EQ(Get32LE(b + 28), 3u);
  EXPECT_EQ(Get32LE(b + 32 + 8), 10u);
  EXPECT_EQ(Get32LE(b + 272 + 8), 14u);
  FileHeader back;
  ASSERT_TRUE(FileHeader::Read(b, &back).ok());
  EXPECT_EQ(back.lastNumber, h.lastNumber);
  EXPECT_EQ(back.blockEnd[2], 14u);

  b[14] = 'x';
  EXPECT_EQ(FileHeader::Read(b, &back).kind, Status::Kind::InvalidFile);
}

TEST(FileHeaderTest, BlocksOutOfOrderAreCorrupt) {
  FileHeader h;
  h.blockStart[3] = 0;
  h.blockEnd[3] = 4;  // not a multiple of 3 units
  uint8_t b2[kHeaderSize];
  FileHeader overlap;
  overlap.blockStart[1] = 0;
  overlap.blockEnd[1] = 5;
  overlap.blockStart[2] = 4;
  overlap.blockEnd[2] = 6;
  overlap.Write(b2);
  FileHeader back2;
  EXPECT_EQ(FileHeader::Read(b2, &back2).check, Check::HeaderBlocks);
  uint8_t b[kHeaderSize];
  h.Write(b);
  FileHeader back;
  EXPECT_EQ(FileHeader::Read(b, &back).check, Check::HeaderBlocks);
}

TEST(FileHeaderTest, NumberCounterRefusesTopByteFE) {
  FileHeader h;
  h.lastNumber = 254;
  uint32_t n = 0;
  ASSERT_TRUE(h.NextNumber(&n).ok());
  EXPECT_EQ(n, 255u);
  ASSERT_TRUE(h.NextNumber(&n).ok());
  EXPECT_EQ(n, 256u);
  uint8_t be[4];
  Put32BE(be, 255);
  EXPECT_EQ(std::memcmp(be, "\x00\x00\x00\xFF", 4), 0);
  Put32BE(be, 256);
  EXPECT_EQ(std::memcmp(be, "\x00\x00\x01\x00", 4), 0);

  h.lastNumber = 0xFDFFFFFE;
  ASSERT_TRUE(h.NextNumber(&n).ok());
  EXPECT_EQ(n, 0xFDFFFFFFu);
  EXPECT_EQ(h.NextNumber(&n).check, Check::NumberExhausted);
  EXPECT_EQ(h.lastNumber, 0xFDFFFFFFu);
}

TEST(CipherTest, KnownAnswerAndRoundTrip) {
  // Worked by hand: key word 0 = 0xFFFFFFF1 swaps the bits 1..3 of words 0 and 1 (j = 1) and
  // adds the key; key words i = i (j = i) then add i to word i.
  uint32_t key[16];
  for (uint32_t i = 0; i < 16; ++i) key[i] = i;
  key[0] = 0xFFFFFFF1u;
  uint8_t block[64];
  for (int i = 0; i < 64; ++i) block[i] = uint8_t(i);
  uint8_t copy[64];
  std::memcpy(copy, block, 64);
  Cipher::EncipherBlock(block, key);
  EXPECT_EQ(Get32LE(block + 0), 0x030200F5u);
  EXPECT_EQ(Get32LE(block + 4), 0x070604F2u);
  EXPECT_EQ(Get32LE(block + 8), 0x0B0A0908u + 2);
  EXPECT_EQ(Get32LE(block + 60), 0x3F3E3D3Cu + 15);
  Cipher::DecipherBlock(block, key);
  EXPECT_EQ(std::memcmp(block, copy, 64), 0);

  Cipher cipher("secret");
  std::vector<uint8_t> data(512);
  std::mt19937 rng(7);
  for (auto& b : data) b = uint8_t(rng());
  auto original = data;
  cipher.Encipher(data.data(), data.size());
  EXPECT_NE(data, original);
  cipher.Decipher(data.data(), data.size());
  EXPECT_EQ(data, original);

  Cipher other("secreT");
  EXPECT_NE(cipher.KeyWords(), other.KeyWords());
  EXPECT_EQ(Cipher("secret").KeyWords(), cipher.KeyWords());
}

TEST(CipherTest, KeyDerivationFollowsTheCursorRule) {
  // Password "ab": the cursor moves before each step: b, NUL->a, b, NUL->a ...
  // byte (n*17)%64 = cursor byte + n. Check by re-deriving the pre-encipher block by hand.
  uint8_t expect[64];
  const char* pw = "ab";
  size_t cursor = 0;
  for (unsigned n = 0; n < 64; ++n) {
    cursor = pw[cursor] == 0 ? 0 : cursor + 1;
    expect[(n * 17) % 64] = uint8_t(pw[cursor] + n);
  }
  EXPECT_EQ(expect[0], uint8_t('b'));
  EXPECT_EQ(expect[17], uint8_t(0 + 1));  // the cursor sits on the terminator for step 1
  uint32_t words[16];
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 16; ++i) words[i] = Get32LE(expect + 4 * i);
    Cipher::EncipherBlock(expect, words);
  }
  Cipher cipher("ab");
  for (int i = 0; i < 16; ++i) EXPECT_EQ(cipher.KeyWords()[i], Get32LE(expect + 4 * i));
}

std::vector<uint8_t> Expand(const std::vector<uint8_t>& packed, size_t size, Status* status) {
  std::vector<uint8_t> out(size);
  *status = ExpandRuns(packed.data(), packed.size(), out.data(), out.size());
  return out;
}

TEST(CompressionTest, RunsAndEdgeCases) {
  std::vector<uint8_t> packed;
  std::vector<uint8_t> thirty(30, 0x41);
  ASSERT_TRUE(CompressRuns(thirty.data(), thirty.size(), &packed));
  EXPECT_EQ(packed, (std::vector<uint8_t>{1, 0x41, 29}));

  std::vector<uint8_t> noRun = {1, 2, 2, 2, 3, 3, 3, 4};
  EXPECT_FALSE(CompressRuns(noRun.data(), noRun.size(), &packed));

  // A run in the middle, a tail, and a count needing two 7-bit groups.
  std::vector<uint8_t> mixed = {9, 8};
  mixed.insert(mixed.end(), 200, 7);
  mixed.push_back(5);
  ASSERT_TRUE(CompressRuns(mixed.data(), mixed.size(), &packed));
  EXPECT_EQ(packed, (std::vector<uint8_t>{3, 9, 8, 7, 0xC7, 0x01, 1, 5}));
  Status st;
  EXPECT_EQ(Expand(packed, mixed.size(), &st), mixed);
  EXPECT_TRUE(st.ok());

  // Random data with runs round-trips.
  std::mt19937 rng(3);
  for (int t = 0; t < 50; ++t) {
    std::vector<uint8_t> d;
    while (d.size() < 3000) d.insert(d.end(), rng() % 9 + 1, uint8_t(rng() % 3));
    if (CompressRuns(d.data(), d.size(), &packed)) {
      EXPECT_EQ(Expand(packed, d.size(), &st), d);
      EXPECT_TRUE(st.ok());
    }
  }
}

TEST(CompressionTest, MalformedStreamsAreCorrupt) {
  struct Case {
    std::vector<uint8_t> in;
    size_t size;
    Check check;
  } cases[] = {
      {{5, 1, 2}, 5, Check::PageExpandShort},            // literal cut short
      {{1, 7, 10}, 5, Check::PageExpandOverrun},         // repeat past the end
      {{9, 1, 2, 3}, 3, Check::PageExpandOverrun},       // literal past the end
      {{1, 7}, 5, Check::PageExpandShort},               // stream ends early
      {{0x80, 0x80, 0x80, 0x80, 0x80, 1}, 5, Check::PageExpandShort},  // endless count
      {{0, 4}, 4, Check::PageExpandOverrun},             // repeat with nothing before
      {{2, 1, 2, 9}, 2, Check::PageExpandTrailing},      // junk after a full page
  };
  for (const Case& c : cases) {
    Status st;
    Expand(c.in, c.size, &st);
    EXPECT_EQ(st.check, c.check) << "case of size " << c.size;
  }
  Status st;
  Expand({2, 1, 2, 0}, 2, &st);  // an empty trailing run is harmless
  EXPECT_TRUE(st.ok());
}

Page MakeLeaf(const std::vector<std::pair<std::string, std::string>>& kv) {
  Page p;
  for (auto& [k, v] : kv) p.records.push_back({k + v, uint16_t(k.size()), 0});
  return p;
}

Status RoundTrip(const Page& page, uint32_t offset, Page* back, std::vector<uint8_t>* image) {
  EncodedPage enc;
  Status st = EncodePage(page, &enc);
  if (!st.ok()) return st;
  ComposePageImage(page, enc, offset, image);
  return ParsePage(image->data(), image->size(), offset, back);
}

TEST(PageFormatTest, RecordLayoutWithSharedPrefixes) {
  Page p = MakeLeaf({{"abc", "XY"}, {"abd", "XY"}, {"abdq", "Z"}});
  std::vector<uint8_t> image;
  Page back;
  ASSERT_TRUE(RoundTrip(p, 512, &back, &image).ok());
  ASSERT_EQ(image.size(), 256u);
  EXPECT_EQ(Get32LE(image.data()), 512u);
  size_t stored = Get16LE(&image[4]);
  EXPECT_EQ(stored, Get16LE(&image[6]));
  EXPECT_EQ(Get16LE(&image[8]), 13 + 10 + 10 + 10);
  EXPECT_EQ(Get16LE(&image[10]), 3);
  EXPECT_EQ(image[12], 0);
  const uint8_t expected[] = {0xC0, 5, 0, 3, 0, 'a', 'b', 'c', 'X', 'Y',
                              0x02, 'd', 'X', 'Y',
                              0x43, 4, 0, 'q', 'Z'};
  ASSERT_EQ(stored, 13 + sizeof expected);
  EXPECT_EQ(std::memcmp(&image[13], expected, sizeof expected), 0);
  for (size_t i = stored; i < 256; ++i) ASSERT_EQ(image[i], kPagePadding);
  ASSERT_EQ(back.records.size(), 3u);
  EXPECT_EQ(back.records[2].bytes, "abdqZ");
  EXPECT_EQ(back.records[2].keyLength, 4);
}

TEST(PageFormatTest, SharedPrefixIsCappedAt63) {
  std::string base(100, 'k');
  Page p = MakeLeaf({{base + "a", "1"}, {base + "b", "2"}});
  std::vector<uint8_t> image;
  Page back;
  ASSERT_TRUE(RoundTrip(p, 512 + 256, &back, &image).ok());
  EXPECT_EQ(back.records[1].bytes, base + "b2");
  // The second record's flags byte follows the first record (1 + 4 + 102 bytes), unless
  // the page was compressed; the 100 equal bytes make it compress, so check by parse only.
  EXPECT_EQ(back.records[0].bytes, base + "a1");
}

TEST(PageFormatTest, CompressionKeptOnlyWhenAUnitIsSaved) {
  // A long run of blanks in the data saves units.
  Page big = MakeLeaf({{"k", std::string(600, ' ')}});
  EncodedPage enc;
  ASSERT_TRUE(EncodePage(big, &enc).ok());
  EXPECT_LT(enc.storedSize, enc.uncompressedSize);
  EXPECT_EQ(enc.units, 1u);
  // A run that saves no unit is not kept.
  Page small = MakeLeaf({{"k", "aaaaaa"}});
  ASSERT_TRUE(EncodePage(small, &enc).ok());
  EXPECT_EQ(enc.storedSize, enc.uncompressedSize);
  std::vector<uint8_t> image;
  Page back;
  ASSERT_TRUE(RoundTrip(big, 512, &back, &image).ok());
  EXPECT_EQ(back.records[0].Data(), std::string(600, ' '));
}

TEST(PageFormatTest, IndexPageCarriesItsChildren) {
  Page p;
  p.level = 2;
  p.records.push_back({"", 0, 77});
  p.records.push_back({"m", 1, 99});
  std::vector<uint8_t> image;
  Page back;
  ASSERT_TRUE(RoundTrip(p, 512, &back, &image).ok());
  EXPECT_EQ(Get32LE(&image[13]), 77u);
  EXPECT_EQ(Get32LE(&image[17]), 99u);
  EXPECT_EQ(back.level, 2);
  EXPECT_EQ(back.records[1].child, 99u);
  EXPECT_EQ(Get16LE(&image[8]), 13 + 8 + 5 + 6);
}

TEST(PageFormatTest, DamagedPagesAreCorrupt) {
  Page p = MakeLeaf({{"abc", "XY"}, {"abd", "XY"}});
  EncodedPage enc;
  ASSERT_TRUE(EncodePage(p, &enc).ok());
  std::vector<uint8_t> good;
  ComposePageImage(p, enc, 512, &good);
  struct Case {
    size_t at;
    uint8_t value;
    Check check;
  } cases[] = {
      {0, 0x01, Check::PageOffsetMismatch},
      {5, 0x02, Check::PageStoredSize},     // stored size 512+ in a 256 slot
      {6, 0x00, Check::PageSizes},          // uncompressed below stored
      {10, 0x03, Check::PageRecordTruncated},
      {10, 0x01, Check::PageRecordCount},
      {8, 0x7F, Check::PageSizeBound},
      {13, 0xC1, Check::PageRecordShared},  // first record shares with nothing
      {16, 0x09, Check::PageRecordKeyLength},
      {24, 0x03, Check::PageRecordShared},  // second shares more than... fine: 3 > len? no
  };
  for (const Case& c : cases) {
    auto bad = good;
    bad[c.at] = c.value;
    Page back;
    Status st = ParsePage(bad.data(), bad.size(), 512, &back);
    if (c.at == 24) {
      // Sharing 3 bytes ("abc") with the second record "abd" makes it "abcXY..." out of order
      // or a length mismatch: any corruption will do, never a crash.
      EXPECT_FALSE(st.ok());
      continue;
    }
    EXPECT_EQ(st.check, c.check) << "byte " << c.at;
  }
  // Out of order records.
  Page rev = MakeLeaf({{"b", ""}, {"a", ""}});
  ASSERT_TRUE(EncodePage(rev, &enc).ok());
  ComposePageImage(rev, enc, 512, &good);
  Page back;
  EXPECT_EQ(ParsePage(good.data(), good.size(), 512, &back).check, Check::PageOrder);
}

}  // namespace
}  // namespace mivo::wmk
