// Writing record buffers, memos and key values into the driver trace.
#include "runtime/files/wmk/dump_record.h"

#include <algorithm>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/files/file_descriptor.h"
#include "runtime/files/wmk/dump_hex.h"
#include "runtime/values/calendar.h"
#include "runtime/values/decimal.h"

namespace mivo::wmk {

namespace {

using files::FieldDescriptor;
using files::FileDescriptor;
using files::KeyDescriptor;
using files::MemoDescriptor;
using files::Secret;

// Indexed with (month + 11) % 12, so month 1 gives "Jan" and month 12 gives "Dec".
constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Values are stored little-endian whatever the machine.
uint64_t LoadLittle(const uint8_t* p, size_t n) {
  uint64_t v = 0;
  for (size_t i = n; i-- > 0;) v = (v << 8) | p[i];
  return v;
}

int32_t LoadInt32(const uint8_t* p) { return static_cast<int32_t>(LoadLittle(p, 4)); }

// Older binary floats (BFLOAT4, BFLOAT8): exponent in the last byte (bias 129, 0 for zero),
// sign in the top bit of the byte before it, the mantissa's leading 1 implied.
double LoadBinaryFloat(const uint8_t* p, size_t n) {
  const int exponent = p[n - 1];
  if (exponent == 0) return 0.0;
  const bool negative = (p[n - 2] & 0x80) != 0;
  double mantissa = (p[n - 2] & 0x7F) | 0x80;
  for (size_t i = n - 2; i-- > 0;) mantissa = mantissa * 256.0 + p[i];
  const int fractionBits = static_cast<int>(8 * (n - 1));
  // The mantissa is an integer with its top bit at fractionBits - 1. Trace: n 4 and bytes {0, 0,
  // 0, 0x81} give mantissa 0x800000 and fractionBits 24, so the value is 2^23 × 2^(129 - 128 - 24)
  // = 1.0.
  const double value = std::ldexp(mantissa, exponent - 128 - fractionBits);
  return negative ? -value : value;
}

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a 128-byte stack buffer; a longer result is formatted a second time into a string
// of n + 1 bytes, which needs a fresh va_start because the first pass used up the list. A
// formatting error yields an empty string.
std::string Printf(const char* format, ...) {
  char buffer[128];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<size_t>(n));
  std::string big(static_cast<size_t>(n) + 1, '\0');
  va_start(args, format);
  std::vsnprintf(big.data(), big.size(), format, args);
  va_end(args);
  big.resize(static_cast<size_t>(n));
  return big;
}

// A text between single quotes. Control characters would break the trace's line structure
// (and let a stored value forge trace lines), so they are written as ".".
std::string QuotedText(const char* text, size_t length) {
  std::string out;
  out.reserve(length + 2);
  out.push_back('\'');
  for (size_t i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Bytes 128 and above pass through unchanged; only 0..31 and 127 become ".".
    out.push_back(c < 32 || c == 127 ? '.' : static_cast<char>(c));
  }
  out.push_back('\'');
  return out;
}

std::string ElementText(FieldType type, const FieldDescriptor& field, const uint8_t* p,
                        uint32_t size) {
  switch (type) {
    case FieldType::Byte:
      return Printf("%02XH", p[0]);
    case FieldType::Short:
      // The cast to int16_t restores the sign, so bytes {0xFF, 0xFF} print as -1 rather than
      // 65535.
      return Printf("%d", static_cast<int16_t>(LoadLittle(p, 2)));
    case FieldType::UShort:
      return Printf("%u", static_cast<unsigned>(LoadLittle(p, 2)));
    case FieldType::Date: {
      const int32_t date = LoadInt32(p);
      // An out-of-range date or time is still shown with its raw number instead of being split
      // into parts.
      if (!IsValidDate(date)) return Printf("Invalid date (%ld)", static_cast<long>(date));
      const BrokenDate d = SplitDate(date);
      return Printf("%02d %s %d (%ld)", d.day, kMonths[(d.month + 11) % 12], d.year,
                    static_cast<long>(date));
    }
    case FieldType::Time: {
      const int32_t time = LoadInt32(p);
      if (!IsValidTime(time)) return Printf("Invalid time (%ld)", static_cast<long>(time));
      const BrokenTime t = SplitTime(time);
      return Printf("%02d:%02d:%02d.%02d (%ld)", t.hours, t.minutes, t.seconds, t.hundredths,
                    static_cast<long>(time));
    }
    case FieldType::Long:
      return Printf("%ld", static_cast<long>(LoadInt32(p)));
    case FieldType::ULong:
      return Printf("%lu", static_cast<unsigned long>(LoadLittle(p, 4)));
    case FieldType::SReal: {
      float v;
      // The bits are assembled little-endian and then copied into the float, so the stored order
      // is read the same way on any host.
      const uint32_t bits = static_cast<uint32_t>(LoadLittle(p, 4));
      std::memcpy(&v, &bits, 4);
      return Printf("%f", static_cast<double>(v));
    }
    case FieldType::Real: {
      double v;
      const uint64_t bits = LoadLittle(p, 8);
      std::memcpy(&v, &bits, 8);
      return Printf("%f", v);
    }
    case FieldType::Decimal:
    case FieldType::PDecimal:
      return DecimalToText(UnpackDecimal(p, size, field.places, type == FieldType::PDecimal),
                           field.places);
    case FieldType::BFloat4:
    case FieldType::BFloat8:
      // Only 4- and 8-byte sizes are decoded; any other size falls through to the hex form below.
      if (size != 4 && size != 8) break;
      return DecimalToText(DecimalFromDouble(LoadBinaryFloat(p, size)));
    case FieldType::String: {
      // A STRING is cut at its first zero byte, like a CSTRING; without a zero byte the whole
      // element is shown.
      const void* nul = std::memchr(p, 0, size);
      const size_t n = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - p) : size;
      return QuotedText(reinterpret_cast<const char*>(p), n);
    }
    case FieldType::CString: {
      const void* nul = std::memchr(p, 0, size);
      const size_t n = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - p) : size;
      return QuotedText(reinterpret_cast<const char*>(p), n);
    }
    case FieldType::PString: {
      // The length byte is capped at the room after it: size 10 with a length byte of 20 shows 9
      // characters.
      const size_t n = size == 0 ? 0 : std::min<size_t>(p[0], size - 1);
      return QuotedText(reinterpret_cast<const char*>(p + 1), n);
    }
    default:
      break;
  }
  // Any other type: its bytes in hex, as BYTE is written.
  std::string out;
  // Example: bytes {0xAB, 0x01} give "AB01H"; size 0 gives just "H".
  for (uint32_t i = 0; i < size; ++i) out += Printf("%02X", p[i]);
  return out + "H";
}

