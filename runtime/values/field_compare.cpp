// Ordering of two values of any types: the comparison behind queue sorts, keyed queue
// access, field pairs and view filters. Same-type pairs take direct paths without any
// conversion; mixed pairs compare numerically (exact decimal digits where a DECIMAL or a
// mix of real sizes is involved) or, for a text against a number, as texts.
#include <cmath>
#include <cstring>

#include "runtime/values/decimal.h"
#include "runtime/values/field.h"
#include "runtime/values/field_value.h"

namespace mivo {
namespace {

template <typename T>
T Load(const void* address) {
  T value;
  std::memcpy(&value, address, sizeof(T));
  return value;
}

template <typename T>
int Order(T a, T b) {
  return (a > b) - (a < b);
}

// Reals: -inf < numbers < +inf < NaN, NaN equal to NaN, -0 equal to +0. A total order,
// so that a sort over values containing NaN stays consistent.
int CompareDoubles(double a, double b) {
  if (a < b) return -1;
  if (a > b) return 1;
  if (a == b) return 0;
  return static_cast<int>(std::isnan(a)) - static_cast<int>(std::isnan(b));
}

// Texts: byte-wise unsigned; the shorter compares as if padded with blanks.
int CompareTexts(std::string_view a, std::string_view b) {
  size_t common = a.size() < b.size() ? a.size() : b.size();
  if (common != 0) {
    int c = std::memcmp(a.data(), b.data(), common);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  int sign = a.size() > b.size() ? 1 : -1;
  std::string_view longer = a.size() > b.size() ? a : b;
  for (size_t i = common; i < longer.size(); ++i) {
    auto c = static_cast<unsigned char>(longer[i]);
    if (c != ' ') return c > ' ' ? sign : -sign;
  }
  return 0;
}

enum class Kind { Integer, Real, Decimal, Text };

Kind KindOf(FieldType type) {
  switch (type) {
    case FieldType::Byte: case FieldType::Short: case FieldType::UShort: case FieldType::Date:
    case FieldType::Time: case FieldType::Long: case FieldType::ULong:
      return Kind::Integer;
    case FieldType::SReal: case FieldType::Real: case FieldType::BFloat4:
    case FieldType::BFloat8:
      return Kind::Real;
    case FieldType::Decimal: case FieldType::PDecimal:
      return Kind::Decimal;
    default:
      return Kind::Text;
  }
}

// Integer types widen to 64 bits without loss. A field too small for its type reads as 0.
int64_t IntegerOf(const FieldRef& f) {
  const void* p = f.address;
  switch (f.type) {
    case FieldType::Byte: return f.size >= 1 ? Load<uint8_t>(p) : 0;
    case FieldType::Short: return f.size >= 2 ? Load<int16_t>(p) : 0;
    case FieldType::UShort: return f.size >= 2 ? Load<uint16_t>(p) : 0;
    case FieldType::ULong: return f.size >= 4 ? Load<uint32_t>(p) : 0;
    default: return f.size >= 4 ? Load<int32_t>(p) : 0;  // LONG, DATE, TIME
  }
}

// Reals and the old binary floats as double (a float widens exactly).
double RealOf(const FieldRef& f) {
  switch (f.type) {
    case FieldType::SReal: return f.size >= 4 ? Load<float>(f.address) : 0.0;
    case FieldType::Real: return f.size >= 8 ? Load<double>(f.address) : 0.0;
    default: {
      DecimalNumber d;
      FieldToDecimal(f, &d);
      return DecimalToDouble(d);
    }
  }
}

// The exact decimal value of a numeric field. A real gives the shortest digits that read
// back as it: the value it was given as, and the one its text shows.
DecimalNumber DecimalOf(const FieldRef& f) {
  DecimalNumber d;
  FieldToDecimal(f, &d);
  return d;
}

int CompareDecimals(const DecimalNumber& a, const DecimalNumber& b) {
  if (a.IsZero() || b.IsZero()) {
    if (a.IsZero() && b.IsZero()) return 0;
    if (a.IsZero()) return b.negative ? 1 : -1;
    return a.negative ? -1 : 1;
  }
  if (a.negative != b.negative) return a.negative ? -1 : 1;
  int sign = a.negative ? -1 : 1;
  // Magnitude: the power of the leading digit first, then the digits themselves.
  int leadA = a.exponent + a.count;
  int leadB = b.exponent + b.count;
  if (leadA != leadB) return leadA > leadB ? sign : -sign;
  int common = a.count < b.count ? a.count : b.count;
  int c = std::memcmp(a.digits, b.digits, static_cast<size_t>(common));
  if (c != 0) return c > 0 ? sign : -sign;
  if (a.count != b.count) return a.count > b.count ? sign : -sign;  // no trailing zeros
  return 0;
}

// Two packed decimals of one layout, size and scale: digit by digit, no unpacking.
// A damaged nibble (above 9) reads as 0, as everywhere else.
int ComparePackedSameLayout(const FieldRef& a, const FieldRef& b) {
  const auto* pa = static_cast<const uint8_t*>(a.address);
  const auto* pb = static_cast<const uint8_t*>(b.address);
  uint32_t nibbles = a.size * 2;
  bool signLast = a.type == FieldType::PDecimal;
  uint32_t first = signLast ? 0 : 1;
  uint32_t end = signLast ? nibbles - 1 : nibbles;
  auto nibble = [](const uint8_t* p, uint32_t i) {
    int v = (i & 1) ? (p[i >> 1] & 0x0F) : (p[i >> 1] >> 4);
    return v > 9 ? 0 : v;
  };
  auto negative = [&](const uint8_t* p) {
    int s = signLast ? (p[(nibbles - 1) >> 1] & 0x0F) : (p[0] >> 4);
    return signLast ? (s == 0x0D || s == 0x0B) : s != 0;
  };
  int magnitude = 0;
  bool zeroA = true;
  bool zeroB = true;
  for (uint32_t i = first; i < end; ++i) {
    int da = nibble(pa, i);
    int db = nibble(pb, i);
    zeroA = zeroA && da == 0;
    zeroB = zeroB && db == 0;
    if (magnitude == 0 && da != db) magnitude = da > db ? 1 : -1;
  }
  bool negA = negative(pa) && !zeroA;
  bool negB = negative(pb) && !zeroB;
  if (negA != negB) return negA ? -1 : 1;
  return negA ? -magnitude : magnitude;
}

std::string_view TextOf(const FieldRef& f) {
  if (f.address == nullptr || f.size == 0) return {};
  const char* p = static_cast<const char*>(f.address);
  switch (f.type) {
    case FieldType::CString: return {p, strnlen(p, f.size)};
    case FieldType::PString: {
      uint32_t length = static_cast<uint8_t>(p[0]);
      if (length > f.size - 1) length = f.size - 1;
      return {p + 1, length};
    }
    default: return {p, f.size};  // STRING, GROUP and any other block of bytes
  }
}

bool IsMixedRealSize(const FieldRef& a, const FieldRef& b) {
  return a.type != b.type && (a.type == FieldType::SReal || b.type == FieldType::SReal);
}

int CompareMixed(const FieldRef& a, const FieldRef& b) {
  Kind ka = KindOf(a.type);
  Kind kb = KindOf(b.type);
  if (ka == Kind::Text || kb == Kind::Text) {
    if (ka == Kind::Text && kb == Kind::Text) return CompareTexts(TextOf(a), TextOf(b));
    // A text against a number: the number's text form against the text.
    char buffer[kMaxDecimalText];
    if (ka == Kind::Text) return CompareTexts(TextOf(a), FieldToChars(b, buffer));
    return CompareTexts(FieldToChars(a, buffer), TextOf(b));
  }
  if (ka == Kind::Integer && kb == Kind::Integer) return Order(IntegerOf(a), IntegerOf(b));
  if (ka != Kind::Decimal && kb != Kind::Decimal && !IsMixedRealSize(a, b)) {
    // Integers (at most 32 bits) and doubles meet exactly in double.
    double da = ka == Kind::Integer ? static_cast<double>(IntegerOf(a)) : RealOf(a);
    double db = kb == Kind::Integer ? static_cast<double>(IntegerOf(b)) : RealOf(b);
    return CompareDoubles(da, db);
  }
  // Decimals, and a SREAL against a REAL: by their decimal values. Infinities and NaN
  // have none; they keep their places at the ends of the order.
  double ra = ka == Kind::Real ? RealOf(a) : 0.0;
  double rb = kb == Kind::Real ? RealOf(b) : 0.0;
  if (!std::isfinite(ra) || !std::isfinite(rb)) {
    double da = std::isfinite(ra) ? 0.0 : ra;
    double db = std::isfinite(rb) ? 0.0 : rb;
    return CompareDoubles(da, db);
  }
  return CompareDecimals(DecimalOf(a), DecimalOf(b));
}

}  // namespace

int CompareFields(const FieldRef& a, const FieldRef& b) {
  if (a.address == nullptr || b.address == nullptr) {
    return static_cast<int>(a.address != nullptr) - static_cast<int>(b.address != nullptr);
  }
  if (a.type == b.type) {
    switch (a.type) {
      case FieldType::String:
      case FieldType::Group:
        if (a.size == b.size) {
          int c = a.size == 0 ? 0 : std::memcmp(a.address, b.address, a.size);
          return (c > 0) - (c < 0);
        }
        return CompareTexts(TextOf(a), TextOf(b));
      case FieldType::Long: case FieldType::Date: case FieldType::Time:
      case FieldType::Byte: case FieldType::Short: case FieldType::UShort:
      case FieldType::ULong:
        return Order(IntegerOf(a), IntegerOf(b));
      case FieldType::Real:
      case FieldType::SReal:
        return CompareDoubles(RealOf(a), RealOf(b));
      case FieldType::Decimal:
      case FieldType::PDecimal:
        if (a.size == b.size && a.places == b.places && a.size != 0) {
          return ComparePackedSameLayout(a, b);
        }
        return CompareDecimals(DecimalOf(a), DecimalOf(b));
      case FieldType::CString:
      case FieldType::PString:
        return CompareTexts(TextOf(a), TextOf(b));
      default:
        break;
    }
  }
  return CompareMixed(a, b);
}

}  // namespace mivo
