// Key value encoding and the OEM conversion of record text.
#include "runtime/files/wmk/key_encoding.h"

#include <algorithm>
#include <cstring>

#include "runtime/platform/charset.h"
#include "runtime/values/field.h"

namespace mivo::wmk {

namespace {

bool IsKeyText(uint8_t type) {
  return type == uint8_t(FieldType::String) || type == uint8_t(FieldType::CString) ||
         type == uint8_t(FieldType::PString) || type == uint8_t(FieldType::Group);
}

// Turns one element into bytes whose unsigned byte-by-byte order matches the order of the values.
// For signed integers, -1 (FF FF) becomes 7F FF and 0 becomes 80 00, so negatives sort first.
void EncodeElement(uint8_t type, const uint8_t* v, size_t size, bool noCase,
                   const CharacterTables& tables, uint8_t* out) {
  switch (FieldType(type)) {
    case FieldType::CString: {
      const void* nul = std::memchr(v, 0, size);
      size_t n = nul ? size_t(static_cast<const uint8_t*>(nul) - v) : size;
      std::memcpy(out, v, n);
      // Bytes after the terminator are zeroed so leftover text past the end cannot change the key.
      std::memset(out + n, 0, size - n);
      break;
    }
    case FieldType::PString: {
      std::memset(out, 0, size);
      if (size > 0) {
        // The length byte is dropped and the text is left-aligned in zero-filled room of the same
        // size, capped at size - 1 bytes.
        size_t n = std::min<size_t>(v[0], size - 1);
        std::memcpy(out, v + 1, n);
      }
      break;
    }
    case FieldType::UShort:
    case FieldType::ULong:
    case FieldType::Date:
    case FieldType::Time:
      std::reverse_copy(v, v + size, out);
      break;
    case FieldType::Short:
    case FieldType::Long:
      std::reverse_copy(v, v + size, out);
      if (size) out[0] ^= 0x80;
      break;
    case FieldType::SReal:
    case FieldType::Real:
      std::reverse_copy(v, v + size, out);
      // A negative float has all its bytes inverted so larger magnitudes sort lower; a positive
      // one gets its sign bit set so it sorts above every negative.
      if (size && (out[0] & 0x80)) {
        for (size_t i = 0; i < size; ++i) out[i] = uint8_t(~out[i]);
      } else if (size) {
        out[0] |= 0x80;
      }
      break;
    case FieldType::Decimal:
      std::memcpy(out, v, size);
      // A nonzero top nibble in the first byte is taken as negative: the nibble is cleared and all
      // bytes are inverted, leaving a first byte of 0x7x, while a positive value gets 0x8x after
      // the XOR.
      if (size && (out[0] & 0xF0)) {
        out[0] &= 0x0F;
        for (size_t i = 0; i < size; ++i) out[i] = uint8_t(~out[i]);
      }
      if (size) out[0] ^= 0x80;
      break;
    default:  // STRING, GROUP, BYTE and any other type: the bytes as they stand
      std::memcpy(out, v, size);
      break;
  }
  // Text is upper-cased only for NOCASE keys but is always collated, so the order follows the
  // character tables rather than raw codes.
  if (IsKeyText(type)) {
    if (noCase) tables.UpperCase(out, size);
    tables.Collate(out, size);
  }
}

}  // namespace

void EncodeKeyComponent(uint8_t type, const uint8_t* value, size_t size, uint16_t elements,
                        bool noCase, bool descending, const CharacterTables& tables, std::string* out) {
  size_t at = out->size();
  out->resize(at + size);
  uint8_t* dst = reinterpret_cast<uint8_t*>(out->data()) + at;
  // An array is encoded element by element only when its size divides evenly by the count;
  // otherwise the component is treated as one element.
  size_t count = elements > 1 && size % elements == 0 ? elements : 1;
  size_t each = size / count;
  for (size_t e = 0; e < count; ++e) {
    EncodeElement(type, value + e * each, each, noCase, tables, dst + e * each);
  }
  // Inverting every encoded byte reverses the order for a descending component.
  if (descending) {
    for (size_t i = 0; i < size; ++i) dst[i] = uint8_t(~dst[i]);
  }
}

Status EncodeKeyValue(const TableDefinition& definition, const KeyDef& key, const uint8_t* record,
                      size_t recordSize, const CharacterTables& tables, std::string* out) {
  // Components are appended in key order; on a TooLarge return, `out` keeps the components already
  // encoded.
  out->clear();
  for (const KeyComponent& c : key.components) {
    if (c.field >= definition.fields.size()) return Status::Of(Status::Kind::TooLarge);
    const FieldDef& f = definition.fields[c.field];
    if (size_t(f.offset) + f.size > recordSize) return Status::Of(Status::Kind::TooLarge);
    EncodeKeyComponent(f.type, record + f.offset, f.size, f.elements, key.NoCase(),
                       c.flags & kComponentDescending, tables, out);
  }
  return Status::Ok();
}

void ConvertRecordText(const TableDefinition& definition, uint8_t* record, size_t recordSize, bool toOem) {
  auto convert = [&](uint8_t* p, size_t n) {
    char* c = reinterpret_cast<char*>(p);
    if (toOem) {
      platform::AnsiToOem(c, c, n);
    } else {
      platform::OemToAnsi(c, c, n);
    }
  };
  for (const FieldDef& f : definition.fields) {
    if (f.flags & kFieldOver) continue;
    if (size_t(f.offset) + f.size > recordSize) continue;
    size_t count = f.elements > 1 && f.size % f.elements == 0 ? f.elements : 1;
    size_t each = f.size / count;
    for (size_t e = 0; e < count; ++e) {
      uint8_t* p = record + f.offset + e * each;
      // Conversion is in place and limited to the text: a STRING in full, a CSTRING up to its zero
      // byte, and a PSTRING only the counted bytes after its length byte.
      switch (FieldType(f.type)) {
        case FieldType::String:
          convert(p, each);
          break;
        case FieldType::CString: {
          const void* nul = std::memchr(p, 0, each);
          convert(p, nul ? size_t(static_cast<uint8_t*>(const_cast<void*>(nul)) - p) : each);
          break;
        }
        case FieldType::PString:
          if (each > 0) convert(p + 1, std::min<size_t>(p[0], each - 1));
          break;
        default:
          break;
      }
    }
  }
}

}  // namespace mivo::wmk
