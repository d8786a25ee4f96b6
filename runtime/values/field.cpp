// Values behind a FieldRef: text forms, assignment and clearing for every value type.
#include "runtime/values/field.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "runtime/values/decimal.h"
#include "runtime/values/field_value.h"

namespace mivo {
namespace {

// Indexed by type code, so the order must follow FieldType exactly: 31 names for codes 0 to 30,
// with code 17 shown as "(17)" because it has no type name.
constexpr const char* kTypeNames[] = {
    "END",     "BYTE",    "SHORT",   "USHORT",  "DATE",     "TIME",    "LONG",  "ULONG",
    "SREAL",   "REAL",    "DECIMAL", "PDECIMAL", "DUM1",    "BFLOAT4", "BFLOAT8", "ANY",
    "TEMPUFO", "(17)",    "STRING",  "CSTRING", "PSTRING",  "MEMO",    "GROUP", "CLASS",
    "ARRAY",   "FIELD",   "QUEUE",   "BLOB",    "STACKSTR", "PICTURE", "STDNUM"};

// Copies through memcpy, so a packed value at an unaligned address can be read. A null field, or
// one smaller than T, returns false and leaves *value as it was.
template <typename T>
bool Load(const FieldRef& f, T* value) {
  if (f.address == nullptr || f.size < sizeof(T)) return false;
  std::memcpy(value, f.address, sizeof(T));
  return true;
}

// Writes nothing when the field is null or too small for T, so a short field keeps its old bytes.
template <typename T>
void Store(const FieldRef& f, T value) {
  if (f.address == nullptr || f.size < sizeof(T)) return;
  std::memcpy(f.address, &value, sizeof(T));
}

// Truncates through a 64-bit integer, then clamps to T's range: for uint8_t, 300 stores 255 and -5
// stores 0.
template <typename T>
T Saturate(const DecimalNumber& value) {
  int64_t v = DecimalToInt(value);
  if (v < static_cast<int64_t>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  if (v > static_cast<int64_t>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(v);
}

// The same clamping for 32-bit unsigned values: -1 gives 0 and 5000000000 gives 4294967295.
uint32_t SaturateU32(const DecimalNumber& value) {
  int64_t v = DecimalToInt(value);
  if (v < 0) return 0;
  if (v > static_cast<int64_t>(std::numeric_limits<uint32_t>::max())) {
    return std::numeric_limits<uint32_t>::max();
  }
  return static_cast<uint32_t>(v);
}

// The old binary floating formats: exponent in the last byte (bias 128, 0 = zero), sign in
// the top bit of the byte before it, then the mantissa with an implied leading one.
double ReadBinaryFloat(const uint8_t* b, int size) {
  // The sign bit shares its place with the top mantissa bit, which the OR below sets to the
  // implied one. For example, the 4-byte form 00 00 00 81 has mantissa 0x800000 (2^23) and
  // exponent 129, so the value is 2^23 * 2^(129-128-24) = 1.0.
  int exponent = b[size - 1];
  if (exponent == 0) return 0.0;
  bool negative = (b[size - 2] & 0x80) != 0;
  uint64_t mantissa = 0;
  for (int i = size - 2; i >= 0; --i) mantissa = (mantissa << 8) | b[i];
  int mantissaBits = (size - 1) * 8;  // 24 or 56, the top one implied
  mantissa |= uint64_t{1} << (mantissaBits - 1);
  double value = std::ldexp(static_cast<double>(mantissa), exponent - 128 - mantissaBits);
  return negative ? -value : value;
}

// Zero, infinities and NaN leave all bytes zero. frexp puts the leading one at bit mantissaBits-1,
// which is then cleared to make room for the sign. For example, 1.0 gives fraction 0.5 and
// exponent 1, so the biased exponent is 129 and the mantissa is 2^23, which clears to 0; the bytes
// written are 00 00 00 81.
void WriteBinaryFloat(double value, uint8_t* b, int size) {
  std::memset(b, 0, static_cast<size_t>(size));
  if (value == 0.0 || !std::isfinite(value)) return;
  int exponent = 0;
  double fraction = std::frexp(std::fabs(value), &exponent);  // 0.5 <= fraction < 1
  int biased = exponent + 128;
  // Too small to hold an exponent: the bytes stay zero from the memset above.
  if (biased <= 0) return;  // too small: zero
  int mantissaBits = (size - 1) * 8;
  uint64_t mantissa = 0;
  // Too large: the largest magnitude, with every mantissa bit and the exponent byte set to all
  // ones.
  if (biased > 255) {
    biased = 255;
    mantissa = (uint64_t{1} << mantissaBits) - 1;
  } else {
    mantissa = static_cast<uint64_t>(std::ldexp(fraction, mantissaBits));
    if (mantissa >> mantissaBits) {  // rounding carried into a new bit
      mantissa >>= 1;
      if (++biased > 255) return;
    }
  }
  mantissa &= ~(uint64_t{1} << (mantissaBits - 1));
  for (int i = 0; i < size - 1; ++i) b[i] = static_cast<uint8_t>(mantissa >> (8 * i));
  if (value < 0) b[size - 2] |= 0x80;
  b[size - 1] = static_cast<uint8_t>(biased);
}

}  // namespace

// A code past the table is shown as its number in parentheses, e.g. "(42)".
std::string FieldTypeName(uint8_t code) {
  if (code < sizeof kTypeNames / sizeof kTypeNames[0]) return kTypeNames[code];
  return "(" + std::to_string(code) + ")";
}

bool IsTextType(FieldType type) {
  return type == FieldType::String || type == FieldType::CString || type == FieldType::PString;
}

bool IsNumericType(FieldType type) {
  switch (type) {
    case FieldType::Byte: case FieldType::Short: case FieldType::UShort: case FieldType::Date:
    case FieldType::Time: case FieldType::Long: case FieldType::ULong: case FieldType::SReal:
    case FieldType::Real: case FieldType::Decimal: case FieldType::PDecimal:
    case FieldType::BFloat4: case FieldType::BFloat8:
      return true;
    default:
      return false;
  }
}

// GROUP and MEMO are viewed whole, like STRING. A PSTRING length byte is clamped to the field:
// with size 5 and length byte 200 the view has 4 characters.
std::string_view FieldTextView(const FieldRef& f) {
  if (f.address == nullptr || f.size == 0) return {};
  const char* p = static_cast<const char*>(f.address);
  switch (f.type) {
    case FieldType::String:
    case FieldType::Group:
    case FieldType::Memo:
      return {p, f.size};
    case FieldType::CString:
      return {p, strnlen(p, f.size)};
    case FieldType::PString: {
      uint32_t length = static_cast<uint8_t>(p[0]);
      if (length > f.size - 1) length = f.size - 1;
      return {p + 1, length};
    }
    default:
      return {};
  }
}

// The result is zeroed first, so a null or too-small numeric field reads as 0 yet still returns
// true. Only types that are neither number nor text return false.
bool FieldToDecimal(const FieldRef& f, DecimalNumber* out) {
  *out = DecimalNumber{};
  switch (f.type) {
    case FieldType::Byte: { uint8_t v; if (Load(f, &v)) *out = DecimalFromUInt(v); return true; }
    case FieldType::Short: { int16_t v; if (Load(f, &v)) *out = DecimalFromInt(v); return true; }
    case FieldType::UShort: { uint16_t v; if (Load(f, &v)) *out = DecimalFromUInt(v); return true; }
    case FieldType::Date:
    case FieldType::Time:
    // DATE and TIME fall through to LONG and are read as 4-byte signed numbers.
    case FieldType::Long: { int32_t v; if (Load(f, &v)) *out = DecimalFromInt(v); return true; }
    case FieldType::ULong: { uint32_t v; if (Load(f, &v)) *out = DecimalFromUInt(v); return true; }
    case FieldType::SReal: { float v; if (Load(f, &v)) *out = DecimalFromFloat(v); return true; }
    case FieldType::Real: { double v; if (Load(f, &v)) *out = DecimalFromDouble(v); return true; }
    case FieldType::Decimal:
    case FieldType::PDecimal:
      if (f.address != nullptr) {
        *out = UnpackDecimal(static_cast<const uint8_t*>(f.address), f.size, f.places,
                             f.type == FieldType::PDecimal);
      }
      return true;
    case FieldType::BFloat4:
    case FieldType::BFloat8: {
      int size = f.type == FieldType::BFloat4 ? 4 : 8;
      if (f.address != nullptr && f.size >= static_cast<uint32_t>(size)) {
        *out = DecimalFromDouble(ReadBinaryFloat(static_cast<const uint8_t*>(f.address), size));
      }
      return true;
    }
    // Text fields are read by their leading number characters.
    case FieldType::String: case FieldType::CString: case FieldType::PString:
    case FieldType::Group: case FieldType::Memo:
      ParseDecimalPrefix(FieldTextView(f), out);
      return true;
    default:
      return false;
  }
}

// Integer types clamp to their range. DECIMAL and PDECIMAL are packed using the field's digits and
// places. Any other type receives the decimal text with no places.
void FieldFromDecimal(const FieldRef& f, const DecimalNumber& value) {
  if (f.address == nullptr) return;
  switch (f.type) {
    case FieldType::Byte: Store(f, Saturate<uint8_t>(value)); return;
    case FieldType::Short: Store(f, Saturate<int16_t>(value)); return;
    case FieldType::UShort: Store(f, Saturate<uint16_t>(value)); return;
    case FieldType::Date: case FieldType::Time:
    case FieldType::Long: Store(f, Saturate<int32_t>(value)); return;
    case FieldType::ULong: Store(f, SaturateU32(value)); return;
    case FieldType::SReal: {
      double d = DecimalToDouble(value);
      constexpr double kMax = std::numeric_limits<float>::max();
      // Clamped to the float range before narrowing, so 1e40 stores the float maximum rather than
      // infinity.
      Store(f, static_cast<float>(d > kMax ? kMax : d < -kMax ? -kMax : d));
      return;
    }
    case FieldType::Real: Store(f, DecimalToDouble(value)); return;
    case FieldType::Decimal:
    case FieldType::PDecimal:
      PackDecimal(value, static_cast<uint8_t*>(f.address), f.size, f.digits, f.places,
                  f.type == FieldType::PDecimal);
      return;
    case FieldType::BFloat4:
    case FieldType::BFloat8: {
      int size = f.type == FieldType::BFloat4 ? 4 : 8;
      if (f.size >= static_cast<uint32_t>(size)) {
        WriteBinaryFloat(DecimalToDouble(value), static_cast<uint8_t*>(f.address), size);
      }
      return;
    }
    default: {
      char buffer[kMaxDecimalText];
      FieldFromText(f, std::string_view(buffer, DecimalToChars(value, 0, buffer)));
      return;
    }
  }
}

// Only DECIMAL and PDECIMAL keep their places in the text (-12.5 in a DECIMAL(5,2) gives
// "-12.50"); every other number is written with 0 places.
std::string_view FieldToChars(const FieldRef& f, char* out) {
  if (!IsNumericType(f.type)) return FieldTextView(f);
  DecimalNumber value;
  FieldToDecimal(f, &value);
  int places = (f.type == FieldType::Decimal || f.type == FieldType::PDecimal) ? f.places : 0;
  return {out, DecimalToChars(value, places, out)};
}

std::string FieldToText(const FieldRef& field) {
  char buffer[kMaxDecimalText];
  return std::string(FieldToChars(field, buffer));
}

// STRING, GROUP and MEMO are padded with blanks. CSTRING always keeps at least one zero byte, so
// "HELLO" in 4 bytes stores "HEL" and a zero byte. PSTRING is limited by its one length byte: a
// 400-character text in a 300-byte field stores 255. Other numeric fields parse the text, and any
// remaining type is left unchanged.
void FieldFromText(const FieldRef& f, std::string_view text) {
  if (f.address == nullptr || f.size == 0) return;
  char* p = static_cast<char*>(f.address);
  switch (f.type) {
    case FieldType::String:
    case FieldType::Group:
    case FieldType::Memo: {
      size_t n = text.size() < f.size ? text.size() : f.size;
      if (n > 0) std::memcpy(p, text.data(), n);
      std::memset(p + n, ' ', f.size - n);
      return;
    }
    case FieldType::CString: {
      size_t n = text.size() < f.size - 1 ? text.size() : f.size - 1;
      if (n > 0) std::memcpy(p, text.data(), n);
      std::memset(p + n, 0, f.size - n);
      return;
    }
    case FieldType::PString: {
      size_t room = f.size - 1 < 255 ? f.size - 1 : 255;
      size_t n = text.size() < room ? text.size() : room;
      p[0] = static_cast<char>(n);
      if (n > 0) std::memcpy(p + 1, text.data(), n);
      std::memset(p + 1 + n, 0, f.size - 1 - n);
      return;
    }
    default:
      if (IsNumericType(f.type)) {
        DecimalNumber value;
        ParseDecimalPrefix(text, &value);
        FieldFromDecimal(f, value);
      }
      return;
  }
}

// A non-numeric source is copied as its text, which a numeric target then parses. Number-to-number
// assignment goes through the decimal alone, with no text. A number into a text field is written
// with the source's DECIMAL places, if it has any.
void AssignField(const FieldRef& to, const FieldRef& from) {
  if (to.address == nullptr || from.address == nullptr) return;
  if (!IsNumericType(from.type)) {
    FieldFromText(to, FieldTextView(from));
    return;
  }
  DecimalNumber value;
  FieldToDecimal(from, &value);
  if (IsNumericType(to.type)) {
    FieldFromDecimal(to, value);
    return;
  }
  char buffer[kMaxDecimalText];
  int places = (from.type == FieldType::Decimal || from.type == FieldType::PDecimal) ? from.places : 0;
  FieldFromText(to, std::string_view(buffer, DecimalToChars(value, places, buffer)));
}

// STRING and MEMO clear to blanks. DECIMAL goes through FieldFromDecimal so that PackDecimal
// writes the zero value's bytes. Everything else, including CSTRING and GROUP, is set to zero
// bytes.
void ClearField(const FieldRef& f) {
  if (f.address == nullptr || f.size == 0) return;
  switch (f.type) {
    case FieldType::String:
    case FieldType::Memo:
      std::memset(f.address, ' ', f.size);
      return;
    case FieldType::Decimal:
    case FieldType::PDecimal:
      FieldFromDecimal(f, DecimalNumber{});
      return;
    default:  // numbers, CSTRING, PSTRING and groups: all bytes zero
      std::memset(f.address, 0, f.size);
      return;
  }
}

}  // namespace mivo
