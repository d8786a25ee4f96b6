// The expression compiler: a recursive-descent parser that emits stack-machine code in one
// pass, folds constant sub-expressions and notes the shape of what it parsed, so that the
// view engine can learn which order items are plain fields and which filter terms compare a
// field with a constant.
#include <cstring>
#include <unordered_map>

#include "runtime/core/ascii_text.h"
#include "runtime/views/expr_program.h"
#include "runtime/views/expression_compiler.h"

namespace mivo {

namespace {

using ascii::Upper;

// Operator covers a whole run of < > = ~ characters. Bad marks an unknown character or a quote
// that is never closed.
enum class Tok : uint8_t {
  End, Name, Number, String, Picture, LParen, RParen, Comma,
  Plus, Minus, Star, Slash, Percent, Amp, Operator, Bad,
};

// A half-open byte range [begin, end) into the text being compiled.
struct Token {
  Tok kind = Tok::End;
  size_t begin = 0;
  size_t end = 0;
};

struct FunctionInfo {
  const char* name;
  ExprFunction id;
  uint8_t minArgs;
  uint8_t maxArgs;
  bool pure;  // depends on its arguments alone
};

// A maxArgs of this value means no upper limit. ParseCall still caps the number of arguments at
// 65535 to fit the instruction's count.
constexpr uint8_t kManyArgs = 255;

// Only TODAY and CLOCK are marked impure, so calls to them are never folded into constants.
constexpr FunctionInfo kFunctions[] = {
    {"UPPER", ExprFunction::Upper, 1, 1, true},
    {"LOWER", ExprFunction::Lower, 1, 1, true},
    {"SUB", ExprFunction::Sub, 2, 3, true},
    {"INSTRING", ExprFunction::Instring, 2, 4, true},
    {"FORMAT", ExprFunction::Format, 2, 2, true},
    {"DEFORMAT", ExprFunction::Deformat, 2, 2, true},
    {"CLIP", ExprFunction::Clip, 1, 1, true},
    {"LEFT", ExprFunction::Left, 1, 2, true},
    {"RIGHT", ExprFunction::Right, 1, 2, true},
    {"LEN", ExprFunction::Len, 1, 1, true},
    {"INLIST", ExprFunction::Inlist, 2, kManyArgs, true},
    {"YEAR", ExprFunction::Year, 1, 1, true},
    {"MONTH", ExprFunction::Month, 1, 1, true},
    {"DAY", ExprFunction::Day, 1, 1, true},
    {"TODAY", ExprFunction::Today, 0, 0, false},
    {"CLOCK", ExprFunction::Clock, 0, 0, false},
    {"DATE", ExprFunction::Date, 3, 3, true},
    {"ABS", ExprFunction::Abs, 1, 1, true},
    {"INT", ExprFunction::Int, 1, 1, true},
    {"ROUND", ExprFunction::Round, 1, 2, true},
    {"NUMERIC", ExprFunction::Numeric, 1, 1, true},
};

// Folded texts longer than this stay computed, so that long chains of joined constants do
// not fill the constant pool with every intermediate text.
constexpr size_t kMaxFoldedText = 256;

bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
// ':' can continue a name, so a file prefix such as "DAT:COMPANY" is one Name token.
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == ':'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Unlike the blank test for number texts, line breaks count as space between tokens.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsOperatorChar(char c) { return c == '<' || c == '>' || c == '=' || c == '~'; }

// Upper-cases the text's ASCII letters only, so `word` must be written in upper case.
bool EqualsWord(std::string_view text, const char* word) {
  size_t length = std::strlen(word);
  if (text.size() != length) return false;
  for (size_t i = 0; i < length; ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != word[i]) return false;
  }
  return true;
}

// Swaps the operands' sides: "5 < F" becomes "F > 5". Equal and NotEqual are unchanged.
ExprCompare Flip(ExprCompare compare) {
  switch (compare) {
    case ExprCompare::Less: return ExprCompare::Greater;
    case ExprCompare::LessEqual: return ExprCompare::GreaterEqual;
    case ExprCompare::Greater: return ExprCompare::Less;
    case ExprCompare::GreaterEqual: return ExprCompare::LessEqual;
    default: return compare;
  }
}

// The logical opposite, used for "~" and "NOT" in front of an operator: "NOT <" is ">=".
ExprCompare Negate(ExprCompare compare) {
  switch (compare) {
    case ExprCompare::Equal: return ExprCompare::NotEqual;
    case ExprCompare::NotEqual: return ExprCompare::Equal;
    case ExprCompare::Less: return ExprCompare::GreaterEqual;
    case ExprCompare::LessEqual: return ExprCompare::Greater;
    case ExprCompare::Greater: return ExprCompare::LessEqual;
    case ExprCompare::GreaterEqual: return ExprCompare::Less;
  }
  return compare;
}

// A run of comparison characters as an operator: "=", "<", ">", "<=", ">=", "<>" in any order
// of their characters, each character at most once; a "~" anywhere negates ("~=" is "not
// equal", "~<" is ">="). False for runs that mean nothing.
bool DecodeOperator(std::string_view run, ExprCompare* out) {
  bool less = false, greater = false, equal = false, negate = false;
  for (char c : run) {
    // Peek only puts < > = ~ into a run, so any other character here is "~". A repeated character,
    // as in "==", is rejected.
    bool* seen = c == '<' ? &less : c == '>' ? &greater : c == '=' ? &equal : &negate;
    if (*seen) return false;
    *seen = true;
  }
  ExprCompare compare;
  if (less && greater) {
    // "<>=" means nothing and is rejected. "~<>" is accepted and negates NotEqual into Equal.
    if (equal) return false;
    compare = ExprCompare::NotEqual;
  } else if (less) {
    compare = equal ? ExprCompare::LessEqual : ExprCompare::Less;
  } else if (greater) {
    compare = equal ? ExprCompare::GreaterEqual : ExprCompare::Greater;
  } else {
    // "=" alone, or "~" alone between two operands ("not equal")
    compare = ExprCompare::Equal;
  }
  *out = negate ? Negate(compare) : compare;
  return true;
}

// What a parsed sub-expression is, as far as the analysis cares.
struct Term {
  uint32_t field = 0;
  bool upper = false;
  ExprCompare compare = ExprCompare::Equal;
  uint32_t constant = 0;
};

// What a sub-expression is, built bottom-up by the Parse methods. `start` tells FoldIfConstant
// where that sub-expression's code begins, so it can be cut off.
struct Shape {
  enum class Kind : uint8_t { Other, Field, UpperField, Constant, Conjunction } kind = Kind::Other;
  size_t start = 0;       // its first instruction
  bool pure = true;       // reads no field and no clock
  uint32_t field = 0;     // Field, UpperField
  uint32_t constant = 0;  // Constant
  std::vector<Term> terms;  // Conjunction: comparisons of a field with a constant, ANDed
};

// Used for one compile. It emits straight into the caller's program, and the first failure stops
// all further parsing.
class Compiler {
 public:
  Compiler(std::string_view text, size_t start, const ExpressionBindings& bindings,
           ExpressionProgram& program)
      : text_(text), bindings_(bindings), program_(program), start_(start), pos_(start) {}

