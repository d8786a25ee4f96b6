// Compiled expressions: compiling, evaluating and the analysis the view engine asks for; and
// the table of bound field names.
#include "runtime/views/expression.h"

#include "runtime/core/ascii_text.h"
#include "runtime/views/expr_program.h"
#include "runtime/views/expression_compiler.h"
#include "runtime/views/view_record_filter.h"

namespace mivo {

namespace {

// Wherever the language is linked, drivers can filter records with it (BUILD of an INDEX with
// a filter); this reference also keeps the registering object in the program.
[[maybe_unused]] const bool kRecordFilterInstalled =
    (views::InstallRecordFilterCompiler(), true);

}  // namespace

// Keys are upper-cased, so "dat:Company" and "DAT:COMPANY" name the same entry.
void ExpressionBindings::Bind(std::string_view name, const FieldRef& field) {
  std::lock_guard<std::mutex> lock(mutex_);
  fields_[ascii::Upper(name)] = field;
}

void ExpressionBindings::Unbind(std::string_view name) {
  std::lock_guard<std::mutex> lock(mutex_);
  fields_.erase(ascii::Upper(name));
}

void ExpressionBindings::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  fields_.clear();
}

bool ExpressionBindings::Find(std::string_view name, FieldRef* field) const {
  // Upper-cases before taking the lock, which keeps the locked section to the map lookup and the
  // copy of the FieldRef.
  std::string key = ascii::Upper(name);
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = fields_.find(key);
  if (found == fields_.end()) return false;
  *field = found->second;
  return true;
}

size_t ExpressionBindings::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fields_.size();
}

ExpressionBindings& GlobalExpressionBindings() {
  // A function-local static, created on first use. C++ makes that first initialization
  // thread-safe.
  static ExpressionBindings bindings;
  return bindings;
}

// Text constants have their bytes appended to the pool, and the stored copy keeps no data pointer,
// because a later append can move the pool's buffer. Only the offset recorded in constantOffsets
// locates the bytes. Returns the constant's index.
uint32_t ExpressionProgram::AddConstant(const ExprValue& value) {
  constants.push_back(value);
  if (value.IsText()) {
    constantOffsets.push_back(static_cast<uint32_t>(pool.size()));
    pool.append(value.data, value.size);
    constants.back().data = nullptr;
  } else {
    constantOffsets.push_back(0);
  }
  return static_cast<uint32_t>(constants.size() - 1);
}

Expression::Expression() = default;
Expression::~Expression() = default;
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;

bool Expression::Compile(std::string_view text, const ExpressionBindings& bindings) {
  return CompileText(text, 0, bindings, false, nullptr);
}

bool Expression::CompilePrefix(std::string_view text, const ExpressionBindings& bindings,
                               size_t* taken) {
  return CompileText(text, 0, bindings, true, taken);
}

bool Expression::CompileText(std::string_view text, size_t start,
                             const ExpressionBindings& bindings, bool prefix, size_t* taken) {
  // Clears first, so a failed compile leaves neither a program nor an earlier message behind.
  Clear();
  auto program = std::make_unique<ExpressionProgram>();
  CompileFailure failure;
  size_t used = 0;
  // Compiles into a fresh program that is installed only on success.
  if (!CompileExpressionText(text, start, bindings, prefix, &used, *program, &failure)) {
    errorMessage_ = std::move(failure.message);
    errorColumn_ = failure.column;
    if (taken) *taken = 0;
    return false;
  }
  program_ = std::move(program);
  if (taken) *taken = used;
  return true;
}

bool Expression::IsCompiled() const { return program_ != nullptr; }

void Expression::Clear() {
  program_.reset();
  errorMessage_.clear();
  errorColumn_ = 0;
}

ExprValue Expression::Evaluate() {
  if (!program_) return ExprValue::Integer(0);
  // Runs the whole code with the program's own reusable state. That is why text results stay valid
  // only until the next evaluation.
  return RunExpressionCode(*program_, 0, program_->code.size(), program_->state);
}

bool Expression::IsTrue() { return ExprValueIsTrue(Evaluate()); }

std::string Expression::EvaluateText() { return ExprValueToText(Evaluate()); }

bool Expression::IsFieldReference(FieldRef* field, bool* upper) const {
  if (!program_ || !program_->fieldReference) return false;
  // referencedField is meaningful only when fieldReference is set, which is checked above.
  if (field) *field = program_->fields[program_->referencedField];
  if (upper) *upper = program_->upperFieldReference;
  return true;
}

const std::vector<ExprRangeTerm>& Expression::RangeTerms() const {
  // A static empty list, so the returned reference stays valid even when nothing is compiled.
  static const std::vector<ExprRangeTerm> kNone;
  return program_ ? program_->rangeTerms : kNone;
}

bool Expression::IsConstant() const { return program_ && program_->constant; }

}  // namespace mivo
