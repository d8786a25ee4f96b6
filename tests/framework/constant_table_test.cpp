// Constant tables: every item type, every termination, and the programming errors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/constant_table.h"
#include "runtime/core/runtime_errors.h"

namespace mivo {
namespace {

// Builds a packed block.
struct Block {
  // Appends one byte. The other writers go through it or append to bytes directly, so the block
  // comes out in call order with no padding.
  Block& Byte(uint8_t v) {
    bytes.push_back(static_cast<char>(v));
    return *this;
  }
  // Low byte first: 0xFFFE is written as FE then FF, and reads back as -2 into a SHORT.
  Block& UShort(uint16_t v) { return Byte(v & 0xFF).Byte(v >> 8); }
  // The cast to unsigned splits negative values by bit pattern: -100000 is 0xFFFE7960, written as
  // 60 79 FE FF.
  Block& Long(int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    return UShort(u & 0xFFFF).UShort(u >> 16);
  }
  // The text is followed by a 0 byte, so an empty string adds only the 0.
  Block& CString(const std::string& s) {
    bytes += s;
    return Byte(0);
  }
  // One length byte, then the text with no terminator. An empty string adds just the 0 length.
  Block& PString(const std::string& s) {
    Byte(static_cast<uint8_t>(s.size()));
    bytes += s;
    return *this;
  }
  std::string bytes;
};

// Static members let the capture-less assertion hook record the module and message of the last
// assertion.
struct Stops {
  static inline std::string module;
  static inline std::string message;
};

class ConstantTest : public ::testing::Test {
 protected:
  // The assertion hook copies what was reported into Stops, and the termination handler ignores
  // the status. The destructor removes both, so no test leaves its hooks behind.
  ConstantTest() {
    SetAssertionHook([](const std::string& module, int, const std::string& message) {
      Stops::module = module;
      Stops::message = message;
    });
    SetTerminationHandler([](int) {});
  }
  ~ConstantTest() override {
    SetAssertionHook(nullptr);
    SetTerminationHandler(nullptr);
  }
};

// In ByteCount mode the block starts with one byte holding the record count (2 here), followed by
// two records of six items each, in the order the items were added.
TEST_F(ConstantTest, EveryItemTypeIntoItsVariable) {
  char name[8] = {};   // STRING
  char tip[20] = {};   // CSTRING
  uint8_t byte = 0;
  int16_t shortValue = 0;
  uint16_t ushortValue = 0;
  int32_t longValue = 0;
  ConstantClass table;
  table.Init(constant_end::ByteCount);
  table.AddItem(constant_item::CString, {FieldType::String, name, sizeof name});
  table.AddItem(constant_item::PString, {FieldType::CString, tip, sizeof tip});
  table.AddItem(constant_item::Byte, {FieldType::Byte, &byte, 1});
  table.AddItem(constant_item::Short, {FieldType::Short, &shortValue, 2});
  table.AddItem(constant_item::UShort, {FieldType::UShort, &ushortValue, 2});
  table.AddItem(constant_item::Long, {FieldType::Long, &longValue, 4});
  table.Set(Block()
                .Byte(2)
                .CString("Zoom").PString("Page width").Byte(255).UShort(0xFFFE).UShort(65535)
                .Long(-100000)
                .CString("").PString("").Byte(0).UShort(32767).UShort(0).Long(0x12345678)
                .bytes);
  EXPECT_EQ(table.Items, 2);
  ASSERT_EQ(table.Next(), 0);
  // An 8-byte STRING target is padded with blanks after "Zoom", not 0-terminated.
  EXPECT_EQ(std::string(name, sizeof name), "Zoom    ");
  EXPECT_STREQ(tip, "Page width");
  EXPECT_EQ(byte, 255);
  EXPECT_EQ(shortValue, -2);
  EXPECT_EQ(ushortValue, 65535);
  EXPECT_EQ(longValue, -100000);
  EXPECT_EQ(table.RecordPnt, 2);
  ASSERT_EQ(table.Next(), 0);
  EXPECT_EQ(std::string(name, sizeof name), "        ");
  EXPECT_STREQ(tip, "");  // a length-0 text is empty text
  EXPECT_EQ(shortValue, 32767);
  EXPECT_EQ(longValue, 0x12345678);
  // Once the counted records are used up, Next returns 5, and it keeps returning 5 on later calls.
  EXPECT_EQ(table.Next(), 5);
  EXPECT_EQ(table.Next(), 5);

  // Reset rewinds to the first record, so Next delivers byte 255 again rather than the second
  // record's 0.
  table.Reset();  // from the start again
  ASSERT_EQ(table.Next(), 0);
  EXPECT_EQ(byte, 255);
  // A second Kill must be harmless.
  table.Kill();
  table.Kill();
}

struct TerminationCase {
  const char* what;
  uint8_t termination;
  std::string block;
  std::vector<std::string> records;  // "label=value" as delivered
};

// The USHORT 0xFFFF written for -1 reads back into the SHORT as -1, which is why "Full=-1" is
// expected.
TEST_F(ConstantTest, EachTerminationEndsWhereItShould) {
  const auto two = [](Block b) {
    return b.PString("Half").UShort(50).PString("Full").UShort(static_cast<uint16_t>(-1));
  };
  const TerminationCase cases[] = {
      {"block size, two records", constant_end::BlockSize, two(Block()).bytes,
       {"Half=50", "Full=-1"}},
      {"block size, exactly one record", constant_end::BlockSize,
       Block().PString("Only").UShort(1).bytes, {"Only=1"}},
      {"block size, empty block", constant_end::BlockSize, "", {}},
      {"USHORT count", constant_end::UShortCount, two(Block().UShort(2)).bytes,
       {"Half=50", "Full=-1"}},
      {"USHORT count smaller than the records", constant_end::UShortCount,
       two(Block().UShort(1)).bytes, {"Half=50"}},
      {"BYTE count", constant_end::ByteCount, two(Block().Byte(2)).bytes,
       {"Half=50", "Full=-1"}},
      {"BYTE count 0", constant_end::ByteCount, two(Block().Byte(0)).bytes, {}},
      {"terminator", constant_end::Terminator,
       two(Block()).PString("END").UShort(0).PString("Never").UShort(9).bytes,
       {"Half=50", "Full=-1"}},
  };
  for (const TerminationCase& c : cases) {
    SCOPED_TRACE(c.what);
    char label[10] = {};
    int16_t value = 0;
    ConstantClass table;
    table.Init(c.termination);
    // The first item of each record is compared with "END". The "Never" record after the
    // terminator must not be delivered.
    if (c.termination == constant_end::Terminator) table.TerminatorValue = "END";
    table.AddItem(constant_item::PString, {FieldType::CString, label, sizeof label});
    table.AddItem(constant_item::Short, {FieldType::Short, &value, sizeof value});
    table.Set(c.block);
    std::vector<std::string> records;
    // The cap of 10 records stops a table that never reports its end from looping forever.
    while (table.Next() == 0 && records.size() < 10) {
      records.push_back(std::string(label) + "=" + std::to_string(value));
    }
    EXPECT_EQ(records, c.records);
    EXPECT_EQ(table.Next(), 5);  // stays at the end
    table.Kill();
  }
}

// The terminator "0" is matched against the LONG first item. The CString bound to an empty
// FieldRef is still read past, so each following record starts at the right byte.
TEST_F(ConstantTest, NumericTerminatorAndUnboundItems) {
  int32_t zoom = 0;
  ConstantClass table;
  table.Init(constant_end::Terminator);
  table.TerminatorValue = "0";
  table.AddItem(constant_item::Long, {FieldType::Long, &zoom, sizeof zoom});
  table.AddItem(constant_item::CString, {});  // read and dropped
  table.Set(Block().Long(75).CString("75 %").Long(150).CString("150 %").Long(0).bytes);
  std::vector<int32_t> zooms;
  while (table.Next() == 0) zooms.push_back(zoom);
  EXPECT_EQ(zooms, (std::vector<int32_t>{75, 150}));
  table.Kill();
}

// "\x05" "ab" is split so that 'a' and 'b' are not read as further hex digits of the escape. Next
// runs up to three times, so each fault is reached whichever record holds it, and every case must
// assert from "abutil".
TEST_F(ConstantTest, ProgrammingErrorsAreAssertions) {
  int16_t value = 0;
  const FieldRef field{FieldType::Short, &value, sizeof value};
  const struct {
    const char* what;
    uint8_t termination;
    uint8_t itemType;
    std::string block;
    const char* terminator;
  } cases[] = {
      {"record cut short", constant_end::BlockSize, constant_item::Short, "\x01", ""},
      {"count beyond the records", constant_end::ByteCount, constant_item::Short,
       std::string("\x02\x01\x00", 3), ""},
      {"text without its 0", constant_end::BlockSize, constant_item::CString, "abc", ""},
      {"text longer than the block", constant_end::BlockSize, constant_item::PString,
       "\x05" "ab", ""},
      {"unknown item type", constant_end::BlockSize, 7, "\x01\x02", ""},
      {"no terminator value", constant_end::Terminator, constant_item::Short, "\x01\x00", ""},
      {"no terminator in the block", constant_end::Terminator, constant_item::Short,
       "\x01\x00", "9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ConstantClass table;
    table.Init(c.termination);
    table.TerminatorValue = c.terminator;
    table.AddItem(c.itemType, field);
    table.Set(c.block);
    Stops::module.clear();
    EXPECT_THROW(
        {
          for (int i = 0; i < 3; ++i) table.Next();
        },
        ProgramTerminated);
    EXPECT_EQ(Stops::module, "abutil");
  }
  // AddItem and GetByte on a table that was never initialised assert. So does Next on a table with
  // no items.
  ConstantClass uninitialised;
  EXPECT_THROW(uninitialised.AddItem(constant_item::Byte, field), ProgramTerminated);
  EXPECT_THROW(uninitialised.GetByte(), ProgramTerminated);
  ConstantClass noItems;
  noItems.Init(constant_end::BlockSize);
  noItems.Set("x");
  EXPECT_THROW(noItems.Next(), ProgramTerminated);
}

}  // namespace
}  // namespace mivo
