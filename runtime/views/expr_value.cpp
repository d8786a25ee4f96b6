// Values of the expression language: exact decimal arithmetic on 64-bit mantissas with a
// floating-point fallback, number texts, blank-padded text comparison and reading bound fields.
#include <charconv>
#include <cmath>
#include <cstring>

#include "runtime/views/decimal_powers.h"
#include "runtime/views/expr_program.h"

namespace mivo {

namespace {

// Largest count of digits after the point that an exact number may carry. A result needing more is
// cut down by FromWide or becomes a binary double.
constexpr int kMaxScale = kMaxDecimalScale;

using Wide = __int128;
// Dividends stay below this, so that one more digit still fits.
constexpr Wide kDivisionLimit = static_cast<Wide>(kPow10[18]) * kPow10[18] * 10;

// Tells whether a 128-bit intermediate result can be stored back into the int64 mantissa of an
// exact value.
bool FitsInt64(Wide value) {
  return value >= static_cast<Wide>(INT64_MIN) && value <= static_cast<Wide>(INT64_MAX);
}

// A wide mantissa with `scale` digits after the point, kept exact when it fits.
ExprValue FromWide(Wide mantissa, int scale) {
  // Drops trailing zero digits, and only while the value does not fit. Nonzero digits are never
  // dropped. Example: mantissa 1500 at scale 20 becomes 150 at 19, then 15 at 18, which fits. A
  // mantissa of 0 only loses scale while the scale is above the limit.
  while (scale > 0 && (scale > kMaxScale || !FitsInt64(mantissa)) && mantissa % 10 == 0) {
    mantissa /= 10;
    --scale;
  }
  // Stays exact only when both the scale and the mantissa fit. Otherwise the digits are kept
  // approximately as a double.
  if (scale <= kMaxScale && FitsInt64(mantissa))
    return ExprValue::Decimal(static_cast<int64_t>(mantissa), scale);
  return ExprValue::Real(static_cast<double>(mantissa) / std::pow(10.0, scale));
}

// Both exact numbers brought to the same scale.
void Align(const ExprValue& a, const ExprValue& b, Wide* ma, Wide* mb, int* scale) {
  *scale = a.scale > b.scale ? a.scale : b.scale;
  *ma = static_cast<Wide>(a.mantissa) * kPow10[*scale - a.scale];
  *mb = static_cast<Wide>(b.mantissa) * kPow10[*scale - b.scale];
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// An integer is an exact decimal with no digits after the point.
ExprValue ExprValue::Integer(int64_t value) { return Decimal(value, 0); }

// Does no range check. Callers must keep scale within 0..kMaxScale, because it is stored in a
// uint8_t and indexes kPow10 elsewhere.
ExprValue ExprValue::Decimal(int64_t mantissa, int scale) {
  ExprValue v;
  v.kind = Kind::Number;
  v.exact = true;
  v.mantissa = mantissa;
  v.scale = static_cast<uint8_t>(scale);
  return v;
}

// Whole values below 9.0e15 in magnitude come back as exact integers. Infinities fail that
// magnitude test and stay real.
ExprValue ExprValue::Real(double value) {
  ExprValue v;
  v.kind = Kind::Number;
  // NaN becomes 0, so no value of the language is NaN.
  if (std::isnan(value)) value = 0;
  // Whole numbers stay exact, so that later comparisons and texts are exact too.
  if (value == std::trunc(value) && std::fabs(value) < 9.0e15) return Integer(static_cast<int64_t>(value));
  v.exact = false;
  v.real = value;
  return v;
}

// Keeps only a view, so the bytes must outlive the value. AddConstant copies constant texts into
// the program's pool for that reason.
ExprValue ExprValue::Text(std::string_view text) {
  ExprValue v;
  v.kind = Kind::Text;
  v.data = text.data();
  v.size = text.size();
  return v;
}

// An exact value is divided by 10^scale. Example: mantissa 125 at scale 2 gives 1.25.
double NumberToDouble(const ExprValue& a) {
  if (!a.exact) return a.real;
  if (a.scale == 0) return static_cast<double>(a.mantissa);
  return static_cast<double>(a.mantissa) / static_cast<double>(kPow10[a.scale]);
}

// Takes surrounding blanks and tabs, an optional sign, digits with at most one point and an
// optional exponent, and the whole trimmed text must be used. Example: "  -12.50 " gives mantissa
// -1250 at scale 2. Exponents, mantissa overflow or more than kMaxScale fraction digits go through
// std::from_chars instead.
bool ParseNumberText(std::string_view text, ExprValue* out) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  std::string_view body = text.substr(begin, end - begin);
  size_t i = 0;
  bool negative = false;
  if (i < body.size() && (body[i] == '+' || body[i] == '-')) negative = body[i++] == '-';
  size_t digitsStart = i;
  int64_t mantissa = 0;
  int scale = 0, digits = 0;
  bool overflow = false, point = false;
  for (; i < body.size(); ++i) {
    char c = body[i];
    // A second point fails the digit test below, ends the run and makes the text invalid, so
    // "1.2.3" is rejected.
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    ++digits;
    if (point) ++scale;
    // After an overflow the loop keeps counting digits, so the text is still checked in full. The
    // value itself is then re-read as a double.
    if (__builtin_mul_overflow(mantissa, 10, &mantissa) ||
        __builtin_add_overflow(mantissa, c - '0', &mantissa))
      overflow = true;
  }
  // At least one digit is required, so ".", "-" and "" are not numbers.
  if (digits == 0) return false;
  bool exponent = false;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    size_t j = i + 1;
    if (j < body.size() && (body[j] == '+' || body[j] == '-')) ++j;
    size_t expDigits = j;
    while (j < body.size() && body[j] >= '0' && body[j] <= '9') ++j;
    // An "e" must be followed by at least one exponent digit, after an optional sign.
    if (j == expDigits) return false;
    exponent = true;
    i = j;
  }
  // Any character left over, as in "12abc", makes the whole text not a number.
  if (i != body.size()) return false;
  if (!overflow && !exponent && scale <= kMaxScale) {
    *out = ExprValue::Decimal(negative ? -mantissa : mantissa, scale);
    return true;
  }
  double real = 0;
  // Starts after the sign, which is applied afterwards, because std::from_chars does not accept a
  // leading '+'.
  std::string_view number = body.substr(digitsStart);
  auto result = std::from_chars(number.data(), number.data() + number.size(), real);
  if (result.ec != std::errc() && result.ec != std::errc::result_out_of_range) return false;
  // An out-of-range result is replaced by HUGE_VAL before the sign is applied.
  if (result.ec == std::errc::result_out_of_range) real = HUGE_VAL;
  *out = ExprValue::Real(negative ? -real : real);
  return true;
}

// The caller's buffer must hold kNumberTextSize characters. Exact values are written without
// trailing fraction zeros: mantissa -1250 at scale 2 gives "-12.5", mantissa 5 at scale 2 gives
// "0.05", and mantissa 100 at scale 2 gives "1".
size_t NumberToChars(const ExprValue& number, char* out) {
  if (!number.exact) {
    double value = number.real;
    if (std::isinf(value)) {
      std::memcpy(out, value < 0 ? "-inf" : "inf", value < 0 ? 4 : 3);
      return value < 0 ? 4 : 3;
    }
    auto result = std::to_chars(out, out + kNumberTextSize, value);
    return static_cast<size_t>(result.ptr - out);
  }
  char digits[24];
  // Negates in unsigned arithmetic, so INT64_MIN gets its correct magnitude without signed
  // overflow.
  uint64_t magnitude = number.mantissa < 0 ? 0 - static_cast<uint64_t>(number.mantissa)
                                           : static_cast<uint64_t>(number.mantissa);
  int count = 0;
  do {
    // Digits are collected least significant first. Printing then walks the array backwards.
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  int scale = number.scale;
  int skip = 0;  // trailing zeros after the point are not shown
  while (skip < scale && digits[skip] == '0') ++skip;
  while (count <= scale) digits[count++] = '0';
  size_t length = 0;
  if (number.mantissa < 0) out[length++] = '-';
  for (int i = count - 1; i >= skip; --i) {
    // The point goes in front of the digit at index scale-1, the first digit after the point. When
    // every fraction digit is skipped, no point is written.
    if (i == scale - 1) out[length++] = '.';
    out[length++] = digits[i];
  }
  return length;
}

// Compares the common prefix byte-wise, then compares the longer text's rest with blanks. "AB"
// equals "AB  ", and "AB" is greater than "AB\t" because a tab sorts below a blank.
int CompareTexts(std::string_view a, std::string_view b) {
  size_t common = a.size() < b.size() ? a.size() : b.size();
  // Skips memcmp when either text is empty, since an empty view's pointer may be null.
  if (common > 0) {
    int c = std::memcmp(a.data(), b.data(), common);
    if (c != 0) return c;
  }
  // The longer text is compared with blanks: trailing blanks do not count.
  std::string_view rest = a.size() > b.size() ? a.substr(common) : b.substr(common);
  int sign = a.size() > b.size() ? 1 : -1;
  for (char c : rest) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u != ' ') return u > ' ' ? sign : -sign;
  }
  return 0;
}