  bool Run(bool prefix, size_t* taken, CompileFailure* failure);
  // The shape of the whole expression, after a successful Run.
  const Shape& Top() const { return top_; }

 private:
  // Looks at the next token without consuming it. Take then moves pos_ to the token's end, so
  // blanks after a token stay unread until the next Peek.
  Token Peek() const;
  void Take(const Token& token) { pos_ = token.end; }
  std::string_view TextOf(const Token& token) const {
    return text_.substr(token.begin, token.end - token.begin);
  }
  // Only the first failure is kept. Later calls, made as the recursion unwinds, change nothing.
  void Fail(size_t at, std::string message, bool syntax = true);
  bool Failed() const { return failed_; }
  void Emit(ExprOp op, uint8_t sub = 0, uint16_t count = 0, uint32_t arg = 0) {
    program_.code.push_back(ExprInstr{op, sub, count, arg});
  }
  // Each successful Enter must be paired with a Leave. This bounds recursion at
  // kMaxExpressionNesting for parentheses, calls and prefix operators.
  bool Enter(size_t at) {
    if (++depth_ > kMaxExpressionNesting) {
      Fail(at, "expression nested too deeply");
      return false;
    }
    return true;
  }
  void Leave() { --depth_; }

  // Precedence from loosest to tightest: OR, AND, NOT, comparisons, "&", "+ -", "* / % MOD", unary
  // signs, then primaries.
  Shape ParseOr();
  Shape ParseAnd();
  Shape ParseNot();
  Shape ParseComparison();
  Shape ParseConcat();
  Shape ParseSum();
  Shape ParseProduct();
  Shape ParseUnary();
  Shape ParsePrimary();
  Shape ParseCall(const Token& name);
  Shape ParseFieldName(const Token& name);

