// Constant tables: a reader of packed static data (zoom presets, tool tips ...) that walks
// the block record by record and stores each record's items into variables bound by the
// caller. Numbers in the block are little-endian.
#pragma once

#include <cstdint>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/values/field.h"

namespace mivo {

// Item types: how one item is encoded in the block.
namespace constant_item {
constexpr uint8_t CString = 1;  // bytes up to and including a 0 byte
constexpr uint8_t PString = 2;  // a length byte, then that many bytes
constexpr uint8_t Byte = 3;
constexpr uint8_t Short = 4;
constexpr uint8_t UShort = 5;
constexpr uint8_t Long = 6;
}  // namespace constant_item

// How the end of the block is recognised.
namespace constant_end {
constexpr uint8_t BlockSize = 1;    // records until the bytes are used up
constexpr uint8_t UShortCount = 2;  // a USHORT record count, then the records
constexpr uint8_t ByteCount = 3;    // a BYTE record count, then the records
constexpr uint8_t Terminator = 4;   // records until one whose first item is TerminatorValue
}  // namespace constant_end

struct ConstantItem {
  uint8_t ItemType = 0;
  FieldRef Destination;
};

class ConstantClass {
 public:
  static constexpr size_t kMaxCString = 1024;
  static constexpr size_t kTerminatorWidth = 32;

  ConstantClass() = default;
  ConstantClass(const ConstantClass&) = delete;
  ConstantClass& operator=(const ConstantClass&) = delete;

  // No block yet, an empty record layout, the given termination.
  void Init(uint8_t termination);
  // Appends an item to the record layout; items are read in the order added.
  void AddItem(uint8_t itemType, const FieldRef& destination);
  // Takes a copy of the whole block, then Reset.
  void Set(std::string_view source);
  // Back to the first record (reading the record count of a counted block).
  void Reset();
  // Reads the next record into the bound variables: 0 when one was delivered, 5 at the end.
  uint8_t Next();
  // Unbinds the items and disposes of the layout and the block copy.
  void Kill();

  // One item at CharPnt; reading past the block is an assertion.
  uint8_t GetByte();
  int16_t GetShort();
  uint16_t GetUShort();
  int32_t GetLong();
  std::string GetCString();
  std::string GetPString();

  // Fields, in declaration order.
  int32_t CharPnt = 1;
  uint16_t Items = 0;
  uint16_t RecordPnt = 1;
  int32_t SourceSize = 0;
  std::unique_ptr<std::string> Str;
  uint8_t Termination = 0;
  std::string TerminatorValue;  // at most 32 characters count
  std::unique_ptr<std::vector<ConstantItem>> Descriptor;

 private:
  // The next `count` bytes, advancing CharPnt.
  const uint8_t* Take(size_t count);
  // Reads one item into its destination; gives back its value as text (numbers in decimal).
  std::string ReadItem(const ConstantItem& item);

  uint32_t nextRecord_ = 1;  // RecordPnt without its 16-bit limit, for the count check
};

}  // namespace mivo
