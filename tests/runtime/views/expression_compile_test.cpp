// Compiling expressions: error messages and columns, the length taken before a "," or ")",
// nesting limits, very long texts, order texts and the analysis the view engine uses.
#include <gtest/gtest.h>

#include <string>

#include "runtime/views/expression.h"
#include "tests/runtime/views/expression_fixture.h"

namespace mivo {
namespace {

// Each test gets a fresh record filled with the fixture values and bound under its DAT: names, so
// every expression below reads the same known field contents.
class ExpressionCompile : public ::testing::Test {
 protected:
  // The bindings hold addresses inside record_, so a later change to record_ shows in the next
  // evaluation without compiling again.
  void SetUp() override {
    record_.Fill();
    record_.BindInto(bindings_);
  }
  testing::ExpressionRecord record_;
  ExpressionBindings bindings_;
};

// A failed compile must leave no compiled form, report a 1-based column and a full message.
// Columns count from the first character: "(1 + 2" has six characters, and the missing ')' is
// reported at column 7, one past the end, as is the end of "   " at column 4. An unknown function
// is placed at its name (column 5 in "1 + FOO(1)"), while an argument count error is placed at the
// start of the call.
TEST_F(ExpressionCompile, ErrorsNameTheColumnAndWhatWasExpected) {
  struct ErrorCase {
    const char* text;
    size_t column;
    const char* message;
  };
  const ErrorCase cases[] = {
      {"(1 + 2", 7, "Expression syntax error at column 7: ')' expected"},
      {"DAT:ID +", 9, "Expression syntax error at column 9: value expected"},
      {"1 + 2)", 6, "Expression syntax error at column 6: ')' without '('"},
      {"DAT:NOPE = 1", 1, "Expression error at column 1: unknown field 'DAT:NOPE'"},
      {"1 + FOO(1)", 5, "Expression error at column 5: unknown function 'FOO'"},
      {"SUB('a')", 1, "Expression error at column 1: SUB takes 2 to 3 arguments"},
      {"UPPER()", 1, "Expression error at column 1: UPPER takes 1 argument"},
      {"INLIST(1)", 1, "Expression error at column 1: INLIST takes at least 2 arguments"},
      {"DAT:COMPANY = 'abc", 15, "Expression syntax error at column 15: closing quote expected"},
      {"1 <>= 2", 3, "Expression syntax error at column 3: unknown comparison operator '<>='"},
      {"1 == 2", 3, "Expression syntax error at column 3: unknown comparison operator '=='"},
      {"1 2", 3, "Expression syntax error at column 3: operator expected before '2'"},
      {"1 # 2", 3, "Expression syntax error at column 3: operator expected before '#'"},
      {"#", 1, "Expression syntax error at column 1: unexpected character '#'"},
      {"", 1, "Expression syntax error at column 1: expression expected"},
      {"   ", 4, "Expression syntax error at column 4: expression expected"},
      {"AND 1", 1, "Expression syntax error at column 1: value expected before 'AND'"},
      {"SUB('a', 1 2)", 12, "Expression syntax error at column 12: ',' or ')' expected"},
      {"FORMAT(1, @X)", 1, "Expression error at column 1: invalid picture '@X'"},
      {"1, 2", 2, "Expression syntax error at column 2: operator expected before ','"},
  };
  // A new Expression per case, so no earlier success or error can colour the result.
  for (const ErrorCase& c : cases) {
    Expression expression;
    EXPECT_FALSE(expression.Compile(c.text, bindings_)) << c.text;
    EXPECT_FALSE(expression.IsCompiled()) << c.text;
    EXPECT_EQ(expression.ErrorColumn(), c.column) << c.text;
    EXPECT_EQ(expression.ErrorMessage(), c.message) << c.text;
    EXPECT_EQ(expression.EvaluateText(), "0") << "an uncompiled expression evaluates to 0";
  }
}

// After the failed second compile, IsTrue gives false instead of running the form compiled first;
// a later good compile also clears the old error message.
TEST_F(ExpressionCompile, FailedCompileDropsTheEarlierForm) {
  Expression expression;
  ASSERT_TRUE(expression.Compile("DAT:ID = 42", bindings_));
  EXPECT_TRUE(expression.IsTrue());
  EXPECT_FALSE(expression.Compile("DAT:ID =", bindings_));
  EXPECT_FALSE(expression.IsTrue());
  ASSERT_TRUE(expression.Compile("DAT:ID = 42", bindings_));
  EXPECT_TRUE(expression.ErrorMessage().empty());
}

// CompilePrefix stops at a top-level comma or at a ')' that closes nothing, and reports how many
// characters it took. Leading blanks count but trailing ones do not: "  DAT:ID  ,x" gives 8, that
// is 2 blanks plus the 6-character name. Commas and parentheses inside quotes do not stop it, so
// all 11 characters of "'a,b' & ')'" are taken.
TEST_F(ExpressionCompile, PrefixStopsBeforeCommaOrUnmatchedParenthesis) {
  struct PrefixCase {
    const char* text;
    size_t taken;
  };
  const PrefixCase cases[] = {
      {"DAT:ID, DAT:COMPANY", 6},
      {"UPPER(DAT:COMPANY)), x", 18},
      {"  DAT:ID  ,x", 8},
      {"SUB(DAT:COMPANY, 1, 3),DAT:ID", 22},
      {"DAT:ID", 6},
      {"'a,b' & ')'", 11},
  };
  for (const PrefixCase& c : cases) {
    Expression expression;
    // Starting at 99 proves that taken is written on success and reset to 0 on failure.
    size_t taken = 99;
    EXPECT_TRUE(expression.CompilePrefix(c.text, bindings_, &taken)) << c.text;
    EXPECT_EQ(taken, c.taken) << c.text;
  }
  Expression expression;
  size_t taken = 99;
  EXPECT_FALSE(expression.CompilePrefix("DAT:ID DAT:COMPANY", bindings_, &taken));
  EXPECT_EQ(taken, 0u);
  EXPECT_FALSE(expression.Compile("DAT:ID, DAT:COMPANY", bindings_)) << "a whole text may not stop early";
}

// Depth counts parentheses, function calls and the prefix operators -, NOT and ~ alike. Exactly
// kMaxExpressionNesting parentheses still compile, and one more fails with a "nested too deeply"
// message.
TEST_F(ExpressionCompile, NestingIsBounded) {
  // Builds depth copies of open, then "1", then depth copies of close. For example, nested(2, "(",
  // ")") gives "((1))". With an empty close it builds a prefix chain: nested(2, "-", "") gives
  // "--1".
  auto nested = [](int depth, const char* open, const char* close) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    text += "1";
    for (int i = 0; i < depth; ++i) text += close;
    return text;
  };
  Expression expression;
  EXPECT_TRUE(expression.Compile(nested(kMaxExpressionNesting, "(", ")"), bindings_));
  EXPECT_EQ(expression.EvaluateText(), "1");
  EXPECT_TRUE(expression.Compile(nested(150, "ABS(", ")"), bindings_));
  // Depths of 100000 check that every kind of nesting is stopped with the message.
  const std::string tooDeep[] = {
      nested(kMaxExpressionNesting + 1, "(", ")"),
      nested(100000, "(", ")"),
      nested(100000, "UPPER(", ")"),
      nested(100000, "-", ""),
      nested(100000, "NOT ", ""),
      nested(100000, "~ ", ""),
      nested(100000, "SUB(", ",1,1)"),
  };
  for (const std::string& text : tooDeep) {
    EXPECT_FALSE(expression.Compile(text, bindings_)) << text.substr(0, 20);
    EXPECT_NE(expression.ErrorMessage().find("nested too deeply"), std::string::npos)
        << expression.ErrorMessage();
  }
}

// Long flat texts are not nesting. The sum is 42 plus 100000 ones, giving 100042. DAT:CSTR is a C
// string holding "abc", so the joined length is 3 + 20000 * 2 = 40003.
TEST_F(ExpressionCompile, LongTextsCompileAndRun) {
  std::string sum = "DAT:ID";
  for (int i = 0; i < 100000; ++i) sum += "+1";
  Expression expression;
  ASSERT_TRUE(expression.Compile(sum, bindings_));
  EXPECT_EQ(expression.EvaluateText(), "100042");

  std::string joined = "DAT:CSTR";
  for (int i = 0; i < 20000; ++i) joined += " & 'xy'";
  ASSERT_TRUE(expression.Compile("LEN(" + joined + ")", bindings_));
  EXPECT_EQ(expression.EvaluateText(), "40003");

  // A literal of 3 << 20 characters is longer than kMaxExpressionText, so the concatenation and
  // each text function must give a result no longer than that limit. SUB gets a start of 1 and no
  // length, so it runs to the end.
  std::string literal = "'" + std::string(3 << 20, 'q') + "'";
  ASSERT_TRUE(expression.Compile("LEN(" + literal + " & 'z')", bindings_));
  EXPECT_EQ(expression.EvaluateText(), std::to_string(kMaxExpressionText)) << "results are cut";
  for (const char* function : {"LEFT", "RIGHT", "UPPER", "CLIP", "SUB"}) {
    std::string call = std::string("LEN(") + function + "(" + literal +
                       (std::string(function) == "SUB" ? ", 1)" : ")") + ")";
    ASSERT_TRUE(expression.Compile(call, bindings_)) << function;
    EXPECT_LE(std::stoul(expression.EvaluateText()), kMaxExpressionText) << function;
  }

  // There are 50001 ORed comparisons. The term with i = 40 compares against 42, the fixture's id,
  // so the whole expression is true.
  std::string conditions = "DAT:ID = 1";
  for (int i = 0; i < 50000; ++i) conditions += " OR DAT:ID = " + std::to_string(i + 2);
  ASSERT_TRUE(expression.Compile(conditions, bindings_));
  EXPECT_TRUE(expression.IsTrue());
}

// Calls on literals fold into one constant: UPPER('ab') is "AB", SUB('xyz', 2, 1) is "y" and 1 + 2
// is 3, giving "ABy3". TODAY() and field reads stay unfolded.
TEST_F(ExpressionCompile, ConstantsAreFolded) {
  Expression expression;
  ASSERT_TRUE(expression.Compile("UPPER('ab') & SUB('xyz', 2, 1) & (1 + 2)", bindings_));
  EXPECT_TRUE(expression.IsConstant());
  EXPECT_EQ(expression.EvaluateText(), "ABy3");
  ASSERT_TRUE(expression.Compile("TODAY() + 1", bindings_));
  EXPECT_FALSE(expression.IsConstant());
  ASSERT_TRUE(expression.Compile("DAT:ID + 1", bindings_));
  EXPECT_FALSE(expression.IsConstant());
}

// Only a bare field, a parenthesised field, or UPPER of a bare field counts as a reference, and
// function names match without case. Any other wrapper, arithmetic or quoted text does not.
TEST_F(ExpressionCompile, FieldReferencesForOrderItems) {
  struct RefCase {
    const char* text;
    bool reference;
    bool upper;
    void* field;
  };
  const RefCase cases[] = {
      {"DAT:COMPANY", true, false, record_.company},
      {"upper(dat:company)", true, true, record_.company},
      {"(DAT:ID)", true, false, &record_.id},
      {"LOWER(DAT:COMPANY)", false, false, nullptr},
      {"UPPER(CLIP(DAT:COMPANY))", false, false, nullptr},
      {"DAT:ID + 0", false, false, nullptr},
      {"'DAT:ID'", false, false, nullptr},
  };
  for (const RefCase& c : cases) {
    Expression expression;
    ASSERT_TRUE(expression.Compile(c.text, bindings_)) << c.text;
    FieldRef field;
    // Starting upper at the opposite of the expected value proves that IsFieldReference writes it.
    bool upper = !c.upper;
    EXPECT_EQ(expression.IsFieldReference(&field, &upper), c.reference) << c.text;
    if (c.reference) {
      EXPECT_EQ(upper, c.upper) << c.text;
      EXPECT_EQ(field.address, c.field) << c.text;
    }
  }
}

// Range terms come from the top-level AND chain, and a parenthesised inner AND is flattened into
// it. UPPER('ab') is folded to "AB", "5 < DAT:ID" is turned round to Greater, and LEN(DAT:NOTE) >
// 2 gives no term. The result is six terms in text order: two on company, then id, rate, id and
// cstr.
TEST_F(ExpressionCompile, RangeTermsOfTopLevelConjunctions) {
  Expression expression;
  ASSERT_TRUE(expression.Compile(
      "UPPER(DAT:COMPANY) >= UPPER('ab') AND UPPER(DAT:COMPANY) <= 'AB\xFF' AND (5 < DAT:ID) AND "
      "(DAT:RATE = '12.5' AND DAT:ID <> -3) AND DAT:CSTR = 'x' AND LEN(DAT:NOTE) > 2",
      bindings_));
  const auto& terms = expression.RangeTerms();
  ASSERT_EQ(terms.size(), 6u);
  EXPECT_EQ(terms[0].field.address, record_.company);
  EXPECT_TRUE(terms[0].upper);
  EXPECT_EQ(terms[0].compare, ExprCompare::GreaterEqual);
  EXPECT_FALSE(terms[0].numeric);
  EXPECT_EQ(terms[0].constant.text(), "AB");
  EXPECT_EQ(terms[0].name, "DAT:COMPANY");
  EXPECT_EQ(terms[1].compare, ExprCompare::LessEqual);
  EXPECT_EQ(terms[1].constant.text(), "AB\xFF");
  EXPECT_EQ(terms[2].field.address, &record_.id);
  EXPECT_EQ(terms[2].compare, ExprCompare::Greater) << "constant op field is turned round";
  EXPECT_TRUE(terms[2].numeric);
  EXPECT_EQ(ExprValueToText(terms[2].constant), "5");
  EXPECT_EQ(terms[3].field.address, record_.rate);
  EXPECT_TRUE(terms[3].numeric) << "a number text against a numeric field compares as numbers";
  EXPECT_EQ(ExprValueToText(terms[3].constant), "12.5");
  EXPECT_EQ(terms[4].compare, ExprCompare::NotEqual);
  EXPECT_EQ(ExprValueToText(terms[4].constant), "-3");
  EXPECT_EQ(terms[5].field.address, record_.cstr);

  // Each of these yields no terms: an OR or NOT at the top, a constant whose kind cannot match the
  // field, a function other than UPPER, arithmetic on the field, field against field, and an AND
  // whose sides give no usable term.
  const char* noTerms[] = {
      "DAT:ID > 5 OR DAT:ID < 2",
      "NOT DAT:ID = 5",
      "DAT:ID = 'x'",
      "DAT:COMPANY = 5",
      "UPPER(DAT:ID) = '5'",
      "DAT:ID + 0 = 1",
      "DAT:ID = DAT:BYTE",
      "(DAT:ID = 1 OR DAT:ID = 2) AND 1",
  };
  for (const char* text : noTerms) {
    ASSERT_TRUE(expression.Compile(text, bindings_)) << text;
    EXPECT_TRUE(expression.RangeTerms().empty()) << text;
  }
}

// A leading '-' marks an item descending and a '+' ascending, and blanks and tabs around items are
// dropped. The stored text keeps neither the sign nor the blanks.
TEST_F(ExpressionCompile, OrderTexts) {
  std::string error;
  auto items = ParseOrderText("-DAT:ID,DAT:COMPANY", bindings_, &error);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_TRUE(items[0].descending);
  EXPECT_FALSE(items[1].descending);
  EXPECT_EQ(items[0].text, "DAT:ID");
  EXPECT_EQ(items[1].text, "DAT:COMPANY");
  EXPECT_TRUE(error.empty());

  items = ParseOrderText(" + DAT:ID ,\t-UPPER(DAT:COMPANY) ", bindings_, &error);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_FALSE(items[0].descending);
  EXPECT_TRUE(items[1].descending);
  EXPECT_EQ(items[1].text, "UPPER(DAT:COMPANY)");
  bool upper = false;
  EXPECT_TRUE(items[1].expression.IsFieldReference(nullptr, &upper));
  EXPECT_TRUE(upper);

  items = ParseOrderText("SUB(DAT:COMPANY,1,3),-DAT:ID", bindings_, &error);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_FALSE(items[0].expression.IsFieldReference(nullptr, nullptr));
  // SUB takes the first three characters of "O'Brien & Co".
  EXPECT_EQ(items[0].expression.EvaluateText(), "O'B");

  // An item that does not compile ends the list.
  items = ParseOrderText("DAT:ID,DAT:NOPE,DAT:COMPANY", bindings_, &error);
  // The column counts within the whole order text: DAT:NOPE starts at character 8. The items
  // before the failing one are kept.
  EXPECT_EQ(items.size(), 1u);
  EXPECT_EQ(error, "Expression error at column 8: unknown field 'DAT:NOPE'");
  items = ParseOrderText("DAT:ID)", bindings_, &error);
  EXPECT_EQ(items.size(), 1u);
  EXPECT_EQ(error, "Expression syntax error at column 7: ',' expected");
  items = ParseOrderText("DAT:ID,", bindings_, &error);
  EXPECT_EQ(items.size(), 1u);
  EXPECT_FALSE(error.empty());

  // A text of blanks and tabs gives an empty list and no error.
  items = ParseOrderText(" \t ", bindings_, &error);
  EXPECT_TRUE(items.empty());
  EXPECT_TRUE(error.empty());
}

// Names are bound and looked up without regard to case, so "Loc:Count" answers to LOC:COUNT and
// loc:count (5 * 5 = 25), and Unbind also ignores case.
TEST_F(ExpressionCompile, BindingsMatchWithoutCase) {
  ExpressionBindings bindings;
  int32_t value = 5;
  bindings.Bind("Loc:Count", FieldRef{FieldType::Long, &value, 4});
  EXPECT_EQ(bindings.Count(), 1u);
  Expression expression;
  ASSERT_TRUE(expression.Compile("LOC:COUNT * loc:count", bindings));
  EXPECT_EQ(expression.EvaluateText(), "25");
  bindings.Unbind("loc:COUNT");
  EXPECT_FALSE(expression.Compile("LOC:COUNT", bindings));
  // A compiled expression keeps its fields after they are unbound.
  bindings.Bind("X", FieldRef{FieldType::Long, &value, 4});
  // The compiled form reads value through its stored address, so X + 1 still gives 6 after Clear.
  // value must live as long as the expression is evaluated.
  ASSERT_TRUE(expression.Compile("X + 1", bindings));
  bindings.Clear();
  EXPECT_EQ(expression.EvaluateText(), "6");
}

}  // namespace
}  // namespace mivo
