// Evaluation of the expression language: every operator and function, the comparison rules,
// and the filter texts the framework builds (ranges, query by example), on one bound record.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "runtime/views/expression.h"
#include "tests/runtime/views/expression_fixture.h"

namespace mivo {
namespace {

// Every case reads the fixture record: company "O'Brien & Co", id 42, rate 12.50, date 3/15/2021,
// cstr "abc", pstr "hello", real 2.5, sreal 0.1 and byte 7.
class ExpressionEval : public ::testing::Test {
 protected:
  void SetUp() override {
    record_.Fill();
    record_.BindInto(bindings_);
  }

  // Each text is compiled into a fresh Expression. A compile failure comes back as "error: " plus
  // the message, so it fails the comparison with the reason shown instead of stopping the test.
  std::string Eval(const std::string& text) {
    Expression expression;
    if (!expression.Compile(text, bindings_)) return "error: " + expression.ErrorMessage();
    return expression.EvaluateText();
  }

  testing::ExpressionRecord record_;
  ExpressionBindings bindings_;
};

struct Case {
  const char* text;
  const char* expected;
};

// Each case runs on its own, and a failure names the group and the text.
void RunCases(const char* group, std::initializer_list<Case> cases,
              const std::function<std::string(const std::string&)>& eval) {
  for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.expected) << group << ": " << c.text;
}

// Division or remainder by zero gives 0. Decimals add exactly, so 0.1 + 0.2 equals 0.3. The
// remainder takes the sign of the dividend (-7 % 3 is -1). Text that reads as a number counts as
// that number, and other text as 0 ('abc' + 1 is 1). Products stay exact up to
// 1234567890123456780, but 99999999999999999 * 1000 comes out in floating form as 1e+20.
TEST_F(ExpressionEval, Arithmetic) {
  RunCases("arithmetic",
           {
               {"1 + 2", "3"},
               {"7 - 10", "-3"},
               {"2 * 3.5", "7"},
               {"1 / 4", "0.25"},
               {"1 / 3", "0.3333333333333333"},
               {"7 % 3", "1"},
               {"7 MOD 3", "1"},
               {"-7 % 3", "-1"},
               {"7.5 % 2", "1.5"},
               {"5 / 0", "0"},
               {"5 % 0", "0"},
               {"0.1 + 0.2", "0.3"},
               {"0.1 + 0.2 = 0.3", "1"},
               {"2 + 3 * 4", "14"},
               {"(2 + 3) * 4", "20"},
               {"10 - 2 - 3", "5"},
               {"- -4", "4"},
               {"+'5'", "5"},
               {"'3' + 4", "7"},
               {"'abc' + 1", "1"},
               {"-DAT:ID", "-42"},
               {"DAT:RATE * 2", "25"},
               {"DAT:RATE + 0.005", "12.505"},
               {"DAT:BYTE * DAT:REAL", "17.5"},
               {"123456789012345678 * 10", "1234567890123456780"},
               {"99999999999999999 * 1000", "1e+20"},
               {".5 + 1.", "1.5"},
           },
           [this](const std::string& t) { return Eval(t); });
}

// Numbers turn into text without trailing zeros, so 2.50 becomes "2.5", and a doubled quote inside
// a literal is one quote. DAT:COMPANY has its full 20 characters, trailing blanks included, until
// CLIP removes them.
TEST_F(ExpressionEval, ConcatenationAndFields) {
  RunCases("text",
           {
               {"'a' & 'b'", "ab"},
               {"'n=' & 5 & '/' & 2.50", "n=5/2.5"},
               {"CLIP(DAT:COMPANY) & '!'", "O'Brien & Co!"},
               {"DAT:RATE & ''", "12.5"},
               {"'it''s'", "it's"},
               {"''''", "'"},
               {"DAT:CSTR", "abc"},
               {"DAT:PSTR", "hello"},
               {"LEN(DAT:COMPANY)", "20"},
               {"dat:id + 1", "43"},
               {"upper(dat:cstr)", "ABC"},
           },
           [this](const std::string& t) { return Eval(t); });
}

// Text comparison ignores trailing blanks, so 'ab' < 'ab ' is false while 'ab' < 'ab!' is true. A
// '~' or NOT before an operator negates it, so 'a' ~= 'A' is 1 because case differs. A text
// compared with a number is read as a number when it can be ('10.0' = 10), but two texts compare
// as texts ('9' < '10' is 0). "1 < 2 = 1" is 1 because it groups as (1 < 2) = 1; grouped as 1 < (2
// = 1) it would be 0.
TEST_F(ExpressionEval, Comparisons) {
  RunCases("compare",
           {
               {"'abc' = 'abc   '", "1"},
               {"'abc' < 'abd'", "1"},
               {"'ab' < 'ab '", "0"},
               {"'ab' < 'ab!'", "1"},
               {"'a' = 'A'", "0"},
               {"'a' ~= 'A'", "1"},
               {"'a' <> 'a'", "0"},
               {"1 <> 2", "1"},
               {"3 >= 3", "1"},
               {"3 =< 4", "1"},
               {"3 => 4", "0"},
               {"2 > 1", "1"},
               {"1 ~< 2", "0"},
               {"2 ~> 1", "0"},
               {"2 ~<= 1", "1"},
               {"5 NOT = 5", "0"},
               {"5 NOT < 4", "1"},
               {"'10' = 10", "1"},
               {"'10.0' = 10", "1"},
               {"' 10 ' = 10", "1"},
               {"'9' < '10'", "0"},
               {"9 < '10'", "1"},
               {"'abc' > 5", "1"},
               {"DAT:ID = '42'", "1"},
               {"DAT:SREAL = 0.1", "1"},
               {"DAT:REAL = 2.5", "1"},
               {"DAT:RATE = 12.5", "1"},
               {"DAT:COMPANY = 'O''Brien & Co'", "1"},
               {"DAT:CSTR = 'abc'", "1"},
               {"'z' < '\xE9'", "1"},
               {"1 < 2 = 1", "1"},
           },
           [this](const std::string& t) { return Eval(t); });
}

// Empty and all-blank texts are false, and other texts are true. AND binds tighter than OR: "1 OR
// 0 AND 0" is 1, where left-to-right grouping would give 0. NOT applies to the whole comparison,
// so "not 1 = 1" is NOT (1 = 1).
TEST_F(ExpressionEval, Logic) {
  RunCases("logic",
           {
               {"1 AND 0", "0"},
               {"1 OR 0", "1"},
               {"NOT 0", "1"},
               {"not 1 = 1", "0"},
               {"~(1 = 1)", "0"},
               {"~0", "1"},
               {"0 AND 1/0", "0"},
               {"'' OR ' '", "0"},
               {"'x' AND 1", "1"},
               {"0 OR 0 OR 3", "1"},
               {"1 = 1 AND 2 = 2 OR 0", "1"},
               {"0 AND 1 OR 1", "1"},
               {"1 OR 0 AND 0", "1"},
               {"DAT:ID = 42 AND DAT:CSTR = 'abc'", "1"},
               {"DAT:ID = 41 OR DAT:CSTR = 'x'", "0"},
           },
           [this](const std::string& t) { return Eval(t); });
}

// SUB counts a negative start from the end (-2 on ABCDEF gives EF), cuts a length that runs past
// the end, and gives empty text for a negative length. INSTRING reports its position in steps:
// 'AB' found at character 3 of 'XXAB' with step 2 gives 2. A step of -1 searches backwards. LEFT
// and RIGHT move blanks to the other end and pad or cut to a given length. INLIST gives the
// 1-based position of the first argument among the rest, comparing numbers with number texts, or
// 0.
TEST_F(ExpressionEval, TextFunctions) {
  RunCases("text functions",
           {
               {"UPPER('MixEd 1')", "MIXED 1"},
               {"LOWER('MixEd')", "mixed"},
               {"UPPER(12.5)", "12.5"},
               {"SUB('ABCDEF', 2, 3)", "BCD"},
               {"SUB('ABC', 2, 10)", "BC"},
               {"SUB('ABC', 5, 1)", ""},
               {"SUB('ABCDEF', -2, 2)", "EF"},
               {"SUB('ABC', 2)", "BC"},
               {"SUB('ABC', 2, -1)", ""},
               {"SUB(12345, 2, 3)", "234"},
               {"INSTRING('C', 'ABCABC', 1, 1)", "3"},
               {"INSTRING('C', 'ABCABC', 1, 4)", "6"},
               {"INSTRING('X', 'ABC', 1, 1)", "0"},
               {"INSTRING('AB', 'XXAB', 2, 1)", "2"},
               {"INSTRING('B', 'ABAB', -1, 4)", "4"},
               {"INSTRING('', 'ABC')", "0"},
               {"INSTRING('C', 'ABC')", "3"},
               {"INSTRING('ABCD', 'ABC')", "0"},
               {"INSTRING('B', 'ABAB', 99999999999999999999, 2)", "1"},
               {"INSTRING('B', 'ABAB', -99999999999999999999, 4)", "1"},
               {"INSTRING('A', 'ABAB', 2, -5)", "1"},
               {"CLIP('ab  ')", "ab"},
               {"LEN(CLIP('ab  '))", "2"},
               {"LEN('')", "0"},
               {"LEFT('  ab')", "ab  "},
               {"LEFT('ab', 4)", "ab  "},
               {"LEFT('abcdef', 2)", "ab"},
               {"RIGHT('ab  ')", "  ab"},
               {"RIGHT('abc', 2)", "bc"},
               {"INLIST('b', 'a', 'b', 'c')", "2"},
               {"INLIST(3, 1, 2)", "0"},
               {"INLIST(DAT:ID, 41, '42')", "2"},
               {"NUMERIC('12.5')", "1"},
               {"NUMERIC('1x')", "0"},
           },
           [this](const std::string& t) { return Eval(t); });
}

// INT cuts toward zero. ROUND goes to the nearest multiple of its second argument (1234 to 100
// gives 1200), and a half goes away from zero (-2.5 gives -3). DATE carries month 13 into the next
// year and gives day numbers, so date differences are in days: 15 March minus 1 March is 14. A
// date out of range gives 0. CLOCK stays within 1 to 8640000, which is 24 * 60 * 60 * 100. FORMAT
// and DEFORMAT are checked as a pair on the same pictures.
TEST_F(ExpressionEval, NumberAndDateFunctions) {
  RunCases("number and date functions",
           {
               {"ABS(-2.5)", "2.5"},
               {"ABS(3)", "3"},
               {"INT(-2.7)", "-2"},
               {"INT(2.7)", "2"},
               {"ROUND(2.345, 0.01)", "2.35"},
               {"ROUND(-2.5)", "-3"},
               {"ROUND(1234, 100)", "1200"},
               {"ROUND(2.4)", "2"},
               {"YEAR(DAT:DATE)", "2021"},
               {"MONTH(DAT:DATE)", "3"},
               {"DAY(DAT:DATE)", "15"},
               {"DATE(3, 15, 2021) = DAT:DATE", "1"},
               {"DATE(13, 1, 2020) = DATE(1, 1, 2021)", "1"},
               {"DAT:DATE - DATE(3, 1, 2021)", "14"},
               {"DATE(1, 1, 1801)", "4"},
               {"DATE(2, 30, 10000)", "0"},
               {"YEAR(0)", "0"},
               {"TODAY() > DATE(1, 1, 2020)", "1"},
               {"CLOCK() >= 1 AND CLOCK() <= 8640000", "1"},
               {"FORMAT(DAT:DATE,@D2)", " 3/15/2021"},
               {"FORMAT(DAT:DATE, '@D10')", "2021/ 3/15"},
               {"FORMAT(DAT:DATE, @d010)", "2021/03/15"},
               {"FORMAT(DAT:RATE, @N8.2)", "   12.50"},
               {"FORMAT(DAT:CSTR & 'defg', '@S5')", "abcde"},
               {"FORMAT(5551234, @P###-####P)", "555-1234"},
               {"DEFORMAT(' 3/15/2021', @D2) = DAT:DATE", "1"},
               {"DEFORMAT('1,234.50', @N10.2)", "1234.5"},
               {"DEFORMAT('2021/03/15', '@D' & 10) = DAT:DATE", "1"},
               {"DAT:ID & ' ' & DAT:ID", "42 42"},
           },
           [this](const std::string& t) { return Eval(t); });
}

// The filter texts the framework builds: key ranges (with CasedValue literals) and query by
// example terms.
TEST_F(ExpressionEval, FrameworkFilters) {
  // A range filter puts a '\xFF' on the upper bound so it takes every name beginning with the
  // prefix: "O'BRIEN & CO" lies between "O'B" and "O'B\xFF". SUB(UPPER(...), 1, 2) gives "O'", not
  // "OB". The ~= case is 0 because the two texts are equal.
  RunCases("framework",
           {
               {"UPPER(DAT:COMPANY) >= 'O''B' AND UPPER(DAT:COMPANY) <= 'O''B\xFF'", "1"},
               {"UPPER(DAT:COMPANY) >= 'P' AND UPPER(DAT:COMPANY) <= 'P\xFF'", "0"},
               {"DAT:ID = 42 AND UPPER(DAT:COMPANY) = UPPER('O''Brien & Co')", "1"},
               {"(DAT:ID = 42) AND (UPPER(DAT:COMPANY) >= 'A')", "1"},
               {"(DAT:ID >= 40) AND (DAT:ID <= 41)", "0"},
               {"INSTRING('CHECK',UPPER(DAT:NOTE),1,1) <> 0", "1"},
               {"INSTRING('check',DAT:NOTE,1,1) <> 0", "1"},
               {"INSTRING('cheque',DAT:NOTE,1,1) <> 0", "0"},
               {"SUB(DAT:COMPANY,1,3) = 'O''B'", "1"},
               {"SUB(UPPER(DAT:COMPANY),1,2) = 'OB'", "0"},
               {"(DAT:ID >= 100)", "0"},
               {"(DAT:RATE <> 0)", "1"},
               {"(DAT:COMPANY ~= 'O''Brien & Co')", "0"},
               {"INSTRING('3/15',FORMAT(DAT:DATE,@D2),1,1) <> 0", "1"},
               {"SUB(FORMAT(DAT:DATE,@D2),1,2) = ' 3'", "1"},
               {"(DAT:DATE = 80000)", "0"},
           },
           [this](const std::string& t) { return Eval(t); });
}

// Fields are read at each evaluation, so FieldFromText on the record changes the next result
// without compiling again.
TEST_F(ExpressionEval, ResultsFollowTheRecord) {
  Expression filter;
  ASSERT_TRUE(filter.Compile("UPPER(DAT:COMPANY) = 'ACME' AND DAT:RATE > 10", bindings_));
  EXPECT_FALSE(filter.IsTrue());
  FieldFromText(record_.Company(), "acme");
  EXPECT_TRUE(filter.IsTrue());
  FieldFromText(record_.Rate(), "-10.01");
  EXPECT_FALSE(filter.IsTrue());

  Expression text;
  ASSERT_TRUE(text.Compile("UPPER(CLIP(DAT:COMPANY)) & '-' & DAT:ID", bindings_));
  EXPECT_EQ(text.EvaluateText(), "ACME-42");
  record_.id = -7;
  EXPECT_EQ(text.EvaluateText(), "ACME--7");

  // Work buffers are reused from one evaluation to the next without mixing results.
  Expression nested;
  // Traced with company now "acme": "abc" & 'x' & "acme" is "abcxacme", and SUB from 2 for 6 then
  // UPPER gives "BCXACM". LEFT pads "hello" to 7 characters. "ABC" & -7 is "ABC-7", exactly 5
  // characters, so RIGHT keeps it all. Three rounds must agree.
  ASSERT_TRUE(nested.Compile(
      "UPPER(SUB(LOWER(DAT:CSTR) & 'x' & CLIP(DAT:COMPANY), 2, 6)) & '|' & LEFT(DAT:PSTR, 7) & "
      "'|' & RIGHT(UPPER(DAT:CSTR) & DAT:ID, 5)",
      bindings_));
  for (int round = 0; round < 3; ++round) EXPECT_EQ(nested.EvaluateText(), "BCXACM|hello  |ABC-7");
}

// Evaluate returns the value's kind and representation. The rate field 12.50 with scale 2 comes
// back as the exact decimal 1250 with scale 2, while a text field points at the record's own bytes
// over the field's full size.
TEST_F(ExpressionEval, ValueKinds) {
  Expression expression;
  ASSERT_TRUE(expression.Compile("DAT:RATE", bindings_));
  ExprValue rate = expression.Evaluate();
  EXPECT_FALSE(rate.IsText());
  EXPECT_TRUE(rate.exact);
  EXPECT_EQ(rate.mantissa, 1250);
  EXPECT_EQ(rate.scale, 2);

  ASSERT_TRUE(expression.Compile("DAT:COMPANY", bindings_));
  ExprValue company = expression.Evaluate();
  ASSERT_TRUE(company.IsText());
  EXPECT_EQ(company.data, record_.company) << "texts are read in place";
  EXPECT_EQ(company.size, sizeof record_.company);

  // Comparing values as the view's order does.
  EXPECT_LT(CompareExprValues(ExprValue::Text("ab"), ExprValue::Text("ab!")), 0);
  EXPECT_EQ(CompareExprValues(ExprValue::Text("7 "), ExprValue::Integer(7)), 0);
  EXPECT_GT(CompareExprValues(ExprValue::Decimal(1001, 3), ExprValue::Integer(1)), 0);
  EXPECT_GT(CompareExprValues(ExprValue::Real(1e300), ExprValue::Integer(INT64_MAX)), 0);
}

// big and packed are locals bound into bindings_ after SetUp and used only within this test. The
// DECIMAL(31,2) value is about -1.23e22, so it lies below -1.2e22. The packed decimal holds 5
// digits with 1 after the point and reads back as "-123.4".
TEST_F(ExpressionEval, LargeDecimalFields) {
  // A DECIMAL(31,2) beyond 18 digits still reads, in floating point.
  uint8_t big[16] = {};
  FieldRef field{FieldType::Decimal, big, sizeof big, 31, 2};
  FieldFromText(field, "-12345678901234567890123.45");
  bindings_.Bind("DAT:BIG", field);
  EXPECT_EQ(Eval("DAT:BIG < -1.2e22"), "1");
  FieldFromText(field, "0.05");
  EXPECT_EQ(Eval("DAT:BIG = 0.05"), "1");

  uint8_t packed[3] = {};
  FieldRef pdecimal{FieldType::PDecimal, packed, sizeof packed, 5, 1};
  FieldFromText(pdecimal, "-123.4");
  bindings_.Bind("DAT:PD", pdecimal);
  EXPECT_EQ(Eval("DAT:PD"), "-123.4");
}

}  // namespace
}  // namespace mivo
