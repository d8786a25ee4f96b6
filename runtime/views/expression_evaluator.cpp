// The expression evaluator: runs the compiled instructions on a value stack and implements
// the built-in functions. Texts are written into the work buffers of the stack slot they end
// up in, so nothing is allocated once those buffers have grown.
#include <cmath>
#include <cstring>

#include "runtime/values/calendar.h"
#include "runtime/values/decimal.h"
#include "runtime/values/format.h"
#include "runtime/views/expr_program.h"

namespace mivo {

namespace {

// A value as text: texts as they are, numbers written into `scratch`.
std::string_view TextOf(const ExprValue& value, char* scratch) {
  // The returned view points into `scratch` when the value is a number, so `scratch` must outlive
  // every use of the view.
  if (value.IsText()) return value.text();
  return {scratch, NumberToChars(value, scratch)};
}

// The buffer a new text result of stack slot `slot` goes into: the one its current value
// does not use.
std::string& ResultBuffer(ExprEvalState& state, size_t slot) {
  // Each slot owns two buffers, picked by index 2 * slot + flip. Toggling `flip` means the new
  // result is written into the buffer the slot's current value does not use. So UPPER(x), with x's
  // text in slot 3's buffer 6, builds its result in buffer 7 while still reading buffer 6. The
  // clear() would otherwise destroy the argument before it is read.
  state.flip[slot] ^= 1;
  std::string& buffer = state.buffers[2 * slot + state.flip[slot]];
  buffer.clear();
  return buffer;
}

ExprValue TextResult(const std::string& buffer) { return ExprValue::Text(buffer); }

// Exact numbers are a mantissa with `scale` decimal digits; integer division by 10^scale truncates
// toward zero, so mantissa -1234 with scale 2 gives -12.
int64_t ToInteger(const ExprValue& value) {
  ExprValue number = ToNumber(value);
  if (number.exact) {
    int64_t divisor = 1;
    for (int i = 0; i < number.scale; ++i) divisor *= 10;
    return number.mantissa / divisor;
  }
  double real = std::trunc(number.real);
  // NaN fails both comparisons and so maps to INT64_MIN; the ±9.2e18 bounds lie just inside the
  // int64 range, so the cast below is always defined.
  if (!(real > -9.2e18)) return INT64_MIN;
  if (!(real < 9.2e18)) return INT64_MAX;
  return static_cast<int64_t>(real);
}

// Saturates instead of wrapping, so out-of-range arguments reach the calendar functions as the
// nearest int32.
int32_t ToInt32(const ExprValue& value) {
  int64_t integer = ToInteger(value);
  if (integer < INT32_MIN) return INT32_MIN;
  if (integer > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(integer);
}

// Zero or negative lengths give 0 and long ones stop at kMaxExpressionText, so the result can be
// used directly as a pad width.
size_t ClampLength(int64_t length) {
  if (length <= 0) return 0;
  return static_cast<uint64_t>(length) > kMaxExpressionText ? kMaxExpressionText
                                                             : static_cast<size_t>(length);
}

// Turns a three-way order (negative, zero, positive) into the truth of one comparison operator.
bool Test(ExprCompare compare, int order) {
  switch (compare) {
    case ExprCompare::Equal: return order == 0;
    case ExprCompare::NotEqual: return order != 0;
    case ExprCompare::Less: return order < 0;
    case ExprCompare::LessEqual: return order <= 0;
    case ExprCompare::Greater: return order > 0;
    case ExprCompare::GreaterEqual: return order >= 0;
  }
  return false;
}

DecimalNumber ToDecimalNumber(const ExprValue& number) {
  if (!number.exact) return DecimalFromDouble(number.real);
  DecimalNumber decimal = DecimalFromInt(number.mantissa);
  // The integer's exponent is lowered by `scale`, so mantissa 1234 with scale 2 stands for 12.34;
  // zero keeps its exponent untouched.
  if (!decimal.IsZero()) decimal.exponent -= number.scale;
  return decimal;
}

// INSTRING(sub, text, step, start): the step number at which `sub` occurs, searching from
// position `start` in steps of `step` (backwards for a negative step); 0 when not found.
int64_t Instring(std::string_view sub, std::string_view text, int64_t step, int64_t start) {
  // An empty or too-long `sub` is reported as not found.
  if (sub.empty() || sub.size() > text.size()) return 0;
  // A zero step would never move, so it is treated as 1.
  if (step == 0) step = 1;
  // INT64_MIN becomes -INT64_MAX so that `-step` below cannot overflow.
  if (step < -INT64_MAX) step = -INT64_MAX;
  // For text "abcde" and sub "cd", last = 5 - 2 + 1 = 4.
  int64_t last = static_cast<int64_t>(text.size() - sub.size()) + 1;  // last possible position
  int64_t stride = step < 0 ? -step : step;
  if (step > 0) {
    if (start < 1) start = 1;
    // Plain forward search returns the 1-based position itself, since with stride 1 the step
    // number equals the position.
    if (step == 1) {
      if (start > last) return 0;
      size_t found = text.find(sub, static_cast<size_t>(start - 1));
      return found == std::string_view::npos ? 0 : static_cast<int64_t>(found) + 1;
    }
    for (int64_t pos = start; pos <= last; pos += stride) {
      // Returns the step count rather than the position: with stride 2, a match at position 5
      // gives (5 - 1) / 2 + 1 = 3.
      if (text.compare(static_cast<size_t>(pos - 1), sub.size(), sub) == 0) return (pos - 1) / stride + 1;
      // Stops before `pos += stride` could pass `last` or overflow int64.
      if (stride > last - pos) break;
    }
    return 0;
  }
  // Searching backwards cannot start beyond the last position where `sub` fits; the default start
  // of INT64_MAX lands here.
  if (start > last) start = last;
  for (int64_t pos = start; pos >= 1; pos -= stride) {
    if (text.compare(static_cast<size_t>(pos - 1), sub.size(), sub) == 0) return (pos - 1) / stride + 1;
    // Stops when the next position would fall below 1.
    if (stride >= pos) break;
  }
  return 0;
}

// ROUND(value, order): the multiple of `order` nearest to the value, halves away from zero.
ExprValue Round(const ExprValue& value, const ExprValue& orderValue) {
  ExprValue order = orderValue;
  // Only the size of the order matters, and an order of zero leaves the value unrounded.
  if (order.exact ? order.mantissa < 0 : order.real < 0) order = NegateNumber(order);
  if (order.exact ? order.mantissa == 0 : order.real == 0) return value;
  if (value.exact && order.exact) {
    // round(q) = trunc(q ± 0.5), on exact numbers while they stay exact
    ExprValue quotient = DivideNumbers(value, order);
    if (quotient.exact) {
      ExprValue half = ExprValue::Decimal(quotient.mantissa < 0 ? -5 : 5, 1);
      ExprValue shifted = AddNumbers(quotient, half, false);
      if (shifted.exact) {
        int64_t divisor = 1;
        for (int i = 0; i < shifted.scale; ++i) divisor *= 10;
        return MultiplyNumbers(ExprValue::Integer(shifted.mantissa / divisor), order);
      }
    }
  }
  // Used when either input is inexact or the exact arithmetic loses exactness; std::round also
  // rounds halves away from zero.
  double step = NumberToDouble(order);
  return ExprValue::Real(std::round(NumberToDouble(value) / step) * step);
}

void CallFunction(const ExpressionProgram& program, const ExprInstr& instr, ExprEvalState& state,
                  size_t base) {
  // The arguments occupy the stack slots from `base` up, and the result overwrites the first one,
  // so every text result goes into slot `base`'s buffer.
  ExprValue* args = state.stack.data() + base;
  const size_t count = instr.count;
  ExprValue& result = args[0];
  char scratch[kNumberTextSize];
  switch (static_cast<ExprFunction>(instr.sub)) {
    case ExprFunction::Upper:
    case ExprFunction::Lower: {
      std::string_view text = TextOf(args[0], scratch);
      std::string& out = ResultBuffer(state, base);
      out.assign(text.substr(0, kMaxExpressionText));
      bool upper = static_cast<ExprFunction>(instr.sub) == ExprFunction::Upper;
      for (char& c : out) {
        // Only ASCII letters change case; other bytes are copied unchanged.
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
      result = TextResult(out);
      return;
    }
    case ExprFunction::Sub: {
      std::string_view text = TextOf(args[0], scratch);
      int64_t size = static_cast<int64_t>(text.size());
      int64_t start = ToInteger(args[1]);
      // A negative start counts from the end: with size 5, start -2 becomes 4, so SUB('abcde', -2)
      // is "de"; a start before the beginning becomes 0.
      if (start < 0) start = start < -size ? 0 : size + start + 1;  // from the end
      int64_t length = count > 2 ? ToInteger(args[2]) : size;
      int64_t from = start < 1 ? 1 : start;
      // `to` is exclusive and saturates instead of overflowing; SUB('abcde', 2, 3) gives from 2
      // and to 5, which is "bcd". A length of zero or less leaves from == to, an empty result.
      int64_t to = length <= 0 ? from : (start > INT64_MAX - length ? INT64_MAX : start + length);
      if (to > size + 1) to = size + 1;
      if (to - from > static_cast<int64_t>(kMaxExpressionText)) to = from + static_cast<int64_t>(kMaxExpressionText);
      std::string& out = ResultBuffer(state, base);
      // When from >= to, `out` stays empty because ResultBuffer cleared it.
      if (from < to) out.assign(text.substr(static_cast<size_t>(from - 1), static_cast<size_t>(to - from)));
      result = TextResult(out);
      return;
    }
    case ExprFunction::Instring: {
      // Both arguments may be numbers that need text, so each gets its own scratch.
      char scratch2[kNumberTextSize];
      std::string_view sub = TextOf(args[0], scratch);
      std::string_view text = TextOf(args[1], scratch2);
      int64_t step = count > 2 ? ToInteger(args[2]) : 1;
      // Without a start, a backward search begins at the end and a forward one at position 1.
      int64_t start = count > 3 ? ToInteger(args[3]) : (step < 0 ? INT64_MAX : 1);
      result = ExprValue::Integer(Instring(sub, text, step, start));
      return;
    }
    case ExprFunction::Format: {
      std::shared_ptr<const Picture> dynamic;
      const Picture* picture = nullptr;
      // A nonzero `arg` is a 1-based index into the pictures held by the program. Zero means the
      // picture text is only known at run time; `dynamic` then keeps the cached picture alive
      // while formatting.
      if (instr.arg != 0) {
        picture = program.pictures[instr.arg - 1].get();
      } else {
        dynamic = CachedPicture(TextOf(args[1], scratch));
        picture = dynamic.get();
      }
      std::string& out = ResultBuffer(state, base);
      // The buffer is sized before writing through data(), then cut to the reported length, never
      // beyond its own size.
      out.resize(kMaxFormatted + 1);
      size_t length;
      if (args[0].IsText())
        length = FormatTo(*picture, args[0].text(), out.data());
      else
        length = FormatNumberTo(*picture, ToDecimalNumber(args[0]), out.data());
      out.resize(length < out.size() ? length : out.size());
      result = TextResult(out);
      return;
    }
    case ExprFunction::Deformat: {
      std::shared_ptr<const Picture> dynamic;
      const Picture* picture;
      // A separate scratch is needed because `scratch` may still hold the text of args[0].
      char picScratch[kNumberTextSize];
      if (instr.arg != 0) {
        picture = program.pictures[instr.arg - 1].get();
      } else {
        dynamic = CachedPicture(TextOf(args[1], picScratch));
        picture = dynamic.get();
      }
      std::string_view text = TextOf(args[0], scratch);
      char out[kMaxDeformatted + 1];
      size_t length = DeformatTo(text, *picture, out);
      if (length > kMaxDeformatted) length = kMaxDeformatted;
      ExprValue number;
      // The deformatted text becomes a number when it parses as one, and otherwise a text copied
      // into the slot's buffer.
      if (ParseNumberText(std::string_view(out, length), &number)) {
        result = number;
      } else {
        std::string& buffer = ResultBuffer(state, base);
        buffer.assign(out, length);
        result = TextResult(buffer);
      }
      return;
    }
    case ExprFunction::Clip: {
      std::string_view text = TextOf(args[0], scratch);
      size_t end = text.size();
      while (end > 0 && text[end - 1] == ' ') --end;
      std::string& out = ResultBuffer(state, base);
      out.assign(text.substr(0, end < kMaxExpressionText ? end : kMaxExpressionText));
      result = TextResult(out);
      return;
    }
    case ExprFunction::Left:
    case ExprFunction::Right: {
      // LEFT moves the text to the left of its length (leading blanks go to the end),
      // RIGHT to the right; a given length pads with blanks or cuts.
      std::string_view text = TextOf(args[0], scratch);
      size_t width = count > 1 ? ClampLength(ToInteger(args[1])) : text.size();
      if (width > kMaxExpressionText) width = kMaxExpressionText;
      size_t begin = 0, end = text.size();
      while (begin < end && text[begin] == ' ') ++begin;
      while (end > begin && text[end - 1] == ' ') --end;
      std::string_view body = text.substr(begin, end - begin);
      // When the trimmed body is wider than `width`, LEFT keeps its head and RIGHT its tail.
      // LEFT('  ab', 4) gives "ab  " and RIGHT('ab  ', 4) gives "  ab".
      if (body.size() > width) body = static_cast<ExprFunction>(instr.sub) == ExprFunction::Left
                                          ? body.substr(0, width)
                                          : body.substr(body.size() - width);
      std::string& out = ResultBuffer(state, base);
      if (static_cast<ExprFunction>(instr.sub) == ExprFunction::Left) {
        out.assign(body);
        out.append(width - body.size(), ' ');
      } else {
        out.assign(width - body.size(), ' ');
        out.append(body);
      }
      result = TextResult(out);
      return;
    }
    case ExprFunction::Len:
      // For a number this is the length of its text form.
      result = ExprValue::Integer(static_cast<int64_t>(TextOf(args[0], scratch).size()));
      return;
    case ExprFunction::Inlist: {
      int64_t found = 0;
      // The result is the 1-based argument index of the first match after the first argument, or 0
      // if none matches.
      for (size_t i = 1; i < count && found == 0; ++i)
        if (CompareExprValues(args[0], args[i]) == 0) found = static_cast<int64_t>(i);
      result = ExprValue::Integer(found);
      return;
    }
    case ExprFunction::Year: result = ExprValue::Integer(YEAR(ToInt32(args[0]))); return;
    case ExprFunction::Month: result = ExprValue::Integer(MONTH(ToInt32(args[0]))); return;
    case ExprFunction::Day: result = ExprValue::Integer(DAY(ToInt32(args[0]))); return;
    case ExprFunction::Today: result = ExprValue::Integer(TODAY()); return;
    case ExprFunction::Clock: result = ExprValue::Integer(CLOCK()); return;
    case ExprFunction::Date:
      result = ExprValue::Integer(DATE(ToInt32(args[0]), ToInt32(args[1]), ToInt32(args[2])));
      return;
    case ExprFunction::Abs: {
      ExprValue number = ToNumber(args[0]);
      bool negative = number.exact ? number.mantissa < 0 : number.real < 0;
      result = negative ? NegateNumber(number) : number;
      return;
    }
    // Truncates toward zero, so -2.7 gives -2 and exact -27 with scale 1 also gives -2.
    case ExprFunction::Int: {
      ExprValue number = ToNumber(args[0]);
      if (number.exact) {
        int64_t divisor = 1;
        for (int i = 0; i < number.scale; ++i) divisor *= 10;
        result = ExprValue::Integer(number.mantissa / divisor);
      } else {
        result = ExprValue::Real(std::trunc(number.real));
      }
      return;
    }
    case ExprFunction::Round:
      result = Round(ToNumber(args[0]), count > 1 ? ToNumber(args[1]) : ExprValue::Integer(1));
      return;
    case ExprFunction::Numeric: {
      ExprValue number;
      // Non-text values count as numeric; a text counts only if it parses as a number.
      result = ExprValue::Integer(!args[0].IsText() || ParseNumberText(args[0].text(), &number));
      return;
    }
  }
  // Reached only for function codes no case handles, which yield 0.
  result = ExprValue::Integer(0);
}

}  // namespace

// Runs code[begin, end) on `state.stack` without growing it, so the stack must already have room
// for the deepest push.
ExprValue RunExpressionCode(const ExpressionProgram& program, size_t begin, size_t end,
                            ExprEvalState& state) {
  ExprValue* stack = state.stack.data();
  size_t top = 0;  // number of values on the stack
  for (size_t pc = begin; pc < end; ++pc) {
    const ExprInstr& instr = program.code[pc];
    switch (instr.op) {
      case ExprOp::PushConst:
        stack[top++] = program.Constant(instr.arg);
        break;
      case ExprOp::PushField:
        stack[top++] = ReadFieldValue(program.fields[instr.arg]);
        break;
      case ExprOp::Negate:
        stack[top - 1] = NegateNumber(ToNumber(stack[top - 1]));
        break;
      case ExprOp::Add:
      case ExprOp::Subtract:
      case ExprOp::Multiply:
      case ExprOp::Divide:
      case ExprOp::Modulo: {
        // The right operand is popped first and the result replaces the left operand's slot.
        ExprValue b = ToNumber(stack[--top]);
        ExprValue a = ToNumber(stack[top - 1]);
        ExprValue& result = stack[top - 1];
        switch (instr.op) {
          case ExprOp::Add: result = AddNumbers(a, b, false); break;
          case ExprOp::Subtract: result = AddNumbers(a, b, true); break;
          case ExprOp::Multiply: result = MultiplyNumbers(a, b); break;
          case ExprOp::Divide: result = DivideNumbers(a, b); break;
          default: result = ModuloNumbers(a, b); break;
        }
        break;
      }
      case ExprOp::Concat: {
        char scratchA[kNumberTextSize], scratchB[kNumberTextSize];
        // Both texts are taken before `top` changes; the result goes into the left operand's slot,
        // and ResultBuffer's flip keeps `a` readable while appending.
        std::string_view b = TextOf(stack[top - 1], scratchB);
        std::string_view a = TextOf(stack[top - 2], scratchA);
        --top;
        std::string& out = ResultBuffer(state, top - 1);
        // The combined text is capped at kMaxExpressionText, with `a` filling first and `b` taking
        // what room is left.
        size_t room = kMaxExpressionText;
        out.append(a.substr(0, room));
        out.append(b.substr(0, room - out.size()));
        stack[top - 1] = TextResult(out);
        break;
      }
      case ExprOp::Compare: {
        int order = CompareExprValues(stack[top - 2], stack[top - 1]);
        --top;
        stack[top - 1] = ExprValue::Integer(Test(static_cast<ExprCompare>(instr.sub), order));
        break;
      }
      case ExprOp::Not:
        stack[top - 1] = ExprValue::Integer(!ExprValueIsTrue(stack[top - 1]));
        break;
      case ExprOp::ToBool:
        stack[top - 1] = ExprValue::Integer(ExprValueIsTrue(stack[top - 1]));
        break;
      case ExprOp::JumpIfFalse:
      case ExprOp::JumpIfTrue: {
        bool truth = ExprValueIsTrue(stack[top - 1]);
        // On a jump the tested value stays as 1 or 0, becoming the result of the short-circuited
        // AND/OR; otherwise it is popped. `pc` is set one short because the loop increments it.
        if (truth == (instr.op == ExprOp::JumpIfTrue)) {
          stack[top - 1] = ExprValue::Integer(truth);
          pc = instr.arg - 1;
        } else {
          --top;
        }
        break;
      }
      case ExprOp::Call: {
        size_t base = top - instr.count;
        // A call with no arguments gets a fresh slot at `base` for its result.
        if (instr.count == 0) ++top;  // TODAY() and CLOCK() push their result
        CallFunction(program, instr, state, base);
        // However many arguments there were, exactly one result remains.
        top = base + 1;
        break;
      }
    }
  }
  // Empty code yields 0.
  return top > 0 ? stack[top - 1] : ExprValue::Integer(0);
}

}  // namespace mivo
