// List box format strings: the checker's verdicts and positions, and the parsed column model.
#include <gtest/gtest.h>

#include "runtime/window/listbox_format.h"

namespace mivo {
namespace {

struct FormatCase {
  const char* format;
  int expected;  // 0 valid, else the 1-based position where the check stops
};

TEST(ListFormatCheck, VerdictsAndPositions) {
  const FormatCase cases[] = {
      // The application's browse list.
      {"61L(2)|M~Company~@s20@42L(2)|M~Rates~@s20@48L(2)|M~User Id~@s20@55L(2)|M~Password~@s20@"
       "61L(2)|M~Received Check~@s20@75L(2)|M~Ref Url~@s20@", 0},
      {"20L(1)T~Menu Structure~L(2)S(255)@S255@", 0},
      {"61L(2)|M~Company~@s20@", 0},
      {"", 0},
      {"10L", 0},
      {"10R10C10D", 0},
      {"10l(3)", 0},
      {"10L#3#", 0},
      {"10L*FIJMPY_|/?fijmpy", 0},
      {"10LH", 0},
      {"10LH(5)S", 0},
      {"10LT(1BILR)", 0},
      {"10LT()", 0},
      {"10LE(1,2,3,4)", 0},
      {"10LE(,255)", 0},
      {"10LZ(3)", 0},
      {"10LQ'tip'", 0},
      {"10LQ'it''s'", 0},
      {"10L~Head~", 0},
      {"10L~Head~C", 0},
      {"10L~Head~R(4)", 0},
      {"[10L20R](30)~Group~C(2)|M", 0},
      {"[10L]FT(B)H(2)S", 0},
      {"10L[20L30R]5C", 0},
      // Errors.
      {"61(2)L", 3},        // alignment must follow the width
      {"L", 1},             // missing width
      {"10", 3},            // missing alignment
      {"10X", 3},
      {"10L(2", 6},         // unclosed offset
      {"10L()", 5},
      {"10L@s20", 8},       // unclosed picture
      {"10L#3", 6},         // unclosed field number
      {"10L##", 5},
      {"10L~Head", 9},      // unclosed header
      {"10LE(1,2,3,4)E(1)", 14},  // a second colours modifier
      {"10LE(1,2,3,4,5)", 13},    // more than four colours
      {"10LE(1", 7},
      {"10LZ(1)Z(2)", 8},   // a second style
      {"10LZ", 5},
      {"10LQ'a'Q'b'", 8},   // a second Q
      {"10LQtip", 5},
      {"10LQ'tip", 9},
      {"10LT(X)", 6},
      {"10LH(", 6},
      {"10L ", 4},          // spaces end nothing
      {"10L!", 4},
      {"[]", 2},            // an empty group
      {"[10L", 5},          // unclosed group
      {"[10L[5L]]", 5},     // groups do not nest
      {"[10L]#1#", 6},      // column-only modifiers are not allowed after a group
      {"[10L]@s20@", 6},
      {"[10L]E(1)", 6},
      {"[10L]Q'x'", 6},
      {"[10L]Z(1)", 6},
      {"[10L]/", 6},
      {"[10L]?", 6},
      {"[10L](", 7},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(CheckFormat(c.format), c.expected) << '"' << c.format << '"';
    ListFormat parsed;
    EXPECT_EQ(ParseListFormat(c.format, &parsed), c.expected) << '"' << c.format << '"';
  }
}

TEST(ListFormatParse, BrowseColumns) {
  ListFormat format;
  ASSERT_EQ(ParseListFormat("61L(2)|M~Company~@s20@42L(2)|M~Rates~@s20@", &format), 0);
  ASSERT_EQ(format.columns.size(), 2u);
  const ListColumn& company = format.columns[0];
  EXPECT_EQ(company.width, 61u);
  EXPECT_EQ(company.alignment, 'L');
  EXPECT_TRUE(company.hasOffset);
  EXPECT_EQ(company.offset, 2u);
  EXPECT_EQ(company.flags, uint32_t{kListFlagRightBorder | kListFlagResizable});
  EXPECT_TRUE(company.header.given);
  EXPECT_EQ(company.header.text, "Company");
  EXPECT_EQ(company.header.alignment, 0);
  EXPECT_EQ(company.picture, "@s20");
  EXPECT_EQ(company.group, -1);
  EXPECT_EQ(format.columns[1].width, 42u);
  EXPECT_EQ(format.columns[1].header.text, "Rates");
}

TEST(ListFormatParse, ModifiersAndGroups) {
  ListFormat format;
  ASSERT_EQ(ParseListFormat("20L(1)T~Menu Structure~L(2)S(255)@S255@", &format), 0);
  ASSERT_EQ(format.columns.size(), 1u);
  const ListColumn& tree = format.columns[0];
  EXPECT_TRUE(tree.tree.given);
  EXPECT_EQ(tree.header.alignment, 'L');
  EXPECT_TRUE(tree.header.hasOffset);
  EXPECT_EQ(tree.header.offset, 2u);
  EXPECT_TRUE(tree.s.hasValue);
  EXPECT_EQ(tree.s.value, 255u);
  EXPECT_EQ(tree.picture, "@S255");

  ASSERT_EQ(ParseListFormat("5C#4#E(1,,3)Z(7)Q'it''s'[10L20D](30)~Both~H|5R", &format), 0);
  ASSERT_EQ(format.columns.size(), 4u);
  EXPECT_EQ(format.columns[0].fieldNumber, 4u);
  EXPECT_EQ(format.columns[0].colours, (std::vector<std::string>{"1", "", "3"}));
  EXPECT_EQ(format.columns[0].style, 7u);
  EXPECT_EQ(format.columns[0].q, "it's");
  ASSERT_EQ(format.groups.size(), 1u);
  const ListGroup& group = format.groups[0];
  EXPECT_EQ(group.firstColumn, 1u);
  EXPECT_EQ(group.columnCount, 2u);
  EXPECT_EQ(group.width, 30u);
  EXPECT_EQ(group.header.text, "Both");
  EXPECT_TRUE(group.h.given);
  EXPECT_EQ(group.flags, uint32_t{kListFlagRightBorder});
  EXPECT_EQ(format.columns[1].group, 0);
  EXPECT_EQ(format.columns[2].alignment, 'D');
  EXPECT_EQ(format.columns[3].group, -1);
  EXPECT_EQ(format.columns[3].alignment, 'R');

  // A failed parse leaves no half model behind.
  EXPECT_EQ(ParseListFormat("10L20", &format), 6);
  EXPECT_TRUE(format.columns.empty());
}

}  // namespace
}  // namespace mivo
