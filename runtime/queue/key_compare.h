// Ordering of stored queue entries by a key list: each key field by its type's ordering
// (the ordering of CompareFields), descending fields inverted, equal keys ordered by the
// sequence in which the entries were added. Common field types compare inline.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>

#include "runtime/queue/entry_store.h"
#include "runtime/queue/key_list.h"
#include "runtime/values/field.h"

namespace mivo {

class KeyComparer {
 public:
  // Resolves `keys` against the layout `fields` (references into the record buffer `base`
  // of `size` bytes). False when a number names no field of the layout or a field that
  // does not lie within the record.
  bool Resolve(const KeyList& keys, std::span<const FieldRef> fields, const uint8_t* base,
               uint32_t size);
  // Where stored entries are read from: the store and two scratch buffers of prefix() bytes.
  void Bind(const EntryStore* store, uint8_t* scratchA, uint8_t* scratchB) {
    store_ = store;
    scratchA_ = scratchA;
    scratchB_ = scratchB;
  }

  int count() const { return count_; }
  // How many leading bytes of a record the key fields reach.
  uint32_t prefix() const { return prefix_; }

  // Two record images, key fields only.
  int CompareRecords(const uint8_t* a, const uint8_t* b) const {
    for (int i = 0; i < count_; ++i) {
      const Part& part = parts_[i];
      int c = ComparePart(part, a + part.offset, b + part.offset);
      if (c != 0) return part.descending ? -c : c;
    }
    return 0;
  }

  // Two stored entries: by the keys, then by sequence; 0 only for the same entry.
  int Compare(const QueueEntry* a, const QueueEntry* b) const {
    if (count_ != 0) {
      int c = CompareRecords(store_->View(a, scratchA_, prefix_), store_->View(b, scratchB_, prefix_));
      if (c != 0) return c;
    }
    return (a->sequence > b->sequence) - (a->sequence < b->sequence);
  }

 private:
  enum class Method : uint8_t { Bytes, Int32, UInt32, Int16, UInt16, UInt8, Real, SReal, General };

  struct Part {
    uint32_t offset;
    uint32_t size;
    Method method;
    bool descending;
    FieldType type;
    uint8_t digits;
    uint8_t places;
  };

  template <typename T>
  static T Load(const uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
  }
  template <typename T>
  static int Order(T a, T b) {
    return (a > b) - (a < b);
  }
  // -inf < numbers < +inf < NaN, as CompareFields orders reals.
  static int OrderReals(double a, double b) {
    if (a < b) return -1;
    if (a > b) return 1;
    if (a == b) return 0;
    return static_cast<int>(std::isnan(a)) - static_cast<int>(std::isnan(b));
  }

  // Byte-wise unsigned, eight bytes at a time read as big-endian words; short texts (the
  // usual key) compare without a library call.
  static int CompareBytes(const uint8_t* a, const uint8_t* b, uint32_t size) {
    if (size > 64) {
      int c = std::memcmp(a, b, size);
      return (c > 0) - (c < 0);
    }
    while (size >= 8) {
      uint64_t x = __builtin_bswap64(Load<uint64_t>(a));
      uint64_t y = __builtin_bswap64(Load<uint64_t>(b));
      if (x != y) return x < y ? -1 : 1;
      a += 8;
      b += 8;
      size -= 8;
    }
    if (size >= 4) {
      uint32_t x = __builtin_bswap32(Load<uint32_t>(a));
      uint32_t y = __builtin_bswap32(Load<uint32_t>(b));
      if (x != y) return x < y ? -1 : 1;
      a += 4;
      b += 4;
      size -= 4;
    }
    for (; size != 0; ++a, ++b, --size) {
      if (*a != *b) return *a < *b ? -1 : 1;
    }
    return 0;
  }

  static int ComparePart(const Part& part, const uint8_t* a, const uint8_t* b) {
    switch (part.method) {
      case Method::Bytes: return CompareBytes(a, b, part.size);
      case Method::Int32: return Order(Load<int32_t>(a), Load<int32_t>(b));
      case Method::UInt32: return Order(Load<uint32_t>(a), Load<uint32_t>(b));
      case Method::Int16: return Order(Load<int16_t>(a), Load<int16_t>(b));
      case Method::UInt16: return Order(Load<uint16_t>(a), Load<uint16_t>(b));
      case Method::UInt8: return Order(*a, *b);
      case Method::Real: return OrderReals(Load<double>(a), Load<double>(b));
      case Method::SReal: return OrderReals(Load<float>(a), Load<float>(b));
      case Method::General: break;
    }
    return CompareGeneral(part, a, b);
  }
  static int CompareGeneral(const Part& part, const uint8_t* a, const uint8_t* b);

  Part parts_[KeyList::kMaxFields] = {};
  int count_ = 0;
  uint32_t prefix_ = 0;
  const EntryStore* store_ = nullptr;
  uint8_t* scratchA_ = nullptr;
  uint8_t* scratchB_ = nullptr;
};

}  // namespace mivo
