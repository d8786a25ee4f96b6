// The readers under wmk: the CSV reader on RFC 4180 input and its faults, and the
// declaration reader on the dump's form and its faults.
#include <gtest/gtest.h>

#include <sstream>

#include "tools/wmk/csv.h"
#include "tools/wmk/declaration_parser.h"
#include "tools/wmk/json_writer.h"

namespace wmk {
namespace {

TEST(CsvReader, RowsFieldsAndLines) {
  // The input has a quoted comma, a doubled quote, a CRLF line end, a quoted field spanning two
  // lines, a row of two empty fields and a last row with no line end.
  std::istringstream in("a,\"b,c\",\"d\"\"e\"\r\n\"multi\nline\",x\n,\nlast");
  CsvReader reader(in);
  std::vector<std::string> row;
  ASSERT_TRUE(reader.ReadRow(&row));
  EXPECT_EQ(row, (std::vector<std::string>{"a", "b,c", "d\"e"}));
  EXPECT_EQ(reader.Line(), 1u);
  ASSERT_TRUE(reader.ReadRow(&row));
  EXPECT_EQ(row, (std::vector<std::string>{"multi\nline", "x"}));
  EXPECT_EQ(reader.LineOf(1), 3u);
  ASSERT_TRUE(reader.ReadRow(&row));
  EXPECT_EQ(row, (std::vector<std::string>{"", ""}));
  EXPECT_EQ(reader.Line(), 4u);
  ASSERT_TRUE(reader.ReadRow(&row));
  EXPECT_EQ(row, (std::vector<std::string>{"last"}));
  // The unterminated "last" row still reads; false with an empty Error() then means the end of
  // input, not a fault.
  EXPECT_FALSE(reader.ReadRow(&row));
  EXPECT_TRUE(reader.Error().empty());
}

TEST(CsvReader, MalformedRows) {
  // A quote inside an unquoted field, text after a closing quote, and a quote never closed: each
  // fails and leaves a message.
  for (const char* text : {"a\"b\n", "\"a\"b\n", "\"open\n"}) {
    std::istringstream in(text);
    CsvReader reader(in);
    std::vector<std::string> row;
    EXPECT_FALSE(reader.ReadRow(&row)) << text;
    EXPECT_FALSE(reader.Error().empty()) << text;
  }
}

TEST(CsvAndJson, Quoting) {
  std::string out;
  AppendCsvField(&out, "plain");
  out += '|';
  AppendCsvField(&out, "a,\"b\"\r\n");
  // A field with a comma, quote or line break is quoted and its quotes doubled; a plain field
  // stays bare.
  EXPECT_EQ(out, "plain|\"a,\"\"b\"\"\r\n\"");
  EXPECT_EQ(JsonQuote("a\"\\\n\x01\xe9\xc3\xa9"), "\"a\\\"\\\\\\n\\u0001\xc3\xa9\xc3\xa9\"");
  std::string bytes;
  // Lengths 0 to 4 cover no padding, one "=" and two "=".
  for (const char* sample : {"", "f", "fo", "foo", "foob"}) {
    ASSERT_TRUE(Base64Decode(Base64Encode(sample), &bytes));
    EXPECT_EQ(bytes, sample);
  }
  // "abc" is not a multiple of 4 characters long; "a=bc" has padding before data.
  EXPECT_FALSE(Base64Decode("abc", &bytes));
  EXPECT_FALSE(Base64Decode("a=bc", &bytes));
}

TEST(DeclarationParser, ReadsTheDumpForm) {
  const char* text =
      "PEOPLE            FILE,DRIVER('WENDMARK'),OWNER(******),NAME('x.wmk'),CREATE\r\n"
      "PEO:KEYNAME         KEY(+PEO:LAST,-PEO:BORN),DUP,NOCASE,NAME('k1')\r\n"
      "PEO:AVERYLONGKEYLABELKEY(+PEO:LAST)\r\n"
      "PEO:NOTE            MEMO(200),BINARY\r\n"
      "                    RECORD\r\n"
      "PEO:LAST            STRING(@s30)\r\n"
      "PEO:CODE            CSTRING(10)\r\n"
      "PEO:BORN            DATE\r\n"
      "PEO:ADDRESS         GROUP, DIM(2)\r\n"
      "PEO:STREET          STRING(20)\r\n"
      "                    END\r\n"
      "PEO:RAW             STRING(4), OVER(PEO:CODE)\r\n"
      "PEO:SUM             DECIMAL(7,2)\r\n"
      "                    END\r\n"
      "                  END\r\n\r\n"
      "  PEO:LAST          : 'x'\r\n";
  TableLayout layout;
  std::string error;
  ASSERT_TRUE(ParseDeclaration(text, &layout, &error)) << error;
  EXPECT_EQ(layout.label, "PEOPLE");
  ASSERT_EQ(layout.keys.size(), 2u);
  EXPECT_EQ(layout.keys[0].components, (std::vector<std::string>{"+PEO:LAST", "-PEO:BORN"}));
  EXPECT_EQ(layout.keys[0].externalName, "k1");
  // The label runs straight into KEY with no space, and the reader still splits it.
  EXPECT_EQ(layout.keys[1].label, "PEO:AVERYLONGKEYLABEL");
  ASSERT_EQ(layout.memos.size(), 1u);
  EXPECT_TRUE(layout.memos[0].binary);
  // The group's END counts as a field: LAST, CODE, BORN, ADDRESS, STREET, END, RAW, SUM.
  ASSERT_EQ(layout.fields.size(), 8u);
  EXPECT_EQ(layout.fields[0].size, 30u);
  EXPECT_EQ(layout.fields[3].dims, (std::vector<uint32_t>{2}));
  EXPECT_TRUE(layout.fields[5].groupEnd);
  EXPECT_EQ(layout.fields[6].over, "PEO:CODE");
  EXPECT_EQ(layout.fields[7].digits, 7);
  auto built = BuildFile(layout, "x.wmk\\!PEOPLE", "pw");
  // STRING 30 + CSTRING 10 + DATE 4 + the group's STRING(20) twice 40 + DECIMAL(7,2) 4; RAW lies
  // OVER CODE and adds nothing.
  EXPECT_EQ(built->file.recordSize, 30u + 10 + 4 + 40 + 4);
  // Components are 1-based field numbers, negative when descending: LAST is 1, BORN is 3.
  EXPECT_EQ(built->file.Key(1).components, (std::vector<int32_t>{1, -3}));
}

TEST(DeclarationParser, Faults) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "no FILE line"},
      {"                    RECORD\n", "line 1: "},
      {"T FILE,DRIVER('OTHER')\n", "line 1: driver 'OTHER' is not the WMK driver"},
      {"T FILE\n X:A KEY(+X:A)\n RECORD\n X:A PDECIMAL(5,2)\n X:B ANY\n END\n END\n", "line 5: "},
      {"T FILE\n RECORD\n X:A STRING(@Q)\n END\n END\n", "line 3: invalid picture"},
      {"T FILE\n RECORD\n X:A LONG\n END\n", "no final END"},
  };
  for (const Case& c : cases) {
    TableLayout layout;
    std::string error;
    EXPECT_FALSE(ParseDeclaration(c.text, &layout, &error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
  }
}

}  // namespace
}  // namespace wmk