// The byte count an element needs to be read as its type.
uint32_t NeededSize(FieldType type) {
  switch (type) {
    case FieldType::Byte: return 1;
    case FieldType::Short: case FieldType::UShort: return 2;
    case FieldType::Date: case FieldType::Time: case FieldType::Long: case FieldType::ULong:
    case FieldType::SReal: return 4;
    case FieldType::Real: return 8;
    // Types not listed return 0, so their size never sends them to the hex form.
    default: return 0;
  }
}

std::string MaskText(FieldType type) {
  std::string mask(Secret::kMask);
  // Text types get the mask in quotes so it reads like the string values around it.
  return IsTextType(type) ? "'" + mask + "'" : mask;
}

}  // namespace

std::string FieldDumpText(const FieldDescriptor& field, const uint8_t* bytes) {
  // An elementSize of 0 makes the whole field one element, and only a field with dims is split:
  // size 40, elementSize 10 and dims {4} give four elements.
  const uint32_t elementSize = field.elementSize == 0 ? field.size : field.elementSize;
  const uint32_t elements = field.dims.empty() || elementSize == 0 ? 1 : field.size / elementSize;
  std::string out;
  for (uint32_t e = 0; e < elements; ++e) {
    if (e != 0) out.append(", ");
    const uint8_t* p = bytes + uint64_t{e} * elementSize;
    // An element too small for its type, such as a 2-byte LONG, is written as hex instead of being
    // read past its end.
    if (elementSize < NeededSize(field.type) || elementSize == 0) {
      out.append(ElementText(FieldType::Any, field, p, elementSize));
    } else {
      out.append(ElementText(field.type, field, p, elementSize));
    }
  }
  return out;
}

