// Exact decimal numbers: parsing, rounding, text and the packed DECIMAL layouts.
#include "runtime/values/decimal.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

namespace mivo {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Moves trailing zero digits into the exponent, so 1200 is kept as "12" with exponent 2. A number
// left with no digits becomes a positive zero with exponent 0.
void StripTrailingZeros(DecimalNumber* n) {
  while (n->count > 0 && n->digits[n->count - 1] == '0') {
    --n->count;
    ++n->exponent;
  }
  if (n->count == 0) {
    n->exponent = 0;
    n->negative = false;
  }
}

// Leading zeros are not stored, but each one after the point still lowers the exponent, so "0.05"
// ends as "5" with exponent -2. Once 40 digits are held, further integer digits only raise the
// exponent and further fraction digits are dropped, which truncates.
void PushDigit(DecimalNumber* n, char d, bool afterPoint) {
  if (n->count == 0 && d == '0') {
    if (afterPoint) --n->exponent;
    return;
  }
  if (n->count < DecimalNumber::kMaxDigits) {
    n->digits[n->count++] = d;
    if (afterPoint) --n->exponent;
  } else if (!afterPoint) {
    ++n->exponent;  // a digit beyond our precision still counts for the magnitude
  }
}

}  // namespace

void AppendDigit(DecimalNumber* number, char digit, bool afterPoint) {
  PushDigit(number, digit, afterPoint);
}

void FinishDecimal(DecimalNumber* number) { StripTrailingZeros(number); }

int DecimalNumber::DigitAt(int power) const {
  // exponent + count - 1 is the power of the leading digit. For "125" with exponent -1 (12.5),
  // power 0 gives index 1, the 2. Powers outside the stored digits read as 0.
  int index = (exponent + count - 1) - power;
  if (index < 0 || index >= count) return 0;
  return digits[index] - '0';
}

size_t ParseDecimalPrefix(std::string_view text, DecimalNumber* out) {
  *out = DecimalNumber{};
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  bool anyDigit = false;
  bool afterPoint = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (IsDigit(c)) {
      anyDigit = true;
      PushDigit(out, c, afterPoint);
    } else if (c == '.' && !afterPoint) {
      afterPoint = true;
    } else {
      break;
    }
  }
  // A sign or a point without any digit is not a number, and no characters count as used.
  if (!anyDigit) {
    *out = DecimalNumber{};
    return 0;
  }
  // The exponent part is taken only when a digit follows the optional sign. Otherwise parsing
  // stops at the 'e', so "12e" uses two characters.
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    bool expNegative = false;
    if (j < text.size() && (text[j] == '-' || text[j] == '+')) {
      expNegative = text[j] == '-';
      ++j;
    }
    if (j < text.size() && IsDigit(text[j])) {
      int32_t e = 0;
      for (; j < text.size() && IsDigit(text[j]); ++j) {
        // Exponent digits stop accumulating at 100000, so a long digit run cannot overflow the
        // int32, yet every digit is still consumed.
        if (e < 100000) e = e * 10 + (text[j] - '0');
      }
      out->exponent += expNegative ? -e : e;
      i = j;
    }
  }
  // The sign is set before stripping, so "-0.00" comes back as a positive zero.
  out->negative = negative;
  StripTrailingZeros(out);
  return i;
}

bool ParseDecimal(std::string_view text, DecimalNumber* out) {
  size_t used = ParseDecimalPrefix(text, out);
  if (used == 0) return false;
  // Anything but blanks after the number makes the whole text invalid and clears *out.
  for (size_t i = used; i < text.size(); ++i) {
    if (text[i] != ' ' && text[i] != '\t') {
      *out = DecimalNumber{};
      return false;
    }
  }
  return true;
}

void RoundDecimal(DecimalNumber* n, int places) {
  // Nothing is done when the number already has no more than `places` fraction digits.
  if (n->count == 0 || n->exponent >= -places) return;
  // Only the first dropped digit decides the direction, whatever the sign, which rounds halves
  // away from zero.
  int roundDigit = n->DigitAt(-places - 1);
  int drop = -places - n->exponent;
  int keep = n->count - drop;
  // When keep is 0 or less, every kept position lies above the stored digits. With keep 0 the
  // leading digit is the round digit, so 0.06 to 1 place gives 0.1, while 0.006 (keep -1) gives 0.
  if (keep <= 0) {
    if (keep == 0 && roundDigit >= 5) {
      n->count = 1;
      n->digits[0] = '1';
      n->exponent = -places;
    } else {
      *n = DecimalNumber{};
    }
    return;
  }
  n->count = static_cast<uint8_t>(keep);
  n->exponent = -places;
  if (roundDigit >= 5) {
    int i = keep - 1;
    while (i >= 0 && n->digits[i] == '9') n->digits[i--] = '0';
    if (i >= 0) {
      ++n->digits[i];
    } else {
      n->digits[0] = '1';
      n->count = 1;
      n->exponent = -places + keep;
    }
  }
  // Carries leave zeros behind, so 1.95 to 1 place first holds "20" at exponent -1, and this folds
  // that to "2" at exponent 0.
  StripTrailingZeros(n);
}

