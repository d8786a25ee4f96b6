// Exact decimal numbers: parsing number texts, rounding on decimal digits and the packed
// DECIMAL and PDECIMAL layouts. Nothing here goes through binary floating point, so a
// DECIMAL value keeps every digit on its way to and from text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mivo {

// A decimal number: digits × 10^exponent. `digits` holds the significant digits as
// characters '0'..'9' without leading or trailing zeros; count 0 means zero.
struct DecimalNumber {
  static constexpr int kMaxDigits = 40;
  bool negative = false;
  uint8_t count = 0;
  int32_t exponent = 0;
  char digits[kMaxDigits] = {};

  bool IsZero() const { return count == 0; }
  // The digit that stands at the power of ten `power` (0 = units, -1 = tenths ...).
  int DigitAt(int power) const;
  // Number of digits before the point (0 for a number below 1).
  int IntegerDigits() const { return count == 0 ? 0 : (count + exponent > 0 ? count + exponent : 0); }
};

// Reads a number from the start of `text`: leading blanks, an optional sign, digits with at
// most one ".", and an optional exponent ("e" or "E", a sign, digits). Returns the number of
// characters used, 0 when the text does not start with a number (then *out is zero).
// Digits beyond kMaxDigits significant ones are cut off.
size_t ParseDecimalPrefix(std::string_view text, DecimalNumber* out);

// Building a number digit by digit: AppendDigit takes the digits from the most significant
// on (`afterPoint` for those after the decimal point), FinishDecimal tidies up.
void AppendDigit(DecimalNumber* number, char digit, bool afterPoint);
void FinishDecimal(DecimalNumber* number);

// Reads a whole number text (blanks around it allowed); false when it is no number.
bool ParseDecimal(std::string_view text, DecimalNumber* out);

// Rounds to `places` digits after the point, halves away from zero.
void RoundDecimal(DecimalNumber* number, int places);
// Cuts off every digit after the point (towards zero).
void TruncateDecimal(DecimalNumber* number);

// Plain decimal text ("-12.5", "0.001", "1200"); at least `minPlaces` digits after the
// point are shown (at most kMaxPlaces). `out` must hold kMaxDecimalText characters;
// returns the length.
// Numbers whose exponent lies beyond ±kMaxPlainExponent are written as "1.5e+300".
constexpr int kMaxPlainExponent = 40;
constexpr int kMaxPlaces = 255;
constexpr size_t kMaxDecimalText = 320;
size_t DecimalToChars(const DecimalNumber& number, int minPlaces, char* out);
std::string DecimalToText(const DecimalNumber& number, int minPlaces = 0);

// Conversions between decimal numbers and machine numbers. Integers saturate at the
// limits of int64_t; fractions are cut off.
DecimalNumber DecimalFromInt(int64_t value);
DecimalNumber DecimalFromUInt(uint64_t value);
// Shortest digits that read back as the same double; NaN and infinities give zero.
DecimalNumber DecimalFromDouble(double value);
DecimalNumber DecimalFromFloat(float value);
int64_t DecimalToInt(const DecimalNumber& number);
double DecimalToDouble(const DecimalNumber& number);

// Packed decimals. DECIMAL: the high nibble of the first byte is the sign (0 positive,
// anything else negative), then the digits, two per byte, most significant first.
// PDECIMAL: the digits first and the sign in the last nibble (0xD negative, else positive).
// A DECIMAL of `size` bytes holds 2 × size − 1 digit nibbles.
DecimalNumber UnpackDecimal(const uint8_t* bytes, uint32_t size, uint8_t places, bool signLast);
// Stores `number` rounded to `places`. A value beyond `digits` digits is stored as the
// largest value of that sign that fits; returns false in that case.
bool PackDecimal(DecimalNumber number, uint8_t* bytes, uint32_t size, uint8_t digits,
                 uint8_t places, bool signLast);

}  // namespace mivo