  // Replaces the code of `shape` by its value when every operand was a constant.
  void FoldIfConstant(Shape* shape, bool operandsConstant);
  // The result of a binary operator whose code follows its operands', folded when both
  // operands were constants.
  Shape BinaryResult(const Shape& left, const Shape& right);
  Shape ConstantShape(const ExprValue& value);
  bool IsKeyword(const Token& token, const char* word) const {
    return token.kind == Tok::Name && EqualsWord(TextOf(token), word);
  }
  static std::string Describe(const Token& token, std::string_view text);

  std::string_view text_;
  const ExpressionBindings& bindings_;
  ExpressionProgram& program_;
  size_t start_ = 0;
  size_t pos_ = 0;
  int depth_ = 0;
  bool failed_ = false;
  CompileFailure failure_;
  std::unordered_map<std::string, uint32_t> fieldIndex_;
  Shape top_;
};

Token Compiler::Peek() const {
  size_t i = pos_;
  while (i < text_.size() && IsSpace(text_[i])) ++i;
  Token token;
  token.begin = i;
  if (i >= text_.size()) {
    token.kind = Tok::End;
    token.end = i;
    return token;
  }
  char c = text_[i];
  size_t j = i + 1;
  if (IsNameStart(c)) {
    while (j < text_.size() && IsNameChar(text_[j])) ++j;
    token.kind = Tok::Name;
  } else if (IsDigit(c) || (c == '.' && j < text_.size() && IsDigit(text_[j]))) {
    j = i;
    bool point = false;
    while (j < text_.size() && (IsDigit(text_[j]) || (text_[j] == '.' && !point))) {
      if (text_[j] == '.') point = true;
      ++j;
    }
    // an exponent: "1.5e3", "2E-4"
    if (j < text_.size() && (text_[j] == 'e' || text_[j] == 'E')) {
      size_t k = j + 1;
      if (k < text_.size() && (text_[k] == '+' || text_[k] == '-')) ++k;
      if (k < text_.size() && IsDigit(text_[k])) {
        while (k < text_.size() && IsDigit(text_[k])) ++k;
        j = k;
      }
    }
    token.kind = Tok::Number;
  } else if (c == '\'') {
    token.kind = Tok::Bad;  // unless the closing quote is found
    while (j < text_.size()) {
      if (text_[j] == '\'') {
        // A doubled quote inside a string is part of it and does not close it.
        if (j + 1 < text_.size() && text_[j + 1] == '\'') {
          j += 2;
          continue;
        }
        ++j;
        token.kind = Tok::String;
        break;
      }
      ++j;
    }
  } else if (c == '@') {
    // A picture written bare: "@N12.2", "@D2", "@P(###) ###-####P". Pattern and key-in
    // pictures run to their closing letter, the others to a blank, "," or ")".
    char kind = j < text_.size() ? text_[j] : 0;
    // Example: in "@P(###) ###-####P" the token ends at the second P, matched without regard to
    // case. A "B" right after it is included. With no closing letter the picture runs to the end
    // of the text.
    if (kind == 'P' || kind == 'p' || kind == 'K' || kind == 'k') {
      size_t close = j + 1;
      while (close < text_.size() && (text_[close] & ~0x20) != (kind & ~0x20)) ++close;
      if (close < text_.size()) {
        j = close + 1;
        if (j < text_.size() && (text_[j] == 'B' || text_[j] == 'b')) ++j;
      } else {
        j = text_.size();
      }
    } else {
      while (j < text_.size() && !IsSpace(text_[j]) && text_[j] != ',' && text_[j] != ')') ++j;
    }
    token.kind = Tok::Picture;
  } else if (IsOperatorChar(c)) {
    while (j < text_.size() && IsOperatorChar(text_[j])) ++j;
    token.kind = Tok::Operator;
  } else {
    switch (c) {
      case '(': token.kind = Tok::LParen; break;
      case ')': token.kind = Tok::RParen; break;
      case ',': token.kind = Tok::Comma; break;
      case '+': token.kind = Tok::Plus; break;
      case '-': token.kind = Tok::Minus; break;
      case '*': token.kind = Tok::Star; break;
      case '/': token.kind = Tok::Slash; break;
      case '%': token.kind = Tok::Percent; break;
      case '&': token.kind = Tok::Amp; break;
      default: token.kind = Tok::Bad; break;
    }
  }
  token.end = j;
  return token;
}

// Quotes at most 20 characters of the token, for error messages.
std::string Compiler::Describe(const Token& token, std::string_view text) {
  if (token.kind == Tok::End) return "end of text";
  std::string_view shown = text.substr(token.begin, token.end - token.begin);
  if (shown.size() > 20) shown = shown.substr(0, 20);
  return "'" + std::string(shown) + "'";
}

void Compiler::Fail(size_t at, std::string message, bool syntax) {
  if (failed_) return;
  failed_ = true;
  // Columns are 1-based: a failure at offset 6 is reported as column 7.
  failure_.column = at + 1;
  failure_.message = std::string(syntax ? "Expression syntax error" : "Expression error") +
                     " at column " + std::to_string(at + 1) + ": " + message;
}

// Adds the value to the program's constants and emits its push. The shape's start is the position
// of that push.
Shape Compiler::ConstantShape(const ExprValue& value) {
  Shape shape;
  shape.start = program_.code.size();
  shape.kind = Shape::Kind::Constant;
  shape.constant = program_.AddConstant(value);
  Emit(ExprOp::PushConst, 0, 0, shape.constant);
  return shape;
}

// Evaluates the sub-expression's code right away with a scratch state, cuts that code off and
// pushes the result as one constant. An instruction count plus one is a safe bound for the stack.
// Impure code, failed compiles and texts over kMaxFoldedText are left as they are.
void Compiler::FoldIfConstant(Shape* shape, bool operandsConstant) {
  if (!operandsConstant || !shape->pure || failed_) return;
  size_t start = shape->start, end = program_.code.size();
  ExprEvalState state;
  state.Reserve(end - start + 1);
  ExprValue value = RunExpressionCode(program_, start, end, state);
  if (value.IsText() && value.size > kMaxFoldedText) return;
  std::string text;
  if (value.IsText()) {
    // The folded text may point into the pool, which AddConstant is about to grow, so it is copied
    // first.
    text.assign(value.text());  // the pool may move while the constant is added
    value.data = text.data();
  }
  program_.code.resize(start);
  *shape = ConstantShape(value);
  shape->start = start;
}

// Called after the operator is emitted. The result is of kind Other, which is never a field or a
// term, unless both operands were constants and it folds.
Shape Compiler::BinaryResult(const Shape& left, const Shape& right) {
  Shape shape;
  shape.start = left.start;
  shape.pure = left.pure && right.pure;
  FoldIfConstant(&shape, left.kind == Shape::Kind::Constant && right.kind == Shape::Kind::Constant);
  return shape;
}

// Each OR emits a JumpIfTrue before its right operand. Every jump is then patched to point past
// the closing ToBool. An OR result never carries terms, so no range term comes from inside an OR.
Shape Compiler::ParseOr() {
  Shape left = ParseAnd();
  std::vector<size_t> jumps;
  bool allConstant = left.kind == Shape::Kind::Constant;
  bool pure = left.pure;
  while (!Failed()) {
    Token token = Peek();
    if (!IsKeyword(token, "OR")) break;
    Take(token);
    jumps.push_back(program_.code.size());
    Emit(ExprOp::JumpIfTrue);
    Shape right = ParseAnd();
    allConstant = allConstant && right.kind == Shape::Kind::Constant;
    pure = pure && right.pure;
  }
  // A lone operand is returned untouched, keeping its kind and its terms for the enclosing level.
  if (jumps.empty()) return left;
  Emit(ExprOp::ToBool);
  for (size_t jump : jumps) program_.code[jump].arg = static_cast<uint32_t>(program_.code.size());
  Shape shape;
  shape.start = left.start;
  shape.pure = pure;
  FoldIfConstant(&shape, allConstant);
  return shape;
}

Shape Compiler::ParseAnd() {
  Shape left = ParseNot();
  std::vector<size_t> jumps;
  bool allConstant = left.kind == Shape::Kind::Constant;
  bool pure = left.pure;
  // Terms from every operand are gathered. "A = 1 AND B > 'X' AND LEN(C) > 2" yields the two terms
  // for A and B; the LEN comparison contributes none.
  std::vector<Term> terms = std::move(left.terms);
  while (!Failed()) {
    Token token = Peek();
    if (!IsKeyword(token, "AND")) break;
    Take(token);
    jumps.push_back(program_.code.size());
    Emit(ExprOp::JumpIfFalse);
    Shape right = ParseNot();
    allConstant = allConstant && right.kind == Shape::Kind::Constant;
    pure = pure && right.pure;
    terms.insert(terms.end(), right.terms.begin(), right.terms.end());
  }
  // Without AND the operand's terms pass through unchanged, so a lone comparison still reports its
  // term.
  if (jumps.empty()) {
    left.terms = std::move(terms);
    return left;
  }
  Emit(ExprOp::ToBool);
  for (size_t jump : jumps) program_.code[jump].arg = static_cast<uint32_t>(program_.code.size());
  Shape shape;
  shape.start = left.start;
  shape.pure = pure;
  shape.kind = Shape::Kind::Conjunction;
  shape.terms = std::move(terms);
  FoldIfConstant(&shape, allConstant);
  return shape;
}

Shape Compiler::ParseNot() {
  Token token = Peek();
  // "~" alone as a prefix means NOT. A "~=" run is not NOT and is left for ParseComparison.
  bool isNot = IsKeyword(token, "NOT") ||
               (token.kind == Tok::Operator && TextOf(token) == "~");
  if (!isNot) return ParseComparison();
  if (!Enter(token.begin)) return {};
  Take(token);
  Shape operand = ParseNot();
  Leave();
  Emit(ExprOp::Not);
  // The result is of kind Other, so "NOT (A = 1)" yields no range term.
  Shape shape;
  shape.start = operand.start;
  shape.pure = operand.pure;
  FoldIfConstant(&shape, operand.kind == Shape::Kind::Constant);
  return shape;
}

Shape Compiler::ParseComparison() {
  Shape left = ParseConcat();
  while (!Failed()) {
    Token token = Peek();
    bool negated = false;
    // "NOT" after an operand counts only when an operator follows. Otherwise the position is
    // restored and the loop ends, leaving the word for the caller to reject.
    if (IsKeyword(token, "NOT")) {
      // "a NOT = b", "a NOT < b"
      size_t save = pos_;
      Take(token);
      Token next = Peek();
      if (next.kind != Tok::Operator) {
        pos_ = save;
        break;
      }
      negated = true;
      token = next;
    }
    if (token.kind != Tok::Operator) break;
    ExprCompare compare;
    if (!DecodeOperator(TextOf(token), &compare)) {
      Fail(token.begin, "unknown comparison operator " + Describe(token, text_));
      return {};
    }
    if (negated) compare = Negate(compare);
    Take(token);
    Shape right = ParseConcat();
    if (Failed()) return {};
    // The comparison kind travels in the instruction's sub byte.
    Emit(ExprOp::Compare, static_cast<uint8_t>(compare));
    Shape shape;
    shape.start = left.start;
    shape.pure = left.pure && right.pure;
    // field op constant, constant op field: a term the view can narrow its key range with
    auto isField = [](const Shape& s) {
      return s.kind == Shape::Kind::Field || s.kind == Shape::Kind::UpperField;
    };
    if (isField(left) && right.kind == Shape::Kind::Constant) {
      shape.kind = Shape::Kind::Conjunction;
      shape.terms.push_back(Term{left.field, left.kind == Shape::Kind::UpperField, compare, right.constant});
    } else if (left.kind == Shape::Kind::Constant && isField(right)) {
      shape.kind = Shape::Kind::Conjunction;
      shape.terms.push_back(
          Term{right.field, right.kind == Shape::Kind::UpperField, Flip(compare), left.constant});
    }
    FoldIfConstant(&shape, left.kind == Shape::Kind::Constant && right.kind == Shape::Kind::Constant);
    // Comparisons chain from the left. In "F = 1 = 2" the second comparison's left side is not a
    // field, so only the first yields a term.
    left = std::move(shape);
  }
  return left;
}

Shape Compiler::ParseConcat() {
  Shape left = ParseSum();
  while (!Failed()) {
    Token token = Peek();
    if (token.kind != Tok::Amp) break;
    Take(token);
    Shape right = ParseSum();
    if (Failed()) return {};
    Emit(ExprOp::Concat);
    left = BinaryResult(left, right);
  }
  return left;
}

Shape Compiler::ParseSum() {
  Shape left = ParseProduct();
  while (!Failed()) {
    Token token = Peek();
    if (token.kind != Tok::Plus && token.kind != Tok::Minus) break;
    Take(token);
    Shape right = ParseProduct();
    if (Failed()) return {};
    Emit(token.kind == Tok::Plus ? ExprOp::Add : ExprOp::Subtract);
    left = BinaryResult(left, right);
  }
  return left;
}

Shape Compiler::ParseProduct() {
  Shape left = ParseUnary();
  while (!Failed()) {
    Token token = Peek();
    ExprOp op;
    // '%' and the keyword MOD emit the same operation.
    if (token.kind == Tok::Star) op = ExprOp::Multiply;
    else if (token.kind == Tok::Slash) op = ExprOp::Divide;
    else if (token.kind == Tok::Percent || IsKeyword(token, "MOD")) op = ExprOp::Modulo;
    else break;
    Take(token);
    Shape right = ParseUnary();
    if (Failed()) return {};
    Emit(op);
    left = BinaryResult(left, right);
  }
  return left;
}

Shape Compiler::ParseUnary() {
  Token token = Peek();
  if (token.kind != Tok::Minus && token.kind != Tok::Plus) return ParsePrimary();
  if (!Enter(token.begin)) return {};
  Take(token);
  Shape operand = ParseUnary();
  Leave();
  if (Failed()) return {};
  // Signs nest through recursion, so "--5" is counted against the nesting limit like parentheses.
  if (token.kind == Tok::Plus) {
    // a leading "+" only makes a number of its operand
    Emit(ExprOp::PushConst, 0, 0, program_.AddConstant(ExprValue::Integer(0)));
    Emit(ExprOp::Add);
  } else {
    Emit(ExprOp::Negate);
  }
  Shape shape;
  shape.start = operand.start;
  shape.pure = operand.pure;
  FoldIfConstant(&shape, operand.kind == Shape::Kind::Constant);
  return shape;
}

Shape Compiler::ParsePrimary() {
  Token token = Peek();
  switch (token.kind) {
    case Tok::Number: {
      Take(token);
      ExprValue value;
      if (!ParseNumberText(TextOf(token), &value)) {
        Fail(token.begin, "invalid number " + Describe(token, text_));
        return {};
      }
      return ConstantShape(value);
    }
    case Tok::String: {
      Take(token);
      std::string value;
      // Strips the quotes and turns each doubled quote into one: 'it''s' gives it's.
      std::string_view body = text_.substr(token.begin + 1, token.end - token.begin - 2);
      value.reserve(body.size());
      for (size_t i = 0; i < body.size(); ++i) {
        value.push_back(body[i]);
        if (body[i] == '\'') ++i;  // a doubled quote stands for one
      }
      // The Text view points at a local string. AddConstant copies it into the pool before the
      // string goes away.
      return ConstantShape(ExprValue::Text(value));
    }
    case Tok::Picture:
      Take(token);
      // The picture is kept verbatim as a text constant, '@' included.
      return ConstantShape(ExprValue::Text(TextOf(token)));
    case Tok::LParen: {
      if (!Enter(token.begin)) return {};
      Take(token);
      Shape inner = ParseOr();
      Leave();
      if (Failed()) return {};
      Token close = Peek();
      if (close.kind != Tok::RParen) {
        Fail(close.begin, "')' expected");
        return {};
      }
      Take(close);
      // The inner shape is returned unchanged, so "(F)" is still a field reference and "(F = 1)"
      // still a term.
      return inner;
    }
    case Tok::Name: {
      // These keywords can never be operands, so a field bound under one of these names cannot be
      // written.
      if (IsKeyword(token, "AND") || IsKeyword(token, "OR") || IsKeyword(token, "MOD") ||
          IsKeyword(token, "NOT")) {
        Fail(token.begin, "value expected before " + Describe(token, text_));
        return {};
      }
      Take(token);
      size_t save = pos_;
      Token next = Peek();
      // A name followed by '(' is a call. Otherwise the position is restored and the name is a
      // field.
      if (next.kind == Tok::LParen) return ParseCall(token);
      pos_ = save;
      return ParseFieldName(token);
    }
    case Tok::Bad:
      // A Bad token starting with a quote is a string that never closes.
      if (text_[token.begin] == '\'') {
        Fail(token.begin, "closing quote expected");
        return {};
      }
      Fail(token.begin, "unexpected character " + Describe(token, text_));
      return {};
    default:
      Fail(token.begin, "value expected" +
                            (token.kind == Tok::End ? std::string() : " before " + Describe(token, text_)));
      return {};
  }
}

// Each field is looked up in the bindings only on first use and is stored once per program.
// fieldIndex_ maps its upper-cased name to that slot, and fieldNames keeps the first spelling.
Shape Compiler::ParseFieldName(const Token& name) {
  std::string_view written = TextOf(name);
  std::string key = Upper(written);
  Shape shape;
  shape.start = program_.code.size();
  shape.kind = Shape::Kind::Field;
  shape.pure = false;
  auto known = fieldIndex_.find(key);
  if (known != fieldIndex_.end()) {
    shape.field = known->second;
  } else {
    FieldRef field;
    if (!bindings_.Find(written, &field)) {
      Fail(name.begin, "unknown field '" + std::string(written) + "'", false);
      return {};
    }
    shape.field = static_cast<uint32_t>(program_.fields.size());
    program_.fields.push_back(field);
    program_.fieldNames.emplace_back(written);
    fieldIndex_.emplace(std::move(key), shape.field);
  }
  Emit(ExprOp::PushField, 0, 0, shape.field);
  return shape;
}

Shape Compiler::ParseCall(const Token& name) {
  const FunctionInfo* function = nullptr;
  // Matched without regard to case by a linear scan of kFunctions.
  for (const FunctionInfo& candidate : kFunctions)
    if (EqualsWord(TextOf(name), candidate.name)) function = &candidate;
  if (function == nullptr) {
    Fail(name.begin, "unknown function '" + std::string(TextOf(name)) + "'", false);
    return {};
  }
  if (!Enter(name.begin)) return {};
  // Consumes the '(' that ParsePrimary has already seen.
  Take(Peek());  // "("
  Shape shape;
  shape.start = program_.code.size();
  shape.pure = function->pure;
  bool allConstant = true;
  std::vector<Shape> args;
  Token token = Peek();
  if (token.kind == Tok::RParen) {
    Take(token);
  } else {
    for (;;) {
      args.push_back(ParseOr());
      if (Failed()) return {};
      allConstant = allConstant && args.back().kind == Shape::Kind::Constant;
      shape.pure = shape.pure && args.back().pure;
      token = Peek();
      if (token.kind == Tok::Comma && args.size() < 65535) {
        Take(token);
        continue;
      }
      if (token.kind == Tok::RParen) {
        Take(token);
        break;
      }
      Fail(token.begin, "',' or ')' expected");
      return {};
    }
  }
  Leave();
  // The argument count is checked only after all arguments are parsed. Messages read like "UPPER
  // takes 1 argument", "LEFT takes 1 to 2 arguments" and "INLIST takes at least 2 arguments".
  if (args.size() < function->minArgs || args.size() > function->maxArgs) {
    std::string expected = function->minArgs == function->maxArgs
                               ? std::to_string(function->minArgs)
                               : function->maxArgs == kManyArgs
                                     ? "at least " + std::to_string(function->minArgs)
                                     : std::to_string(function->minArgs) + " to " +
                                           std::to_string(function->maxArgs);
    Fail(name.begin, std::string(function->name) + " takes " + expected + " argument" +
                         (expected == "1" ? "" : "s"), false);
    return {};
  }
  uint32_t picture = 0;
  // A constant picture for FORMAT or DEFORMAT is compiled now, and a bad one fails the compile.
  // The instruction's arg holds its 1-based index in pictures, or 0 when the picture is not a
  // constant.
  if ((function->id == ExprFunction::Format || function->id == ExprFunction::Deformat) &&
      args[1].kind == Shape::Kind::Constant) {
    ExprValue pictureText = program_.Constant(args[1].constant);
    std::string text = ExprValueToText(pictureText);
    auto compiled = CachedPicture(text);
    if (compiled->IsEmpty()) {
      Fail(name.begin, "invalid picture '" + text + "'", false);
      return {};
    }
    program_.pictures.push_back(std::move(compiled));
    picture = static_cast<uint32_t>(program_.pictures.size());
  }
  // Starting at the first argument lets folding remove the arguments' code along with the call.
  if (!args.empty()) shape.start = args.front().start;
  Emit(ExprOp::Call, static_cast<uint8_t>(function->id), static_cast<uint16_t>(args.size()), picture);
  // UPPER of a plain field is reported as UpperField for the analysis. Its code stays as written.
  if (function->id == ExprFunction::Upper && args[0].kind == Shape::Kind::Field) {
    shape.kind = Shape::Kind::UpperField;
    shape.field = args[0].field;
    return shape;
  }
  // Calls without arguments, TODAY and CLOCK, are never folded.
  FoldIfConstant(&shape, allConstant && function->minArgs > 0);
  return shape;
}

bool Compiler::Run(bool prefix, size_t* taken, CompileFailure* failure) {
  Token first = Peek();
  // An empty or all-blank text fails with "expression expected".
  if (first.kind == Tok::End) {
    Fail(first.begin, "expression expected");
  } else {
    top_ = ParseOr();
  }
  if (!Failed()) {
    Token next = Peek();
    // In prefix mode a ',' or ')' may follow the expression, as in an order list or a call's
    // argument. Anything else left over is an error.
    bool stop = next.kind == Tok::End ||
                (prefix && (next.kind == Tok::Comma || next.kind == Tok::RParen));
    if (!stop)
      Fail(next.begin, next.kind == Tok::RParen ? "')' without '('" : "operator expected before " + Describe(next, text_));
  }
  if (Failed()) {
    *failure = failure_;
    return false;
  }
  // pos_ sits at the end of the last consumed token, so blanks after the expression are not
  // counted.
  if (taken) *taken = pos_ - start_;
  return true;
}

}  // namespace

