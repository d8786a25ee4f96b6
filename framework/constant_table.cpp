// Constant tables: walking a packed block record by record into bound variables.
#include "framework/constant_table.h"

#include <cstring>

#include "runtime/core/runtime_errors.h"

namespace mivo {
namespace {

constexpr const char* kModule = "abutil";

// Text up to its last non-blank; an empty or all-blank text gives an empty view.
std::string_view WithoutTrailingBlanks(std::string_view text) {
  const size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

}  // namespace

// Accepts the termination codes BlockSize through Terminator. The earlier block and layout are
// dropped, so items must be added again, and Reset leaves Items 0 while no block is set.
void ConstantClass::Init(uint8_t termination) {
  MIVO_ASSERT(kModule, termination >= constant_end::BlockSize &&
                           termination <= constant_end::Terminator,
              "Unknown termination of a constant table.");
  Str.reset();
  SourceSize = 0;
  Descriptor = std::make_unique<std::vector<ConstantItem>>();
  Termination = termination;
  TerminatorValue.clear();
  Reset();
}

void ConstantClass::AddItem(uint8_t itemType, const FieldRef& destination) {
  MIVO_ASSERT(kModule, Descriptor != nullptr, "ConstantClass not initialized.");
  bool added = true;
  try {
    Descriptor->push_back({itemType, destination});
  } catch (const std::bad_alloc&) {
    added = false;
  }
  MIVO_ASSERT(kModule, added, "Unable to add an item to the constant table layout.");
}

// The size must fit the int32 positions SourceSize and CharPnt.
void ConstantClass::Set(std::string_view source) {
  MIVO_ASSERT(kModule, source.size() <= INT32_MAX, "Constant table too large.");
  Str = std::make_unique<std::string>(source);
  SourceSize = static_cast<int32_t>(source.size());
  Reset();
}

// Positions are 1-based. A counted block's count is read here, so records start after it: a
// ByteCount block starting with byte 3 gives Items 3 and CharPnt 2.
void ConstantClass::Reset() {
  RecordPnt = 1;
  CharPnt = 1;
  nextRecord_ = 1;
  Items = 0;
  if (Str == nullptr) return;
  if (Termination == constant_end::ByteCount) Items = GetByte();
  if (Termination == constant_end::UShortCount) Items = GetUShort();
}

uint8_t ConstantClass::Next() {
  MIVO_ASSERT(kModule, Descriptor != nullptr, "ConstantClass not initialized.");
  MIVO_ASSERT(kModule, !Descriptor->empty(), "Constant table has no items.");
  const bool byTerminator = Termination == constant_end::Terminator;
  MIVO_ASSERT(kModule, !byTerminator || !TerminatorValue.empty(),
              "Constant table terminator not set.");
  // With Items 3 the fourth call gives 5; a BlockSize block ends once CharPnt passes the last
  // byte.
  if (Termination == constant_end::ByteCount || Termination == constant_end::UShortCount) {
    if (nextRecord_ > Items) return 5;
  } else if (Termination == constant_end::BlockSize) {
    if (CharPnt > SourceSize) return 5;
  }
  const int32_t recordStart = CharPnt;
  bool first = true;
  // Items are read and stored in layout order, so with a terminator the first variable already
  // holds the end marker when 5 is returned.
  for (const ConstantItem& item : *Descriptor) {
    const std::string value = ReadItem(item);
    if (first && byTerminator) {
      // Only the first 32 characters of TerminatorValue count, and trailing blanks are ignored on
      // both sides; a numeric first item compares by its decimal text.
      const std::string_view end =
          std::string_view(TerminatorValue).substr(0, kTerminatorWidth);
      if (WithoutTrailingBlanks(value) == WithoutTrailingBlanks(end)) {
        CharPnt = recordStart;  // stay on the end marker: every later Next ends too
        return 5;
      }
    }
    first = false;
  }
  ++nextRecord_;
  // After a full USHORT count nextRecord_ reaches 65536, so RecordPnt is held at 0xFFFF while the
  // count check uses the wider value.
  RecordPnt = static_cast<uint16_t>(nextRecord_ > 0xFFFF ? 0xFFFF : nextRecord_);
  return 0;
}

// Termination and TerminatorValue survive; AddItem and Next assert until Init runs again.
void ConstantClass::Kill() {
  Descriptor.reset();
  Str.reset();
  SourceSize = 0;
  Items = 0;
}

const uint8_t* ConstantClass::Take(size_t count) {
  // Computed in 64 bits, so a CharPnt already past the block gives a negative count and asserts.
  const int64_t available = Str == nullptr ? 0 : int64_t{SourceSize} - (CharPnt - 1);
  MIVO_ASSERT(kModule, available >= 0 && static_cast<uint64_t>(available) >= count,
              "Reading past the end of the constant table.");
  const uint8_t* p = reinterpret_cast<const uint8_t*>(Str->data()) + (CharPnt - 1);
  CharPnt += static_cast<int32_t>(count);
  return p;
}

uint8_t ConstantClass::GetByte() { return *Take(1); }

int16_t ConstantClass::GetShort() { return static_cast<int16_t>(GetUShort()); }

uint16_t ConstantClass::GetUShort() {
  const uint8_t* p = Take(2);
  // Little-endian: bytes 0x34 0x12 give 0x1234.
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

int32_t ConstantClass::GetLong() {
  const uint16_t low = GetUShort();
  const int16_t high = GetShort();
  // Low half first: bytes 0x78 0x56 0x34 0x12 give 0x12345678.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16 | low);
}

std::string ConstantClass::GetCString() {
  const int64_t available = Str == nullptr ? 0 : int64_t{SourceSize} - (CharPnt - 1);
  const char* start = Str == nullptr ? nullptr : Str->data() + (CharPnt - 1);
  const void* zero =
      available > 0 ? std::memchr(start, 0, static_cast<size_t>(available)) : nullptr;
  MIVO_ASSERT(kModule, zero != nullptr, "Reading past the end of the constant table.");
  const size_t length = static_cast<const char*>(zero) - start;
  // A 2000-byte string moves CharPnt by 2001 and gives its first 1023 bytes.
  Take(length + 1);
  // The item holds at most 1024 bytes with its 0; a longer one is cut, the next item still
  // starts behind its 0.
  return std::string(start, std::min(length, kMaxCString - 1));
}

std::string ConstantClass::GetPString() {
  // Up to 255 bytes, taken as they are, 0 bytes included.
  const size_t length = GetByte();
  const uint8_t* p = Take(length);
  return std::string(reinterpret_cast<const char*>(p), length);
}

// Text goes to its variable through FieldFromText, and numbers are widened to int32 and assigned
// as a Long field. An item without a destination address is still read, which keeps the position
// right.
std::string ConstantClass::ReadItem(const ConstantItem& item) {
  std::string text;
  bool isText = false;
  int32_t number = 0;
  switch (item.ItemType) {
    case constant_item::CString:
      text = GetCString();
      isText = true;
      break;
    case constant_item::PString:
      text = GetPString();
      isText = true;
      break;
    case constant_item::Byte:
      number = GetByte();
      break;
    case constant_item::Short:
      number = GetShort();
      break;
    case constant_item::UShort:
      number = GetUShort();
      break;
    case constant_item::Long:
      number = GetLong();
      break;
    default:
      MIVO_ASSERT(kModule, false, "Unknown item type in a constant table.");
  }
  if (isText) {
    if (item.Destination.address != nullptr) FieldFromText(item.Destination, text);
    return text;
  }
  if (item.Destination.address != nullptr) {
    AssignField(item.Destination, FieldRef{FieldType::Long, &number, sizeof number});
  }
  return std::to_string(number);
}

}  // namespace mivo
