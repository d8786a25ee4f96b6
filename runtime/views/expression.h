// The runtime's expression language: filters and order items of views, query-by-example
// terms and the wmk tool's --filter.
//
// A text is compiled once against a table of bound field names into a flat code array and
// then evaluated per record: field values are read straight from the bound record buffers,
// text results live in buffers that the compiled object keeps and reuses, so evaluating does
// not allocate once the buffers have grown. An expression can only read bound fields and call
// the built-in functions; nothing else is reachable from its text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/values/field.h"

namespace mivo {

// The error code a view posts when a filter or order text does not compile.
constexpr int kExpressionErrorCode = 800;
// Nesting of parentheses, function calls and prefix operators allowed in one expression.
constexpr int kMaxExpressionNesting = 200;
// Longest text a single operation produces; longer results are cut.
constexpr size_t kMaxExpressionText = size_t{1} << 20;

// Field names known to the compiler. Names are matched without regard to case and may hold
// a file prefix with its colon ("DAT:COMPANY"). Safe to use from several threads.
class ExpressionBindings {
 public:
  // Binds `name` to a field; binding a name again replaces the earlier field.
  void Bind(std::string_view name, const FieldRef& field);
  void Unbind(std::string_view name);
  void Clear();
  // The field bound to `name`, or false.
  bool Find(std::string_view name, FieldRef* field) const;
  size_t Count() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, FieldRef> fields_;  // keys upper-cased
};

// The program's binding table, filled by the file managers (every field under its label).
ExpressionBindings& GlobalExpressionBindings();

// One value during evaluation: a number or a text. Numbers are exact (mantissa × 10^-scale)
// as long as they fit in 18 digits, else binary floating point. Texts are views: into a
// record buffer, the expression's constants or its work buffers; they stay valid until the
// next evaluation of the same expression.
struct ExprValue {
  enum class Kind : uint8_t { Number, Text };
  Kind kind = Kind::Number;
  bool exact = true;      // number: mantissa/scale hold it, else `real`
  uint8_t scale = 0;      // number: digits after the point, 0..18
  int64_t mantissa = 0;
  double real = 0;
  const char* data = nullptr;  // text
  size_t size = 0;

  static ExprValue Integer(int64_t value);
  static ExprValue Decimal(int64_t mantissa, int scale);
  static ExprValue Real(double value);
  static ExprValue Text(std::string_view text);

  bool IsText() const { return kind == Kind::Text; }
  std::string_view text() const { return {data, size}; }
};

// The value as a text: numbers in plain decimal without trailing zeros after the point.
std::string ExprValueToText(const ExprValue& value);
// The value as a double (texts that are no number give 0).
double ExprValueToDouble(const ExprValue& value);
// Orders two values as the comparison operators do: numbers numerically, texts byte-wise with
// trailing blanks ignored, a number against a text numerically when the text is a number,
// else as texts. Returns < 0, 0 or > 0.
int CompareExprValues(const ExprValue& a, const ExprValue& b);
// True when the value counts as true in a condition: a number other than 0, a text that is
// not blank.
bool ExprValueIsTrue(const ExprValue& value);

// The comparison operators, as the analysis reports them.
enum class ExprCompare : uint8_t { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };

// A top-level AND term of a filter of the form  field op constant  or  UPPER(field) op
// constant (either side), from which a view can narrow its key range.
struct ExprRangeTerm {
  FieldRef field;
  std::string name;          // the field's bound name as written
  bool upper = false;        // the field was wrapped in UPPER(...)
  ExprCompare compare = ExprCompare::Equal;  // field `compare` constant
  bool numeric = false;      // compared as numbers (else as blank-padded texts)
  ExprValue constant;        // a number when numeric, else a text (view into the expression)
};

class ExpressionProgram;
struct OrderItem;

// A compiled expression.
class Expression {
 public:
  Expression();
  ~Expression();
  Expression(Expression&&) noexcept;
  Expression& operator=(Expression&&) noexcept;
  Expression(const Expression&) = delete;
  Expression& operator=(const Expression&) = delete;

  // Compiles the whole text. False (with ErrorMessage and ErrorColumn set) when it is not a
  // valid expression; an earlier compiled form is dropped either way.
  bool Compile(std::string_view text, const ExpressionBindings& bindings);
  // Compiles the expression at the start of `text`, stopping before a "," or ")" that does not
  // belong to it. `taken` receives the number of characters used (leading blanks and the
  // expression itself, not the blanks after it).
  bool CompilePrefix(std::string_view text, const ExpressionBindings& bindings, size_t* taken);

  bool IsCompiled() const;
  void Clear();
  // After a failed compile: "Expression syntax error at column 7: ')' expected" and the like,
  // and the 1-based column the message names.
  const std::string& ErrorMessage() const { return errorMessage_; }
  size_t ErrorColumn() const { return errorColumn_; }

  // Evaluates against the current contents of the bound fields. The result's text stays
  // valid until the next evaluation. An expression that is not compiled gives 0.
  ExprValue Evaluate();
  // Evaluates as a condition.
  bool IsTrue();
  // Evaluates and returns the result as text.
  std::string EvaluateText();

  // Analysis for the view engine.
  // True when the whole expression is a bound field, or UPPER of one; `upper` tells which.
  bool IsFieldReference(FieldRef* field, bool* upper) const;
  // The top-level AND terms that compare a field (or UPPER(field)) with a constant.
  const std::vector<ExprRangeTerm>& RangeTerms() const;
  // True when the expression is a constant (it reads no field and calls no clock).
  bool IsConstant() const;

 private:
  bool CompileText(std::string_view text, size_t start, const ExpressionBindings& bindings,
                   bool prefix, size_t* taken);
  friend std::vector<OrderItem> ParseOrderText(std::string_view, const ExpressionBindings&,
                                               std::string*);

  std::unique_ptr<ExpressionProgram> program_;
  std::string errorMessage_;
  size_t errorColumn_ = 0;
};

// One item of a view's order: an expression and its direction.
struct OrderItem {
  Expression expression;
  bool descending = false;
  std::string text;  // the item's expression text, without sign and blanks
};

// Parses a comma-separated order text: each item may start with "-" (descending) or "+"
// (ascending); blanks and tabs around items are skipped. An item that does not compile ends
// the list; its message is left in `error` (when given), which is empty when all compiled.
std::vector<OrderItem> ParseOrderText(std::string_view text, const ExpressionBindings& bindings,
                                      std::string* error = nullptr);

}  // namespace mivo
