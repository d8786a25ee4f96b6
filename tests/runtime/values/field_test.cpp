// FieldRef values: text forms, assignment between types, clearing and type names.
#include "runtime/values/field.h"

#include <gtest/gtest.h>

#include <cstring>

namespace mivo {
namespace {

// Ref builds a FieldRef sized to the byte width of the pointed-to variable, for the fixed-width
// numeric types.
template <typename T>
FieldRef Ref(FieldType type, T* value) {
  return FieldRef{type, value, sizeof(T)};
}

// DecimalRef also carries the digit count and decimal places that packed types need. The type
// defaults to Decimal, so PDecimal has to be passed explicitly.
FieldRef DecimalRef(uint8_t* bytes, uint32_t size, uint8_t digits, uint8_t places,
                    FieldType type = FieldType::Decimal) {
  return FieldRef{type, bytes, size, digits, places};
}

TEST(FieldText, NumbersRoundTripThroughText) {
  uint8_t b = 0;
  int16_t s = 0;
  uint16_t us = 0;
  int32_t l = 0;
  uint32_t ul = 0;
  float sr = 0;
  double r = 0;
  uint8_t dec[3];
  uint8_t pdec[3];
  // Each case writes text into its field and reads it back. Integer types clamp out-of-range text
  // to their limits (300 in a Byte gives 255, -5 gives 0), drop fractions toward zero (-12.9 gives
  // -12) and turn unparsable text into 0. Decimal types round half away to their places and always
  // show them (0 gives "0.00", 1.005 gives "1.01"). Cases share variables, which works only
  // because each case writes before it reads.
  struct Case { FieldRef ref; const char* in; const char* out; } cases[] = {
      {Ref(FieldType::Byte, &b), "200", "200"},
      {Ref(FieldType::Byte, &b), "300", "255"},
      {Ref(FieldType::Byte, &b), "-5", "0"},
      {Ref(FieldType::Short, &s), "-32768", "-32768"},
      {Ref(FieldType::Short, &s), "40000", "32767"},
      {Ref(FieldType::UShort, &us), "65535", "65535"},
      {Ref(FieldType::Long, &l), "-12.9", "-12"},
      {Ref(FieldType::Long, &l), "abc", "0"},
      {Ref(FieldType::ULong, &ul), "4294967295", "4294967295"},
      {Ref(FieldType::Date, &l), "80000", "80000"},
      {Ref(FieldType::SReal, &sr), "0.1", "0.1"},
      {Ref(FieldType::Real, &r), "0.1", "0.1"},
      {Ref(FieldType::Real, &r), "-1234567.125", "-1234567.125"},
      {Ref(FieldType::Real, &r), "1e300", "1e+300"},
      {DecimalRef(dec, 3, 5, 2), "-12.5", "-12.50"},
      {DecimalRef(dec, 3, 5, 2), "0", "0.00"},
      {DecimalRef(dec, 3, 5, 2), "1.005", "1.01"},
      {DecimalRef(pdec, 3, 5, 2, FieldType::PDecimal), "-7.25", "-7.25"},
  };
  for (const auto& c : cases) {
    FieldFromText(c.ref, c.in);
    // The failure message names the field type through the same type table that FieldTypeName
    // exposes.
    EXPECT_EQ(FieldToText(c.ref), c.out) << FieldTypeName(static_cast<uint8_t>(c.ref.type)) << " " << c.in;
  }
}

// STRING pads with blanks to its full size and cuts at it. CSTRING and PSTRING both keep one of
// their six bytes for bookkeeping, so they hold at most five characters. Writing shorter text into
// a CSTRING ends it there rather than leaving old characters behind.
TEST(FieldText, TextTypesCopyPadAndCut) {
  char str[6];
  char cstr[6];
  char pstr[6];
  FieldRef s{FieldType::String, str, 6};
  FieldRef c{FieldType::CString, cstr, 6};
  FieldRef p{FieldType::PString, pstr, 6};
  FieldFromText(s, "ab");
  EXPECT_EQ(FieldToText(s), "ab    ");
  FieldFromText(s, "abcdefgh");
  EXPECT_EQ(FieldToText(s), "abcdef");
  FieldFromText(c, "abcdefgh");
  EXPECT_EQ(FieldToText(c), "abcde");
  FieldFromText(c, "xy");
  EXPECT_EQ(FieldToText(c), "xy");
  FieldFromText(p, "abcdefgh");
  EXPECT_EQ(FieldToText(p), "abcde");
  pstr[0] = 100;  // a damaged length byte never reads beyond the field
  EXPECT_EQ(FieldToText(p), "abcde");
}

// A 15-digit decimal with 4 places keeps 12345678901.2345 exactly. Assigning it to a STRING writes
// those digits padded to 20, to a REAL the nearest double, and to a LONG the clamped maximum.
TEST(FieldAssign, ConvertsExactlyBetweenTypes) {
  uint8_t dec[8];
  FieldRef wide{FieldType::Decimal, dec, 8, 15, 4};
  FieldFromText(wide, "12345678901.2345");
  char text[20];
  FieldRef str{FieldType::String, text, 20};
  AssignField(str, wide);
  EXPECT_EQ(FieldToText(str), "12345678901.2345    ");
  double r = 0;
  FieldRef real{FieldType::Real, &r, 8};
  AssignField(real, wide);
  EXPECT_DOUBLE_EQ(r, 12345678901.2345);
  int32_t l = 0;
  AssignField(Ref(FieldType::Long, &l), wide);
  EXPECT_EQ(l, 2147483647);  // saturates
  uint8_t narrow[2];
  FieldRef small{FieldType::Decimal, narrow, 2, 3, 1};
  // The text goes through a STRING, so the assignment also parses it. With 3 digits and 1 place,
  // -3.25 rounds half away from zero to -3.3. Widening back to 4 places keeps the value and shows
  // "-3.3000".
  FieldFromText(str, "-3.25");
  AssignField(small, str);
  EXPECT_EQ(FieldToText(small), "-3.3");
  AssignField(wide, small);
  EXPECT_EQ(FieldToText(wide), "-3.3000");
}

// ClearField fills a STRING with blanks and puts a terminator at the start of a CSTRING. It zeroes
// numbers, and it turns the decimal that held -123.45 into zero.
TEST(FieldClear, BlanksTextsAndZeroesNumbers) {
  char str[4] = {'a', 'b', 'c', 'd'};
  char cstr[4] = {'a', 'b', 'c', 0};
  int32_t l = 77;
  uint8_t dec[3] = {0xF1, 0x23, 0x45};
  ClearField({FieldType::String, str, 4});
  ClearField({FieldType::CString, cstr, 4});
  ClearField(Ref(FieldType::Long, &l));
  ClearField({FieldType::Decimal, dec, 3, 5, 2});
  EXPECT_EQ(std::string(str, 4), "    ");
  EXPECT_EQ(cstr[0], 0);
  EXPECT_EQ(l, 0);
  EXPECT_EQ(FieldToText({FieldType::Decimal, dec, 3, 5, 2}), "0.00");
}

TEST(FieldBinaryFloat, OldFormatsRoundTrip) {
  uint8_t f4[4];
  uint8_t f8[8];
  FieldRef a{FieldType::BFloat4, f4, 4};
  FieldRef b{FieldType::BFloat8, f8, 8};
  // Each value is a sum of powers of two, so it fits both binary float formats without rounding
  // and its text comes back unchanged.
  for (const char* v : {"0", "1", "-2.5", "1024", "0.375"}) {
    FieldFromText(a, v);
    FieldFromText(b, v);
    EXPECT_EQ(FieldToText(a), v);
    EXPECT_EQ(FieldToText(b), v);
  }
  const uint8_t one[4] = {0, 0, 0, 0x81};  // 1.0: exponent 0x81, empty mantissa
  std::memcpy(f4, one, 4);
  EXPECT_EQ(FieldToText(a), "1");
}

// Known type codes map to names, and unknown ones appear as the number in parentheses. The codes
// are not contiguous: 17 and 31 are unnamed, while 18 and 30 are named.
TEST(FieldTypeNames, FollowTheTypeTable) {
  EXPECT_EQ(FieldTypeName(18), "STRING");
  EXPECT_EQ(FieldTypeName(17), "(17)");
  EXPECT_EQ(FieldTypeName(11), "PDECIMAL");
  EXPECT_EQ(FieldTypeName(30), "STDNUM");
  EXPECT_EQ(FieldTypeName(31), "(31)");
  // PSTRING counts as a text type, but MEMO does not.
  EXPECT_TRUE(IsTextType(FieldType::PString));
  EXPECT_FALSE(IsTextType(FieldType::Memo));
}

}  // namespace
}  // namespace mivo