// Two exact values are compared after aligning them in 128 bits, so 1.5 equals 1.50 without
// rounding. If either side is real, both are compared as doubles.
int CompareNumbers(const ExprValue& a, const ExprValue& b) {
  if (a.exact && b.exact) {
    Wide ma, mb;
    int scale;
    Align(a, b, &ma, &mb, &scale);
    return ma < mb ? -1 : (ma > mb ? 1 : 0);
  }
  double x = NumberToDouble(a), y = NumberToDouble(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

// A text that is not a number counts as 0, as does a blank text.
ExprValue ToNumber(const ExprValue& value) {
  if (!value.IsText()) return value;
  ExprValue number;
  if (ParseNumberText(value.text(), &number)) return number;
  return ExprValue::Integer(0);
}

// Aligning an int64 by up to 10^18 and adding still fits in 128 bits. Example: 0.1 + 0.25 is 10 +
// 25 at scale 2, giving 0.35.
ExprValue AddNumbers(const ExprValue& a, const ExprValue& b, bool subtract) {
  if (a.exact && b.exact) {
    Wide ma, mb;
    int scale;
    Align(a, b, &ma, &mb, &scale);
    return FromWide(subtract ? ma - mb : ma + mb, scale);
  }
  double x = NumberToDouble(a), y = NumberToDouble(b);
  return ExprValue::Real(subtract ? x - y : x + y);
}

ExprValue MultiplyNumbers(const ExprValue& a, const ExprValue& b) {
  if (a.exact && b.exact)
    return FromWide(static_cast<Wide>(a.mantissa) * b.mantissa, a.scale + b.scale);
  return ExprValue::Real(NumberToDouble(a) * NumberToDouble(b));
}

ExprValue DivideNumbers(const ExprValue& a, const ExprValue& b) {
  // Dividing by zero yields 0 rather than an error, for exact and real divisors alike.
  if (b.exact ? b.mantissa == 0 : b.real == 0) return ExprValue::Integer(0);
  if (a.exact && b.exact) {
    // a / b = (ma / mb) × 10^(sb - sa): scale the dividend up until the division comes out even.
    Wide numerator = a.mantissa, denominator = b.mantissa;
    int scale = a.scale - b.scale;
    // A negative scale difference is removed by scaling the dividend. Example: 1 / 0.5 becomes 10
    // / 5 at scale 0, which is 2.
    while (scale < 0) {
      numerator *= 10;
      ++scale;
    }
    for (;;) {
      // Example: 1 / 4 fails at 1 and at 10, then gives 100 / 4 = 25 at scale 2, which is 0.25. A
      // value like 1 / 3 never comes out even and ends in the double path.
      if (numerator % denominator == 0) return FromWide(numerator / denominator, scale);
      // kDivisionLimit keeps the numerator small enough that one more multiplication by 10 cannot
      // overflow 128 bits.
      if (scale >= kMaxScale || numerator > kDivisionLimit || numerator < -kDivisionLimit) break;
      numerator *= 10;
      ++scale;
    }
  }
  return ExprValue::Real(NumberToDouble(a) / NumberToDouble(b));
}

ExprValue ModuloNumbers(const ExprValue& a, const ExprValue& b) {
  // A zero divisor gives 0, as in DivideNumbers.
  if (b.exact ? b.mantissa == 0 : b.real == 0) return ExprValue::Integer(0);
  if (a.exact && b.exact) {
    Wide ma, mb;
    int scale;
    Align(a, b, &ma, &mb, &scale);
    // The remainder takes the dividend's sign, as std::fmod does on the real path. Example: 7.5 %
    // 2 is 75 % 20 = 15 at scale 1, which is 1.5.
    return FromWide(ma % mb, scale);
  }
  return ExprValue::Real(std::fmod(NumberToDouble(a), NumberToDouble(b)));
}

ExprValue NegateNumber(const ExprValue& a) {
  // Negates in 128 bits, so negating INT64_MIN becomes a double instead of overflowing.
  if (a.exact) return FromWide(-static_cast<Wide>(a.mantissa), a.scale);
  return ExprValue::Real(-a.real);
}

std::string ExprValueToText(const ExprValue& value) {
  if (value.IsText()) return std::string(value.text());
  char buffer[kNumberTextSize];
  return std::string(buffer, NumberToChars(value, buffer));
}

// Texts are parsed first, so "12.5" gives 12.5 and a non-numeric text gives 0.
double ExprValueToDouble(const ExprValue& value) { return NumberToDouble(ToNumber(value)); }

int CompareExprValues(const ExprValue& a, const ExprValue& b) {
  if (!a.IsText() && !b.IsText()) return CompareNumbers(a, b);
  if (a.IsText() && b.IsText()) return CompareTexts(a.text(), b.text());
  // A number against a text: numerically when the text is a number, else as texts.
  const ExprValue& text = a.IsText() ? a : b;
  // The comparison is worked out with the number on the left. The sign is flipped at the end when
  // the text was the left operand.
  const ExprValue& number = a.IsText() ? b : a;
  ExprValue parsed;
  int result;
  if (ParseNumberText(text.text(), &parsed)) {
    result = CompareNumbers(number, parsed);
  } else {
    char buffer[kNumberTextSize];
    // The number is written as text and compared under blank-padding rules. Example: 5 against
    // "5A" compares "5" with "5A".
    result = CompareTexts(std::string_view(buffer, NumberToChars(number, buffer)), text.text());
  }
  return a.IsText() ? -result : result;
}

// Only blanks make a text false. A text holding a tab counts as true.
bool ExprValueIsTrue(const ExprValue& value) {
  if (!value.IsText()) return value.exact ? value.mantissa != 0 : value.real != 0;
  for (size_t i = 0; i < value.size; ++i)
    if (value.data[i] != ' ') return true;
  return false;
}

// Date and Time count as numeric because ReadFieldValue reads them as 32-bit integers.
bool IsNumericFieldType(FieldType type) {
  switch (type) {
    case FieldType::Byte: case FieldType::Short: case FieldType::UShort: case FieldType::Date:
    case FieldType::Time: case FieldType::Long: case FieldType::ULong: case FieldType::SReal:
    case FieldType::Real: case FieldType::Decimal: case FieldType::PDecimal:
      return true;
    default:
      return false;
  }
}

namespace {

// Copying through memcpy reads record bytes at any alignment.
template <typename T>
T Load(const void* address) {
  T value;
  std::memcpy(&value, address, sizeof value);
  return value;
}

// A packed decimal: DECIMAL has the sign in the first nibble, PDECIMAL in the last.
ExprValue ReadPacked(const FieldRef& field, bool signLast) {
  const auto* bytes = static_cast<const uint8_t*>(field.address);
  size_t nibbles = 2 * static_cast<size_t>(field.size);
  // PDECIMAL is negative only when its last nibble is 0xD. DECIMAL is negative when the first
  // byte's high nibble is anything but 0.
  bool negative = signLast ? (bytes[field.size - 1] & 0x0F) == 0x0D : (bytes[0] >> 4) != 0;
  Wide mantissa = 0;
  bool huge = false;
  double real = 0;
  // The sign nibble is skipped: the first nibble for DECIMAL, the last for PDECIMAL. Example:
  // DECIMAL bytes 0x01 0x25 with 1 place read digits 1,2,5 and give 12.5.
  for (size_t i = signLast ? 0 : 1; i < (signLast ? nibbles - 1 : nibbles); ++i) {
    int digit = (i % 2 == 0) ? bytes[i / 2] >> 4 : bytes[i / 2] & 0x0F;
    // Nibbles above 9 are read as 9.
    if (digit > 9) digit = 9;
    // A double is built alongside the exact mantissa, for when the digits or places exceed what an
    // exact value holds.
    real = real * 10 + digit;
    if (!huge) {
      mantissa = mantissa * 10 + digit;
      // After the mantissa passes INT64_MAX it is no longer extended. Only the double is used from
      // then on.
      if (mantissa > static_cast<Wide>(INT64_MAX)) huge = true;
    }
  }
  int places = field.places;
  if (huge || places > kMaxScale) {
    double value = real / std::pow(10.0, places);
    return ExprValue::Real(negative ? -value : value);
  }
  return FromWide(negative ? -mantissa : mantissa, places);
}

}  // namespace

ExprValue ReadFieldValue(const FieldRef& field) {
  // An unbound address reads as the number 0.
  if (field.address == nullptr) return ExprValue::Integer(0);
  const char* bytes = static_cast<const char*>(field.address);
  switch (field.type) {
    case FieldType::Byte: return ExprValue::Integer(Load<uint8_t>(bytes));
    case FieldType::Short: return ExprValue::Integer(Load<int16_t>(bytes));
    case FieldType::UShort: return ExprValue::Integer(Load<uint16_t>(bytes));
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::Long: return ExprValue::Integer(Load<int32_t>(bytes));
    case FieldType::ULong: return ExprValue::Integer(Load<uint32_t>(bytes));
    // Example: 0.1f goes through the text "0.1" and becomes the exact decimal 1 at scale 1, not
    // the float's binary value.
    case FieldType::SReal: {
      // Through its shortest decimal text, so that 0.1 stored as SREAL equals the literal 0.1.
      float value = Load<float>(bytes);
      // Infinities stay real, and NaN becomes 0 through Real.
      if (!std::isfinite(value)) return ExprValue::Real(value);
      char text[kNumberTextSize];
      auto result = std::to_chars(text, text + sizeof text, value);
      ExprValue number;
      if (ParseNumberText(std::string_view(text, static_cast<size_t>(result.ptr - text)), &number))
        return number;
      return ExprValue::Real(value);
    }
    case FieldType::Real: return ExprValue::Real(Load<double>(bytes));
    case FieldType::Decimal:
    case FieldType::PDecimal:
      // Zero-size packed fields are 0. This also keeps ReadPacked from indexing bytes[-1].
      if (field.size == 0) return ExprValue::Integer(0);
      return ReadPacked(field, field.type == FieldType::PDecimal);
    case FieldType::CString: {
      // The text ends at the first NUL within the field, or at the field's end when there is none.
      const void* end = std::memchr(bytes, 0, field.size);
      size_t length = end ? static_cast<size_t>(static_cast<const char*>(end) - bytes) : field.size;
      return ExprValue::Text(std::string_view(bytes, length));
    }
    case FieldType::PString: {
      if (field.size == 0) return ExprValue::Text({});
      size_t length = static_cast<uint8_t>(bytes[0]);
      // The length byte is clamped so the text never runs past the field's size-1 data bytes.
      if (length > field.size - 1) length = field.size - 1;
      return ExprValue::Text(std::string_view(bytes + 1, length));
    }
    default:
      // STRING and every other kind of field: its bytes as they stand.
      return ExprValue::Text(std::string_view(bytes, field.size));
  }
}

}  // namespace mivo
