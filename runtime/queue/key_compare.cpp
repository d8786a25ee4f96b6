// Ordering of stored queue entries by a key list: resolving the key fields.
#include "runtime/queue/key_compare.h"

namespace mivo {

// Fills a local parts array and copies it into parts_ only after every key has resolved, so a
// failed call leaves the comparer as it was.
bool KeyComparer::Resolve(const KeyList& keys, std::span<const FieldRef> fields,
                          const uint8_t* base, uint32_t size) {
  Part parts[KeyList::kMaxFields];
  uint32_t prefix = 0;
  for (int i = 0; i < keys.count(); ++i) {
    int number = keys[i];
    // The sign picks the direction and the magnitude picks the field, counted from 1: -3 names
    // fields[2], descending. Widening to int64_t before negating keeps INT_MIN from overflowing.
    int64_t index = (number < 0 ? -static_cast<int64_t>(number) : number) - 1;
    if (index < 0 || index >= static_cast<int64_t>(fields.size())) return false;
    const FieldRef& field = fields[static_cast<size_t>(index)];
    const auto* address = static_cast<const uint8_t*>(field.address);
    // The field must start within [base, base + size] and its size must fit in the bytes left:
    // with size 100, a field at offset 96 of size 8 has only 4 bytes left and fails.
    if (address < base || address > base + size ||
        field.size > static_cast<uint32_t>(base + size - address)) {
      return false;
    }
    Part& part = parts[i];
    part.offset = static_cast<uint32_t>(address - base);
    part.size = field.size;
    part.descending = number < 0;
    part.type = field.type;
    part.digits = field.digits;
    part.places = field.places;
    // Narrower fields than the inline method reads, and unlisted types, stay General and go
    // through CompareFields.
    part.method = Method::General;
    switch (field.type) {
      case FieldType::String: case FieldType::Group: part.method = Method::Bytes; break;
      case FieldType::Long: case FieldType::Date: case FieldType::Time:
        if (field.size >= 4) part.method = Method::Int32;
        break;
      case FieldType::ULong: if (field.size >= 4) part.method = Method::UInt32; break;
      case FieldType::Short: if (field.size >= 2) part.method = Method::Int16; break;
      case FieldType::UShort: if (field.size >= 2) part.method = Method::UInt16; break;
      case FieldType::Byte: if (field.size >= 1) part.method = Method::UInt8; break;
      case FieldType::Real: if (field.size >= 8) part.method = Method::Real; break;
      case FieldType::SReal: if (field.size >= 4) part.method = Method::SReal; break;
      default: break;
    }
    // prefix_ is the furthest key end: keys at bytes 0..4 and 10..18 give 18, so compressed
    // entries expand only 18 bytes.
    uint32_t end = part.offset + part.size;
    if (end > prefix) prefix = end;
  }
  for (int i = 0; i < keys.count(); ++i) parts_[i] = parts[i];
  count_ = keys.count();
  prefix_ = prefix;
  return true;
}

// Wraps both record images as FieldRefs of the part's type and shape so that CompareFields orders
// them.
int KeyComparer::CompareGeneral(const Part& part, const uint8_t* a, const uint8_t* b) {
  FieldRef fa{part.type, const_cast<uint8_t*>(a), part.size, part.digits, part.places};
  FieldRef fb{part.type, const_cast<uint8_t*>(b), part.size, part.digits, part.places};
  return CompareFields(fa, fb);
}

}  // namespace mivo
