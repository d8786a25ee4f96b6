// Fuzzes the expression compiler and evaluator: any text is compiled against a small bound
// record, evaluated twice, and parsed as an order text; nothing may crash or hang.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "runtime/views/expression.h"

namespace {

// The bound fields point into this global record, so its values, including the ID flip below,
// carry over from one input to the next.
struct Record {
  char name[12] = "Acme Inc   ";
  char note[16] = "paid by check  ";
  uint8_t rate[3] = {0x01, 0x25, 0x00};  // DECIMAL(5,2) 12.50
  int32_t id = 42;
  int32_t date = 80000;
  // A CString field with a zero byte inside it.
  char code[6] = "ab\0cd";
  // The leading byte 3 counts the three letters that follow.
  char pascal[5] = {3, 'x', 'y', 'z', 0};
  double real = 2.5;
};

Record record;

const mivo::ExpressionBindings& Bindings() {
  // Built on first use and never freed, so every input compiles against the same bindings.
  static mivo::ExpressionBindings* bindings = [] {
    auto* table = new mivo::ExpressionBindings;
    table->Bind("DAT:NAME", {mivo::FieldType::String, record.name, sizeof record.name});
    table->Bind("DAT:NOTE", {mivo::FieldType::String, record.note, sizeof record.note});
    table->Bind("DAT:RATE", {mivo::FieldType::Decimal, record.rate, sizeof record.rate, 5, 2});
    table->Bind("DAT:ID", {mivo::FieldType::Long, &record.id, 4});
    table->Bind("DAT:DATE", {mivo::FieldType::Date, &record.date, 4});
    table->Bind("DAT:CODE", {mivo::FieldType::CString, record.code, sizeof record.code});
    table->Bind("DAT:P", {mivo::FieldType::PString, record.pascal, sizeof record.pascal});
    table->Bind("DAT:REAL", {mivo::FieldType::Real, &record.real, 8});
    return table;
  }();
  return *bindings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  mivo::Expression expression;
  if (expression.Compile(text, Bindings())) {
    expression.Evaluate();
    // Flips the low bit of the ID between the two evaluations, so the second evaluation sees a
    // changed field.
    record.id ^= 1;
    std::string result = expression.EvaluateText();
    (void)expression.RangeTerms();
    (void)expression.IsFieldReference(nullptr, nullptr);
  } else if (expression.ErrorMessage().empty() || expression.ErrorColumn() == 0 ||
             expression.ErrorColumn() > size + 1) {
    __builtin_trap();  // every failure names a column within the text
  }
  size_t taken = 0;
  // A prefix compile must never claim to have taken more bytes than the text holds.
  if (expression.CompilePrefix(text, Bindings(), &taken) && taken > size) __builtin_trap();
  auto items = mivo::ParseOrderText(text, Bindings());
  // Each parsed order item's expression is evaluated too.
  for (auto& item : items) item.expression.Evaluate();
  return 0;
}
