// Record compression: token headers, the choice of runs, and round trips.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "runtime/queue/record_compression.h"

namespace mivo {
namespace {

// CompressRecord returns the number of bytes written. A result of 0, as when the output would not
// fit, yields an empty vector.
std::vector<uint8_t> Compress(const std::vector<uint8_t>& data, size_t capacity) {
  std::vector<uint8_t> out(capacity);
  out.resize(CompressRecord(data.data(), data.size(), out.data(), out.size()));
  return out;
}

// Within each 256-byte block, i * 7 runs through every byte value, and adjacent bytes always
// differ, so nothing can form a run.
std::vector<uint8_t> Distinct(size_t n) {
  std::vector<uint8_t> data(n);
  for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 256);
  return data;
}

// Each case gives an input and the exact bytes expected. The lengths 63, 8191, 8192 and 65536 sit
// where the header grows, from one byte before the repeated value for 63 zeros to five bytes for
// 65536.
TEST(RecordCompression, WritesTheExpectedTokens) {
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    std::vector<uint8_t> expected;
  };
  std::vector<uint8_t> literal64 = Distinct(64);
  // The two header bytes, then the bytes. Filled in place: inserting the bytes behind a
  // two-byte vector draws a false -Warray-bounds finding from GCC 12 when optimising.
  std::vector<uint8_t> header64(2 + literal64.size());
  header64[0] = 0xC0;
  header64[1] = 0x40;
  std::copy(literal64.begin(), literal64.end(), header64.begin() + 2);
  std::vector<Case> cases = {
      {"200 blanks: one repeat token", std::vector<uint8_t>(200, ' '), {0x40, 0xC8, ' '}},
      {"63 zeros", std::vector<uint8_t>(63, 0), {0x3F, 0x00}},
      {"8191 repeats", std::vector<uint8_t>(8191, 'x'), {0x5F, 0xFF, 'x'}},
      {"8192 repeats", std::vector<uint8_t>(8192, 'x'), {0x7F, 0x00, 0x20, 'x'}},
      {"65536 repeats", std::vector<uint8_t>(65536, 'x'), {0x70, 0x00, 0x00, 0x01, 0x00, 'x'}},
      {"64-byte literal", literal64, header64},
      {"three equal bytes stay literal", {1, 1, 1, 2}, {0x84, 1, 1, 1, 2}},
      {"four equal bytes repeat", {9, 1, 1, 1, 1, 9}, {0x81, 9, 0x04, 1, 0x81, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sixteen spare bytes of capacity let every case fit.
    EXPECT_EQ(Compress(c.data, c.data.size() + 16), c.expected);
  }
}

// 200 distinct bytes need 202: two bytes of header plus the data. A capacity of 184 fails and 202
// fits exactly; 200 blanks need three bytes, so two are not enough.
TEST(RecordCompression, FailsWhenTheOutputDoesNotFit) {
  std::vector<uint8_t> data = Distinct(200);
  EXPECT_TRUE(Compress(data, 200 - 16).empty());
  EXPECT_EQ(Compress(data, 202).size(), 202u);  // header of two bytes, then the bytes
  EXPECT_TRUE(Compress(std::vector<uint8_t>(200, ' '), 2).empty());
}

TEST(RecordCompression, RoundTripsRandomDataAndBoundaryLengths) {
  std::mt19937 random(1234);
  // The lengths sit on both sides of the header boundaries and beyond 65536.
  const size_t lengths[] = {1, 3, 4, 63, 64, 65, 8191, 8192, 8193, 65535, 65536, 70000};
  for (size_t n : lengths) {
    for (int shape = 0; shape < 4; ++shape) {
      SCOPED_TRACE(testing::Message() << "length " << n << " shape " << shape);
      std::vector<uint8_t> data(n);
      for (size_t i = 0; i < n; ++i) {
        switch (shape) {
          case 0: data[i] = static_cast<uint8_t>(random()); break;               // literals
          case 1: data[i] = 'a'; break;                                          // one run
          // Two bytes in three are blanks and the rest random, mixing short runs with literals.
          case 2: data[i] = static_cast<uint8_t>(random() % 3 ? ' ' : random()); break;
          // Values 0 to 3 are held for a few bytes each; the divisor is drawn afresh for each
          // byte, so run lengths vary.
          default: data[i] = static_cast<uint8_t>((i / (1 + random() % 9)) & 3); break;
        }
      }
      // The n / 32 + 16 extra bytes leave room for headers when the data does not shrink.
      std::vector<uint8_t> packed = Compress(data, n + n / 32 + 16);
      ASSERT_FALSE(packed.empty());
      std::vector<uint8_t> back(n);
      ASSERT_TRUE(DecompressRecord(packed.data(), packed.size(), back.data(), n));
      EXPECT_EQ(back, data);
      // Decoding only the first half checks that a prefix stops exactly where asked: the guard
      // byte 0xEE after it must survive.
      size_t prefix = n / 2;
      std::vector<uint8_t> front(prefix + 1, 0xEE);
      ASSERT_TRUE(DecompressRecordPrefix(packed.data(), packed.size(), front.data(), prefix));
      EXPECT_TRUE(std::equal(front.begin(), front.begin() + static_cast<long>(prefix), data.begin()));
      EXPECT_EQ(front[prefix], 0xEE);  // nothing written beyond the prefix
    }
  }
}

// Each text either decodes to a length other than size, leaves bytes over, or ends inside a token.
TEST(RecordCompression, RejectsDamagedText) {
  std::vector<uint8_t> out(100);
  struct Case {
    const char* name;
    std::vector<uint8_t> text;
    size_t size;
  };
  std::vector<Case> cases = {
      {"too short", {0x05, 'x'}, 6},
      {"too long", {0x07, 'x'}, 6},
      {"trailing bytes", {0x06, 'x', 0x01}, 6},
      {"literal cut off", {0x84, 1, 2}, 4},
      {"header cut off", {0x7F, 0x06}, 6},
      {"empty text", {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(DecompressRecord(c.text.data(), c.text.size(), out.data(), c.size));
  }
  // This text decodes to five bytes, so a prefix of five succeeds and a prefix of six does not.
  std::vector<uint8_t> cut = {0x05, 'x'};
  EXPECT_FALSE(DecompressRecordPrefix(cut.data(), cut.size(), out.data(), 6));
  EXPECT_TRUE(DecompressRecordPrefix(cut.data(), cut.size(), out.data(), 5));
}

}  // namespace
}  // namespace mivo