void TruncateDecimal(DecimalNumber* n) {
  if (n->exponent >= 0) return;
  // drop is the number of fraction digits. When they are all the digits, the value was below 1 and
  // becomes zero.
  int drop = -n->exponent;
  if (drop >= n->count) {
    *n = DecimalNumber{};
    return;
  }
  n->count = static_cast<uint8_t>(n->count - drop);
  n->exponent = 0;
  StripTrailingZeros(n);
}

size_t DecimalToChars(const DecimalNumber& n, int minPlaces, char* out) {
  char* p = out;
  if (n.negative && n.count > 0) *p++ = '-';
  int top = n.exponent + n.count - 1;  // power of the leading digit
  // A leading power beyond ±40 switches to scientific form with every stored digit. The same limit
  // keeps the plain form to at most 41 integer digits.
  if (n.count > 0 && (top > kMaxPlainExponent || top < -kMaxPlainExponent)) {
    *p++ = n.digits[0];
    if (n.count > 1) {
      *p++ = '.';
      std::memcpy(p, n.digits + 1, n.count - 1);
      p += n.count - 1;
    }
    *p++ = 'e';
    *p++ = top < 0 ? '-' : '+';
    p = std::to_chars(p, out + kMaxDecimalText, top < 0 ? -top : top).ptr;
    return static_cast<size_t>(p - out);
  }
  minPlaces = std::clamp(minPlaces, 0, kMaxPlaces);
  // All stored fraction digits are shown even beyond minPlaces. In plain form that is at most 79
  // digits, so sign, 41 digits, point and 255 places stay within kMaxDecimalText.
  int places = std::max(minPlaces, n.exponent < 0 ? -n.exponent : 0);
  if (top < 0) {
    *p++ = '0';
  } else {
    // Writes the integer part from the leading power down to the units. DigitAt supplies the zeros
    // of a number such as 1200.
    for (int power = top; power >= 0; --power) *p++ = static_cast<char>('0' + n.DigitAt(power));
  }
  if (places > 0) {
    *p++ = '.';
    for (int power = -1; power >= -places; --power) *p++ = static_cast<char>('0' + n.DigitAt(power));
  }
  return static_cast<size_t>(p - out);
}

std::string DecimalToText(const DecimalNumber& number, int minPlaces) {
  char buffer[kMaxDecimalText];
  return std::string(buffer, DecimalToChars(number, minPlaces, buffer));
}

DecimalNumber DecimalFromUInt(uint64_t value) {
  char buffer[24];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  DecimalNumber n;
  ParseDecimalPrefix(std::string_view(buffer, static_cast<size_t>(end - buffer)), &n);
  return n;
}

DecimalNumber DecimalFromInt(int64_t value) {
  // Negating in unsigned arithmetic gives the magnitude of INT64_MIN without signed overflow.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  DecimalNumber n = DecimalFromUInt(magnitude);
  n.negative = value < 0;
  return n;
}

namespace {
template <typename Real>
DecimalNumber DecimalFromBinary(Real value) {
  DecimalNumber n;
  // value == value is false only for NaN. NaN and both infinities return zero.
  if (!(value == value) || value == std::numeric_limits<Real>::infinity() ||
      value == -std::numeric_limits<Real>::infinity()) {
    return n;
  }
  char buffer[64];
  // Scientific to_chars without a precision writes the shortest digits that read back to the same
  // value.
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
  ParseDecimalPrefix(std::string_view(buffer, static_cast<size_t>(end - buffer)), &n);
  return n;
}
}  // namespace

DecimalNumber DecimalFromDouble(double value) { return DecimalFromBinary(value); }
DecimalNumber DecimalFromFloat(float value) { return DecimalFromBinary(value); }

