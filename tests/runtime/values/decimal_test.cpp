// Exact decimal numbers: parsing, rounding, text forms and the packed layouts.
#include "runtime/values/decimal.h"

#include <gtest/gtest.h>

#include <cstring>

namespace mivo {
namespace {

// Plain parses only the leading number of text and ignores whatever ParseDecimalPrefix reports.
// Text with no digits, such as "abc", "-" or ".", leaves the number at zero, and the number is
// then written with at least minPlaces decimals.
std::string Plain(std::string_view text, int minPlaces = 0) {
  DecimalNumber n;
  ParseDecimalPrefix(text, &n);
  return DecimalToText(n, minPlaces);
}

// The cases fix the text rules. Surrounding blanks are skipped and negative zero prints as "0".
// Trailing fraction zeros are dropped unless minPlaces asks for them. Moderate exponents fold into
// plain digits (1.5e3 gives 1500), while very large or very small magnitudes keep exponent form
// (1e300 gives "1e+300").
TEST(DecimalText, ParsesAndWritesPlainDecimal) {
  struct Case { const char* in; int minPlaces; const char* out; } cases[] = {
      {"0", 0, "0"},           {"-0", 0, "0"},          {"  12.50 ", 0, "12.5"},
      {"12.5", 2, "12.50"},    {"-.5", 0, "-0.5"},      {"+7", 0, "7"},
      {"0001200", 0, "1200"},  {"1.5e3", 0, "1500"},    {"1.5E-3", 0, "0.0015"},
      {"12abc", 0, "12"},      {"abc", 0, "0"},         {"", 0, "0"},
      {"1e", 0, "1"},          {"-", 0, "0"},           {".", 0, "0"},
      {"123456789012345678901234567890.123456789", 0, "123456789012345678901234567890.123456789"},
      {"1e300", 0, "1e+300"},  {"-2.5e-60", 0, "-2.5e-60"},
  };
  // The input text is streamed into each failure so the broken case can be found among the rest.
  for (const auto& c : cases) EXPECT_EQ(Plain(c.in, c.minPlaces), c.out) << c.in;
}

// Unlike the prefix parser, ParseDecimal fails when anything but blanks follows the number, and it
// also fails on empty text.
TEST(DecimalText, WholeTextMustBeANumber) {
  DecimalNumber n;
  EXPECT_TRUE(ParseDecimal(" -3.25 ", &n));
  EXPECT_EQ(DecimalToText(n), "-3.25");
  EXPECT_FALSE(ParseDecimal("3.25x", &n));
  EXPECT_FALSE(ParseDecimal("", &n));
}

// Rounding works on the decimal digits themselves, so 1.005 at 2 places gives 1.01 with no binary
// error. Ties go away from zero for either sign, and a result that rounds to zero loses its sign
// (-0.4 gives "0"). Negative places round left of the point, so 1250 at -2 gives 1300.
TEST(DecimalRounding, HalvesAwayFromZero) {
  struct Case { const char* in; int places; const char* out; } cases[] = {
      {"1.005", 2, "1.01"},  {"-1.005", 2, "-1.01"}, {"1.004", 2, "1"},
      {"9.999", 2, "10"},    {"0.5", 0, "1"},        {"0.4", 0, "0"},
      {"0.0005", 3, "0.001"}, {"0.00049", 3, "0"},   {"-0.4", 0, "0"},
      {"99.95", 1, "100"},   {"123", 2, "123"},      {"1250", -2, "1300"},
  };
  for (const auto& c : cases) {
    DecimalNumber n;
    ParseDecimalPrefix(c.in, &n);
    RoundDecimal(&n, c.places);
    EXPECT_EQ(DecimalToText(n), c.out) << c.in << " @" << c.places;
  }
}

TEST(DecimalMachineNumbers, ConvertExactlyAndSaturate) {
  // The expected texts show that the short decimal form of a double is kept (0.1 gives "0.1"), not
  // its full binary expansion.
  EXPECT_EQ(DecimalToText(DecimalFromDouble(0.1)), "0.1");
  EXPECT_EQ(DecimalToText(DecimalFromDouble(-1234.5)), "-1234.5");
  EXPECT_EQ(DecimalToText(DecimalFromDouble(1e21)), "1000000000000000000000");
  EXPECT_EQ(DecimalToText(DecimalFromFloat(0.1f)), "0.1");
  EXPECT_EQ(DecimalToText(DecimalFromInt(INT64_MIN)), "-9223372036854775808");
  DecimalNumber n;
  ParseDecimalPrefix("99999999999999999999999", &n);
  // A value beyond the int64 range clamps to INT64_MAX, and flipping only the sign flag clamps it
  // to INT64_MIN.
  EXPECT_EQ(DecimalToInt(n), INT64_MAX);
  n.negative = true;
  EXPECT_EQ(DecimalToInt(n), INT64_MIN);
  ParseDecimalPrefix("-12.9", &n);
  // Conversion to an integer drops the fraction toward zero, so -12.9 gives -12 and not -13.
  EXPECT_EQ(DecimalToInt(n), -12);
  ParseDecimalPrefix("0.30000000000000004", &n);
  // The 17-digit text converts to exactly the double that 0.1 + 0.2 produces.
  EXPECT_EQ(DecimalToDouble(n), 0.1 + 0.2);
}

TEST(PackedDecimal, RoundTripsThroughBothLayouts) {
  const char* values[] = {"0", "1", "-1", "12.34", "-999.99", "0.01", "-0.01", "500"};
  // Every value must survive both settings of signLast. The text is compared at 2 places so that
  // "500" and "500.00" count as equal.
  for (bool signLast : {false, true}) {
    for (const char* v : values) {
      uint8_t bytes[3];
      DecimalNumber n;
      ParseDecimalPrefix(v, &n);
      // Three bytes hold six nibbles: one for the sign and five for the digits, two of them after
      // the point.
      EXPECT_TRUE(PackDecimal(n, bytes, 3, 5, 2, signLast)) << v;
      EXPECT_EQ(DecimalToText(UnpackDecimal(bytes, 3, 2, signLast), 2),
                DecimalToText(n, 2)) << v << " signLast=" << signLast;
    }
  }
}

// With signLast false, the high nibble of the first byte is the sign (0xF for this negative
// value). The other five nibbles are the digits 1 2 3 4 5, with the point implied two places from
// the right.
TEST(PackedDecimal, LayoutIsSignNibbleThenDigits) {
  uint8_t bytes[3];
  DecimalNumber n;
  ParseDecimalPrefix("-123.45", &n);
  PackDecimal(n, bytes, 3, 5, 2, false);
  EXPECT_EQ(bytes[0] >> 4, 0xF);
  EXPECT_EQ(bytes[0] & 0xF, 1);
  EXPECT_EQ(bytes[1], 0x23);
  EXPECT_EQ(bytes[2], 0x45);
  uint8_t positive[] = {0x01, 0x23, 0x45};
  uint8_t otherNegativeSign[] = {0x81, 0x23, 0x45};
  // Unpacking reads a 0 sign nibble as positive and 0x8 as negative, so 0xF is not the only nibble
  // that marks a negative value.
  EXPECT_EQ(DecimalToText(UnpackDecimal(positive, 3, 2, false)), "123.45");
  EXPECT_EQ(DecimalToText(UnpackDecimal(otherNegativeSign, 3, 2, false)), "-123.45");
}

TEST(PackedDecimal, OverflowSaturatesAndRoundingApplies) {
  uint8_t bytes[3];
  DecimalNumber n;
  ParseDecimalPrefix("-1234.5", &n);
  // -1234.5 needs four integer digits, but 5 digits with 2 places leave room for three.
  // PackDecimal therefore returns false and stores the largest magnitude that fits, keeping the
  // sign: -999.99.
  EXPECT_FALSE(PackDecimal(n, bytes, 3, 5, 2, false));
  EXPECT_EQ(DecimalToText(UnpackDecimal(bytes, 3, 2, false)), "-999.99");
  ParseDecimalPrefix("1.005", &n);
  // The value is rounded half away from zero to the 2 places before packing.
  EXPECT_TRUE(PackDecimal(n, bytes, 3, 5, 2, false));
  EXPECT_EQ(DecimalToText(UnpackDecimal(bytes, 3, 2, false)), "1.01");
  // A damaged digit nibble reads as zero.
  uint8_t damaged[] = {0x0F, 0xA1};
  // Here the sign nibble is 0 (positive) and the digit nibbles are F, A and 1. The first two read
  // as 0, so the digits are 001, which gives "1".
  EXPECT_EQ(DecimalToText(UnpackDecimal(damaged, 2, 0, false)), "1");
}

}  // namespace
}  // namespace mivo