bool TouchesSecret(const FileDescriptor& file, const FieldDescriptor& field) {
  if (!file.recordType) return false;
  // Offsets widen to 64 bits so offset + size cannot wrap. Ranges are half-open: a field at 4 of
  // size 4 and a secret at 6 of size 2 overlap because 4 < 8 and 6 < 8.
  const uint64_t begin = field.offset, end = begin + field.size;
  for (const FieldDescriptor& other : file.recordType->fields) {
    if (!other.secret) continue;
    const uint64_t otherBegin = other.offset, otherEnd = otherBegin + other.size;
    // The identity test also catches a secret field of size 0, which no range overlaps.
    if (&other == &field || (begin < otherEnd && otherBegin < end)) return true;
  }
  return false;
}

void AppendRecordDump(std::string* out, const FileDescriptor& file, const uint8_t* record) {
  if (record == nullptr) record = file.record;
  // Memos come first, their labels padded to 18 columns without the two-blank indent that field
  // lines get.
  for (int m = 0; m < file.memoCount && file.memos != nullptr; ++m) {
    const MemoDescriptor& memo = file.memos[m];
    const size_t label = memo.label.size();
    out->append(memo.label);
    if (label < 18) out->append(18 - label, ' ');
    size_t used = 0;
    if (static_cast<size_t>(m) < file.memoBuffers.size()) {
      const std::vector<uint8_t>& buffer = file.memoBuffers[static_cast<size_t>(m)];
      const uint8_t fill = memo.FillByte();
      // Scans from the end for the last byte that differs from the memo's fill byte, so trailing
      // fill is not dumped; a memo of only fill, or one with no buffer, gets an empty line.
      for (size_t i = buffer.size(); i-- > 0;) {
        if (buffer[i] != fill) {
          used = i + 1;
          break;
        }
      }
      if (used != 0) AppendHexDump(out, buffer.data(), used);
    }
    if (used == 0) out->append("\r\n");
  }
  if (file.recordType && record != nullptr) {
    for (const FieldDescriptor& field : file.recordType->fields) {
      // GROUP entries get no line of their own, and a field reaching past recordSize is skipped so
      // no byte outside the buffer is read.
      if (field.type == FieldType::Group) continue;
      if (uint64_t{field.offset} + field.size > file.recordSize) continue;
      out->append("  ").append(field.label);
      if (field.label.size() < 18) out->append(18 - field.label.size(), ' ');
      out->append(": ");
      out->append(TouchesSecret(file, field) ? MaskText(field.type)
                                             : FieldDumpText(field, record + field.offset));
      out->append("\r\n");
    }
  }
  out->append("\r\n");
}

void AppendKeyDump(std::string* out, const FileDescriptor& file, const KeyDescriptor& key,
                   const void* value, size_t length) {
  bool secret = false;
  if (file.recordType) {
    const auto& fields = file.recordType->fields;
    for (int32_t component : key.components) {
      // The sign only marks direction; negating in 64 bits keeps INT32_MIN from overflowing.
      const size_t number = static_cast<size_t>(component < 0 ? -int64_t{component} : component);
      if (number >= 1 && number <= fields.size() && TouchesSecret(file, fields[number - 1])) {
        secret = true;
      }
    }
  }
  // One secret component masks the whole value: the mask's own bytes are hex-dumped in place of
  // the key's. A null value writes only the empty line.
  if (secret) {
    AppendHexDump(out, Secret::kMask.data(), Secret::kMask.size());
  } else if (value != nullptr) {
    AppendHexDump(out, value, length);
  }
  out->append("\r\n");
}

}  // namespace mivo::wmk
