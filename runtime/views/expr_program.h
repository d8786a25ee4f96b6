// The compiled form of an expression: a flat array of stack-machine instructions, its
// constants and fields, and the work state that evaluation reuses from record to record.
// Internal to the expression compiler and evaluator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/values/picture.h"
#include "runtime/views/expression.h"

namespace mivo {

enum class ExprOp : uint8_t {
  PushConst,    // arg: constant index
  PushField,    // arg: field index
  Negate,
  Add,
  Subtract,
  Multiply,
  Divide,
  Modulo,
  Concat,
  Compare,      // sub: ExprCompare
  Not,
  JumpIfFalse,  // arg: target; when the top is false it becomes 0 and control jumps, else it is popped
  JumpIfTrue,   // arg: target; when the top is true it becomes 1 and control jumps, else it is popped
  ToBool,
  Call,         // sub: ExprFunction, count: number of arguments, arg: picture + 1 or 0
};

enum class ExprFunction : uint8_t {
  Upper, Lower, Sub, Instring, Format, Deformat, Clip, Left, Right, Len, Inlist,
  Year, Month, Day, Today, Clock, Date, Abs, Int, Round, Numeric,
};

struct ExprInstr {
  ExprOp op;
  uint8_t sub = 0;
  uint16_t count = 0;
  uint32_t arg = 0;
};

// Work state of one evaluation: the value stack and two text buffers per stack slot (a result
// is written into the buffer its slot's current value does not use, then the two swap).
struct ExprEvalState {
  std::vector<ExprValue> stack;
  std::vector<std::string> buffers;
  std::vector<uint8_t> flip;
  void Reserve(size_t slots) {
    stack.resize(slots);
    buffers.resize(2 * slots);
    flip.resize(slots);
  }
};

class ExpressionProgram {
 public:
  std::vector<ExprInstr> code;
  std::vector<ExprValue> constants;        // texts: data is null, see constantOffsets
  std::vector<uint32_t> constantOffsets;   // offset of a text constant in `pool`
  std::string pool;
  std::vector<FieldRef> fields;
  std::vector<std::string> fieldNames;            // as written at first use
  std::vector<std::shared_ptr<const Picture>> pictures;  // constant pictures of FORMAT/DEFORMAT
  size_t maxStack = 0;

  bool fieldReference = false;
  bool upperFieldReference = false;
  uint32_t referencedField = 0;
  bool constant = false;
  std::vector<ExprRangeTerm> rangeTerms;

  ExprEvalState state;

  // A constant ready to push (texts pointing into the pool).
  ExprValue Constant(uint32_t index) const {
    ExprValue value = constants[index];
    if (value.kind == ExprValue::Kind::Text) value.data = pool.data() + constantOffsets[index];
    return value;
  }
  uint32_t AddConstant(const ExprValue& value);
};

// Runs code[begin, end) on `state`, whose stack must hold enough slots; returns the value left
// on top.
ExprValue RunExpressionCode(const ExpressionProgram& program, size_t begin, size_t end,
                            ExprEvalState& state);

// Reads a bound field as a value (texts as views into the record buffer).
ExprValue ReadFieldValue(const FieldRef& field);
bool IsNumericFieldType(FieldType type);

// Number and text helpers shared by the compiler and the evaluator.
bool ParseNumberText(std::string_view text, ExprValue* out);
// Writes the number's text into `out` (at least kNumberTextSize bytes); returns its length.
constexpr size_t kNumberTextSize = 64;
size_t NumberToChars(const ExprValue& number, char* out);
int CompareTexts(std::string_view a, std::string_view b);
int CompareNumbers(const ExprValue& a, const ExprValue& b);
// The value as a number (texts that are no number give 0).
ExprValue ToNumber(const ExprValue& value);
// Arithmetic; exact while the result fits, else in floating point. Division and modulo by
// zero give 0.
ExprValue AddNumbers(const ExprValue& a, const ExprValue& b, bool subtract);
ExprValue MultiplyNumbers(const ExprValue& a, const ExprValue& b);
ExprValue DivideNumbers(const ExprValue& a, const ExprValue& b);
ExprValue ModuloNumbers(const ExprValue& a, const ExprValue& b);
ExprValue NegateNumber(const ExprValue& a);
double NumberToDouble(const ExprValue& a);

}  // namespace mivo