bool CompileExpressionText(std::string_view text, size_t start, const ExpressionBindings& bindings,
                           bool prefix, size_t* taken, ExpressionProgram& program,
                           CompileFailure* failure) {
  // A start past the end is clamped, and it then fails as an empty expression.
  if (start > text.size()) start = text.size();
  Compiler compiler(text, start, bindings, program);
  if (!compiler.Run(prefix, taken, failure)) return false;
  const Shape& top = compiler.Top();
  program.constant = top.kind == Shape::Kind::Constant;
  program.fieldReference = top.kind == Shape::Kind::Field || top.kind == Shape::Kind::UpperField;
  program.upperFieldReference = top.kind == Shape::Kind::UpperField;
  program.referencedField = top.field;

  // The range terms the view can use: those whose comparison is known at compile time to be
  // numeric (a numeric field against a number) or textual (a text field against a text).
  for (const Term& term : top.terms) {
    const FieldRef& field = program.fields[term.field];
    ExprValue constant = program.Constant(term.constant);
    ExprRangeTerm out;
    out.field = field;
    out.name = program.fieldNames[term.field];
    out.upper = term.upper;
    out.compare = term.compare;
    if (IsNumericFieldType(field.type) && !term.upper) {
      ExprValue number;
      if (!constant.IsText()) number = constant;
      else if (!ParseNumberText(constant.text(), &number)) continue;
      out.numeric = true;
      out.constant = number;
    } else if (IsTextType(field.type) && constant.IsText()) {
      out.constant = constant;
    } else {
      continue;
    }
    program.rangeTerms.push_back(out);
  }

  // The deepest the value stack gets.
  size_t depth = 0, deepest = 1;
  // Simulates the value stack: pushes add one, unary operations keep the depth, a call replaces
  // its count arguments with one result, and everything else removes one. Example: "A + B * 2"
  // reaches 3. The deepest value starts at 1, so at least one slot is reserved.
  for (const ExprInstr& instr : program.code) {
    switch (instr.op) {
      case ExprOp::PushConst: case ExprOp::PushField: ++depth; break;
      case ExprOp::Negate: case ExprOp::Not: case ExprOp::ToBool: break;
      case ExprOp::Call: depth = depth + 1 - instr.count; break;
      default: --depth; break;  // binary operators and the jumps' fall-through
    }
    if (depth > deepest) deepest = depth;
  }
  program.maxStack = deepest;
  // The state is sized once here, so evaluating does not need to grow it.
  program.state.Reserve(deepest);
  return true;
}

}  // namespace mivo
