// The shared ASCII text helpers: letter case of A-Z only, case-blind equality, trimming at
// the ends (empty and all-blank texts included).
#include "runtime/core/ascii_text.h"

#include <gtest/gtest.h>

namespace mivo::ascii {
namespace {

TEST(AsciiText, CaseChangesOnlyLettersAToZ) {
  EXPECT_EQ(Upper("abc:Key_1 \xe9"), "ABC:KEY_1 \xe9");
  EXPECT_EQ(Lower("ABC:Key_1 \xc9"), "abc:key_1 \xc9");
  EXPECT_EQ(Upper('z'), 'Z');
  EXPECT_EQ(Upper('{'), '{');  // the character after 'z'
  EXPECT_EQ(Lower('@'), '@');  // the character before 'A'
}

TEST(AsciiText, EqualNoCase) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"", "", true},          {"DAT:KeyCompany", "dat:keycompany", true},
      {"abc", "abd", false},   {"abc", "abcd", false},
      {"[", "{", false},       {"\xe9", "\xc9", false},  // only A-Z fold
  };
  for (const Case& c : cases) EXPECT_EQ(EqualNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST(AsciiText, TrimAtTheEnds) {
  struct Case {
    const char* text;
    const char* both;
    const char* right;
  } cases[] = {
      {"", "", ""},
      {"   ", "", ""},
      {" \t a b \r", "a b", " \t a b \r"},
      {"a b   ", "a b", "a b"},
      {"x", "x", "x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Trim(c.text), c.both) << '"' << c.text << '"';
    EXPECT_EQ(TrimRight(c.text), c.right) << '"' << c.text << '"';
  }
  EXPECT_EQ(TrimRight(std::string_view("ab \0\0", 5), std::string_view(" \0", 2)), "ab");
}

}  // namespace
}  // namespace mivo::ascii