int64_t DecimalToInt(const DecimalNumber& number) {
  DecimalNumber n = number;
  TruncateDecimal(&n);
  if (n.count == 0) return 0;
  // More than 19 integer digits always exceed int64_t. Nineteen digits still fit in uint64_t, so
  // the loop cannot overflow, and the checks below clamp.
  if (n.IntegerDigits() > 19) {
    return n.negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  }
  uint64_t magnitude = 0;
  for (int power = n.IntegerDigits() - 1; power >= 0; --power) {
    magnitude = magnitude * 10 + static_cast<uint64_t>(n.DigitAt(power));
  }
  if (n.negative) {
    // The negative limit is one larger in magnitude than the positive limit.
    if (magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1) {
      return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(0 - magnitude);
  }
  if (magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    return std::numeric_limits<int64_t>::max();
  }
  return static_cast<int64_t>(magnitude);
}

double DecimalToDouble(const DecimalNumber& n) {
  if (n.count == 0) return 0.0;
  char buffer[DecimalNumber::kMaxDigits + 24];
  char* p = buffer;
  if (n.negative) *p++ = '-';
  std::memcpy(p, n.digits, n.count);
  p += n.count;
  *p++ = 'e';
  p = std::to_chars(p, buffer + sizeof buffer, n.exponent).ptr;
  double value = 0.0;
  auto result = std::from_chars(buffer, p, value);
  // On out_of_range, from_chars leaves value untouched. A leading power of 0 or more means
  // overflow and gives the largest double, anything else underflows to 0.
  if (result.ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: infinity is no value of ours, the limit is.
    bool huge = n.exponent + n.count > 0;
    value = huge ? std::numeric_limits<double>::max() : 0.0;
    if (n.negative) value = -value;
  }
  return value;
}

namespace {

// Nibble 0 is the high half of byte 0, nibble 1 is its low half, and so on.
int Nibble(const uint8_t* bytes, uint32_t index) {
  uint8_t b = bytes[index / 2];
  return index % 2 == 0 ? b >> 4 : b & 0x0F;
}

void SetNibble(uint8_t* bytes, uint32_t index, int value) {
  uint8_t& b = bytes[index / 2];
  if (index % 2 == 0) {
    b = static_cast<uint8_t>((b & 0x0F) | (value << 4));
  } else {
    b = static_cast<uint8_t>((b & 0xF0) | (value & 0x0F));
  }
}

}  // namespace

DecimalNumber UnpackDecimal(const uint8_t* bytes, uint32_t size, uint8_t places, bool signLast) {
  DecimalNumber n;
  if (size == 0) return n;
  uint32_t nibbles = size * 2;
  // DECIMAL spends nibble 0 on the sign and PDECIMAL spends the last nibble, with the digits
  // between.
  uint32_t first = signLast ? 0 : 1;
  uint32_t last = signLast ? nibbles - 2 : nibbles - 1;  // inclusive
  uint32_t digitCount = last + 1 - first;
  for (uint32_t i = first; i <= last; ++i) {
    int d = Nibble(bytes, i);
    if (d > 9) d = 0;  // a damaged nibble reads as zero rather than as garbage
    // The last `places` digit nibbles are fraction digits. For example, the 3-byte DECIMAL 01 23
    // 45 with places 2 reads sign 0 and digits 1 to 5, giving 123.45.
    bool afterPoint = (last - i) < places;
    PushDigit(&n, static_cast<char>('0' + d), afterPoint);
  }
  // PushDigit counted places only for the digits it kept; fix the exponent for the rest.
  if (places > digitCount) n.exponent -= static_cast<int32_t>(places - digitCount);
  int sign = signLast ? Nibble(bytes, nibbles - 1) : Nibble(bytes, 0);
  // DECIMAL treats any nonzero sign nibble as negative, while PDECIMAL treats only 0xD or 0xB as
  // negative.
  n.negative = signLast ? (sign == 0x0D || sign == 0x0B) : sign != 0;
  StripTrailingZeros(&n);
  return n;
}

bool PackDecimal(DecimalNumber number, uint8_t* bytes, uint32_t size, uint8_t digits,
                 uint8_t places, bool signLast) {
  // With no bytes there is no room for digits, so only zero counts as stored.
  if (size == 0) return number.IsZero();
  // Both layouts give one nibble to the sign, leaving 2 × size − 1 digits. A `digits` of 0, or one
  // too large, means all of them are used.
  uint32_t capacity = size * 2 - 1;
  uint32_t total = digits == 0 || digits > capacity ? capacity : digits;
  uint32_t shownPlaces = std::min<uint32_t>(places, total);
  // `number` is a by-value copy, so this rounding leaves the caller's value unchanged.
  RoundDecimal(&number, static_cast<int>(shownPlaces));
  // The value fits when the rounded integer part needs no more digits than remain above the
  // places. Otherwise every digit nibble becomes 9, the largest magnitude, and the sign is kept.
  bool fits = number.IntegerDigits() <= static_cast<int>(total - shownPlaces);
  std::memset(bytes, 0, size);
  uint32_t lastDigit = signLast ? size * 2 - 2 : size * 2 - 1;
  // Writes backward from the last digit nibble, smallest place first, and nibbles above `total`
  // stay 0. Example: size 3, digits 5, places 2: 123.456 packs as 01 23 46, and 1234.5 as 09 99
  // 99.
  for (uint32_t k = 0; k < total; ++k) {  // k = 0 is the last decimal place
    int power = static_cast<int>(k) - static_cast<int>(shownPlaces);
    int d = fits ? number.DigitAt(power) : 9;
    SetNibble(bytes, lastDigit - k, d);
  }
  // A value that is zero after rounding is stored without a negative sign.
  bool negative = number.negative && !number.IsZero();
  if (signLast) {
    SetNibble(bytes, size * 2 - 1, negative ? 0x0D : 0x0C);
  } else {
    SetNibble(bytes, 0, negative ? 0x0F : 0x00);
  }
  return fits;
}

}  // namespace mivo
