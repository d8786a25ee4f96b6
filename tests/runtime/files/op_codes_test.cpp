// Operation code names and classes, the WMK driver's descriptor and the driver register.
#include "runtime/files/op_codes.h"

#include <gtest/gtest.h>

#include <cstring>

#include "runtime/files/driver_registry.h"
#include "runtime/files/file_declaration.h"

namespace mivo::files {
namespace {

TEST(OpCodes, TraceNames) {
  // Codes without a name show as the number in brackets, as do negative codes and those past the
  // last one; some codes trace as "Internal".
  const std::pair<int32_t, const char*> names[] = {
      {0, "(0)"},         {1, "ADD"},           {3, "BUILDfile"},     {14, "EOF"},
      {34, "BUILDdynfilter"}, {35, "(35)"},     {39, "(39)"},         {45, "SETkeykey"},
      {68, "NULL"},       {71, "SET_PROPERTY"}, {74, "QUERY_VIEW"},   {83, "RESETviewfile"},
      {87, "Internal"},   {88, "DO_PROPERTY"},  {91, "Internal"},     {94, "Internal"},
      {95, "COUNTRECORDS"}, {96, "(96)"},       {-1, "(-1)"},
  };
  for (const auto& [code, name] : names) EXPECT_STREQ(OpCodeName(code), name) << code;
  // The enumerators carry a trailing underscore because EOF and NULL are macros in the standard C
  // headers; the trace names do not.
  EXPECT_STREQ(OpCodeName(OpCode::EOF_), "EOF");
  EXPECT_STREQ(OpCodeName(OpCode::NULL_), "NULL");
}

TEST(OpCodes, Classes) {
  EXPECT_TRUE(WorksFromDeclaration(OpCode::OPEN));
  EXPECT_TRUE(WorksFromDeclaration(OpCode::BLOB_GET_PROP));
  EXPECT_FALSE(WorksFromDeclaration(OpCode::NEXT));
  EXPECT_FALSE(WorksFromDeclaration(OpCode::GET_PROPERTY));
  EXPECT_TRUE(TakesKeyFirst(OpCode::SETkeykeyptr));
  EXPECT_TRUE(TakesKeyFirst(OpCode::GETfilekey));
  EXPECT_FALSE(TakesKeyFirst(OpCode::SETfile));
  EXPECT_TRUE(ReturnsText(OpCode::BLOB_SET_PROP));
  EXPECT_TRUE(ReturnsText(OpCode::POSITIONkey));
  EXPECT_FALSE(ReturnsText(OpCode::RECORDSfile));
}

TEST(WmkDriverDescriptor, NamesCodesAndTypesInTheDriversOrder) {
  const DriverDescriptor& wmk = WmkDriverDescriptor();
  EXPECT_EQ(wmk.Name(), "WENDMARK");
  char padded[DriverDescriptor::kNameSize] = "WENDMARK";
  // All kNameSize bytes are compared, so the padding after the name is checked too.
  EXPECT_EQ(std::memcmp(wmk.name, padded, sizeof padded), 0);  // NUL-padded to 20 bytes
  EXPECT_EQ(wmk.description, "Wendmark (WMK)");

  // The operations are given in the order the driver lists them, not in code order.
  const int32_t codes[] = {1,  4,  2,  5,  3,  6,  52, 14, 7,  8,  9,  10, 11, 12,
                           57, 13, 29, 15, 16, 17, 72, 86, 18, 19, 20, 21, 22, 23,
                           24, 65, 25, 26, 27, 28, 61, 62, 31, 30, 54, 32, 33, 66,
                           67, 36, 37, 38, 63, 64, 40, 60, 41, 42, 43, 44, 47, 45,
                           46, 71, 85, 48, 49, 56, 50, 58, 34, 75, 76, 77, 78, 79};
  ASSERT_EQ(wmk.operations.size(), 70u);
  for (size_t i = 0; i < 70; ++i) EXPECT_EQ(static_cast<int32_t>(wmk.operations[i]), codes[i]) << i;
  // Supports must be true for exactly the listed codes, checked across every code below
  // kOpCodeCount.
  for (int32_t code = 0; code < kOpCodeCount; ++code) {
    const bool listed = std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
    EXPECT_EQ(wmk.Supports(static_cast<OpCode>(code)), listed) << code;
  }
  EXPECT_FALSE(wmk.Supports(OpCode::QUERY_VIEW));

  // Field type numbers in the driver's own order.
  const uint8_t types[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 18, 19, 20, 21, 27, 22, 24};
  ASSERT_EQ(wmk.fieldTypes.size(), 17u);
  for (size_t i = 0; i < 17; ++i) EXPECT_EQ(static_cast<uint8_t>(wmk.fieldTypes[i]), types[i]) << i;
}

TEST(WmkDriverDescriptor, FoundByNameAndShortName) {
  EXPECT_EQ(FindDriver("WENDMARK"), &WmkDriverDescriptor());
  // The short name matches too, regardless of case.
  EXPECT_EQ(FindDriver("wmk"), &WmkDriverDescriptor());
  EXPECT_EQ(FindDriver("NOSUCH"), nullptr);
}

TEST(WmkDriverDescriptor, RefusesRecordsWithTypesItDoesNotStore) {
  const DriverDescriptor& wmk = WmkDriverDescriptor();
  // 79 means the file has a type that WMK does not store; 0 means every type is accepted.
  const std::pair<FieldType, int> cases[] = {
      {FieldType::PDecimal, 79}, {FieldType::BFloat4, 79}, {FieldType::BFloat8, 79},
      {FieldType::Any, 79},      {FieldType::Decimal, 0},  {FieldType::CString, 0},
  };
  for (const auto& [type, expected] : cases) {
    FileDescriptor file =
        FileDeclaration("T").Driver("WMK").Long("ID").Field(type, "X", 8).Build();
    EXPECT_EQ(wmk.CheckFieldTypes(file), expected) << static_cast<int>(type);
  }
}

}  // namespace
}  // namespace mivo::files
