// CompareFields: the ordering of values of every type and of mixed pairs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "runtime/values/decimal.h"
#include "runtime/values/field.h"

namespace mivo {
namespace {

// A value with its own storage, built from a type and a C++ value or text.
struct Value {
  // Owns the value's storage; ref points into it.
  std::vector<uint8_t> bytes;
  FieldRef ref;

  // The bytes are zero-filled. digits and places matter only for packed decimals.
  Value(FieldType type, uint32_t size, uint8_t digits = 0, uint8_t places = 0)
      : bytes(size, 0) {
    ref = FieldRef{type, bytes.data(), size, digits, places};
  }
  // Rebuilds the reference from the current buffer. Each Value is copied into the Case list and
  // the vector, and a copy's ref would still point into the source's bytes.
  FieldRef field() { return FieldRef{ref.type, bytes.data(), ref.size, ref.digits, ref.places}; }
};

// Stores the in-memory bytes of v, so T must match the field type: double for Real, float for
// SReal, int32_t for Long and Date.
template <typename T>
Value Number(FieldType type, T v) {
  Value value(type, sizeof(T));
  std::memcpy(value.bytes.data(), &v, sizeof(T));
  return value;
}

// A String is blank-padded to size, a PString gets a length byte before the text, and other types
// stay zero-filled, so a shorter CString ends with a NUL. The text must fit.
Value Text(FieldType type, uint32_t size, const std::string& text) {
  Value value(type, size);
  if (type == FieldType::String) std::memset(value.bytes.data(), ' ', size);
  if (type == FieldType::PString) {
    value.bytes[0] = static_cast<uint8_t>(text.size());
    std::memcpy(value.bytes.data() + 1, text.data(), text.size());
  } else {
    std::memcpy(value.bytes.data(), text.data(), text.size());
  }
  return value;
}

// A packed field takes digits/2 + 1 bytes: 5 digits need 3 bytes and 31 need 16. The final
// argument selects the PDecimal layout.
Value Packed(FieldType type, uint8_t digits, uint8_t places, const char* text) {
  Value value(type, digits / 2 + 1u, digits, places);
  DecimalNumber number;
  EXPECT_TRUE(ParseDecimal(text, &number));
  PackDecimal(number, value.bytes.data(), value.ref.size, digits, places, type == FieldType::PDecimal);
  return value;
}

// expected is the sign that CompareFields(a, b) must have.
struct Case {
  const char* name;
  Value a;
  Value b;
  int expected;
};

// Only the sign of a comparison is defined here, so results are reduced to -1, 0 or 1.
int Sign(int v) { return (v > 0) - (v < 0); }

TEST(CompareFields, OrdersValuesOfEveryKind) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Some traced cases: "ab" in 5 blank-padded bytes equals "ab" in 2. "ab" padded with a blank
  // sorts above "ab\t", because tab is below blank. The String "9" sorts above the Long 10 because
  // the two are compared as text. NaN equals NaN and sorts above infinity. 0.1f equals the Real
  // 0.1, yet two SReals compare exactly.
  std::vector<Case> cases = {
      {"long", Number(FieldType::Long, int32_t{-5}), Number(FieldType::Long, int32_t{3}), -1},
      {"ulong beyond int32", Number(FieldType::ULong, uint32_t{0x80000000u}),
       Number(FieldType::ULong, uint32_t{1}), 1},
      {"byte unsigned", Number(FieldType::Byte, uint8_t{200}), Number(FieldType::Byte, uint8_t{20}), 1},
      {"short vs ulong", Number(FieldType::Short, int16_t{-1}), Number(FieldType::ULong, uint32_t{0}), -1},
      {"date", Number(FieldType::Date, int32_t{80000}), Number(FieldType::Date, int32_t{80000}), 0},
      {"real", Number(FieldType::Real, 1.5), Number(FieldType::Real, 1.25), 1},
      {"real zero signs", Number(FieldType::Real, -0.0), Number(FieldType::Real, 0.0), 0},
      {"real nan above inf", Number(FieldType::Real, nan), Number(FieldType::Real, inf), 1},
      {"real nan equal", Number(FieldType::Real, nan), Number(FieldType::Real, nan), 0},
      {"long vs real", Number(FieldType::Long, int32_t{2}), Number(FieldType::Real, 2.5), -1},
      {"sreal vs real as given", Number(FieldType::SReal, 0.1f), Number(FieldType::Real, 0.1), 0},
      {"sreal vs sreal exact", Number(FieldType::SReal, 0.1f), Number(FieldType::SReal, 0.2f), -1},
      {"decimal", Packed(FieldType::Decimal, 5, 2, "12.50"), Packed(FieldType::Decimal, 5, 2, "-99.99"), 1},
      {"decimal negatives", Packed(FieldType::Decimal, 5, 2, "-1.50"), Packed(FieldType::Decimal, 5, 2, "-1.25"), -1},
      {"decimal scales", Packed(FieldType::Decimal, 7, 4, "1.2500"), Packed(FieldType::Decimal, 5, 1, "1.2"), 1},
      {"decimal equal across scales", Packed(FieldType::Decimal, 7, 4, "3.1"),
       Packed(FieldType::Decimal, 3, 1, "3.1"), 0},
      {"decimal 31 digits", Packed(FieldType::Decimal, 31, 0, "9999999999999999999999999999998"),
       Packed(FieldType::Decimal, 31, 0, "9999999999999999999999999999999"), -1},
      {"pdecimal", Packed(FieldType::PDecimal, 5, 2, "-0.01"), Packed(FieldType::PDecimal, 5, 2, "0.00"), -1},
      {"decimal vs pdecimal", Packed(FieldType::Decimal, 5, 2, "7.25"), Packed(FieldType::PDecimal, 7, 3, "7.25"), 0},
      {"decimal vs long", Packed(FieldType::Decimal, 5, 2, "7.01"), Number(FieldType::Long, int32_t{7}), 1},
      {"decimal vs real as given", Packed(FieldType::Decimal, 5, 2, "0.10"), Number(FieldType::Real, 0.1), 0},
      {"decimal vs real", Packed(FieldType::Decimal, 9, 8, "0.30000001"), Number(FieldType::Real, 0.3), 1},
      {"decimal vs inf", Packed(FieldType::Decimal, 9, 0, "999999999"), Number(FieldType::Real, inf), -1},
      {"decimal vs -inf", Packed(FieldType::Decimal, 9, 0, "-999999999"), Number(FieldType::Real, -inf), 1},
      {"string padded", Text(FieldType::String, 5, "ab"), Text(FieldType::String, 2, "ab"), 0},
      {"string below blank", Text(FieldType::String, 2, "ab"), Text(FieldType::CString, 5, "ab\t"), 1},
      {"string unsigned", Text(FieldType::String, 1, "\xE9"), Text(FieldType::String, 1, "z"), 1},
      {"cstring to nul", Text(FieldType::CString, 6, "abc"), Text(FieldType::CString, 6, "abd"), -1},
      {"pstring by length", Text(FieldType::PString, 6, "ab"), Text(FieldType::String, 4, "ab  "), 0},
      {"text vs number", Text(FieldType::String, 4, "12"), Number(FieldType::Long, int32_t{12}), 0},
      {"text vs number as text", Text(FieldType::String, 4, "9"), Number(FieldType::Long, int32_t{10}), 1},
      {"number text with places", Packed(FieldType::Decimal, 5, 2, "-12.5"), Text(FieldType::CString, 8, "-12.50"), 0},
  };
  // SCOPED_TRACE adds the case's name to any failure inside the loop.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Sign(CompareFields(c.a.field(), c.b.field())), c.expected);
    // Swapping the operands must flip the sign; for equal cases, -0 is 0.
    EXPECT_EQ(Sign(CompareFields(c.b.field(), c.a.field())), -c.expected);
  }
}

// A zero-filled decimal is positive zero.
TEST(CompareFields, NegativeZeroDecimalEqualsZero) {
  Value plus(FieldType::Decimal, 3, 5, 2);
  Value minus(FieldType::Decimal, 3, 5, 2);
  minus.bytes[0] = 0xF0;  // sign nibble set, all digits zero
  EXPECT_EQ(CompareFields(plus.field(), minus.field()), 0);
  // Equality with zero holds across different sizes and digit counts as well.
  Value other(FieldType::Decimal, 4, 7, 2);
  EXPECT_EQ(CompareFields(minus.field(), other.field()), 0);
}

}  // namespace
}  // namespace mivo
