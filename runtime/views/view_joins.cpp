// Join evaluation: key lookups, expression scans, blank rows and INNER joins.
#include "runtime/views/view_joins.h"

#include <cctype>
#include <cstdlib>

#include "runtime/core/error_state.h"
#include "runtime/files/file_descriptor.h"
#include "runtime/files/statements.h"
#include "runtime/views/view_access_path.h"

namespace mivo::views {

namespace {

// Equal as the key compares them: texts of a NOCASE key without regard to case.
bool KeyEqual(const FieldRef& a, const FieldRef& b, bool noCase) {
  // Compares the way the key orders values: when the key is NOCASE and both fields are text,
  // uppercased copies are compared as strings, so "abc" matches "ABC". Otherwise the fields are
  // compared as they are.
  if (noCase && IsTextType(a.type) && IsTextType(b.type)) {
    std::string x = FieldToText(a), y = FieldToText(b);
    for (char& c : x) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char& c : y) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const FieldRef fx{FieldType::String, x.data(), static_cast<uint32_t>(x.size())};
    const FieldRef fy{FieldType::String, y.data(), static_cast<uint32_t>(y.size())};
    return CompareFields(fx, fy) == 0;
  }
  return CompareFields(a, b) == 0;
}

// Both codes mean that no record matches, so callers treat them as "not found" rather than as a
// file error.
bool NotFound(int code) {
  return code == errors::RecordNotAvailable || code == errors::RecordNotFound;
}

// Walks the join tree depth first and keeps only the joins that have no key, nested ones included.
// This gives Compile every join that is matched by an expression.
void CollectExpressions(const std::vector<std::unique_ptr<JoinDeclaration>>& joins,
                        std::vector<const JoinDeclaration*>* out) {
  for (const auto& join : joins) {
    if (join->key == nullptr) out->push_back(join.get());
    CollectExpressions(join->joins, out);
  }
}

}  // namespace

JoinEvaluator::JoinEvaluator(const ViewDeclaration& view, const ExpressionBindings& bindings)
    : view_(view), bindings_(bindings) {}

// Stops at the first expression that fails to compile. Joins compiled before it stay in
// expressions_.
int JoinEvaluator::Compile(std::string* message) {
  std::vector<const JoinDeclaration*> joins;
  CollectExpressions(view_.Joins(), &joins);
  for (const JoinDeclaration* join : joins) {
    auto expression = std::make_unique<Expression>();
    if (!expression->Compile(join->expression, bindings_)) {
      *message = expression->ErrorMessage();
      return kExpressionErrorCode;
    }
    expressions_[join] = std::move(expression);
  }
  return 0;
}

// Top-level joins are matched in declaration order. The first INNER join without a match ends the
// row with -2, and the joins after it are not read.
int JoinEvaluator::Match() {
  files::FileDescriptor& primary = view_.Primary().Current();
  for (const auto& join : view_.Joins()) {
    bool found = false;
    if (const int error = MatchJoin(*join, primary, &found); error != 0) return error;
    if (!found && join->inner) return -2;
  }
  return 0;
}

// Nested joins match against this join's newly found record. A nested INNER miss makes this join
// count as unmatched. Blank then clears this join and all its nested joins, including any that
// already matched.
int JoinEvaluator::MatchJoin(const JoinDeclaration& join, files::FileDescriptor& parent,
                             bool* found) {
  const int error = join.key != nullptr ? FindByKey(join, parent, found)
                                        : FindByExpression(join, found);
  if (error != 0) return error;
  if (*found) {
    files::FileDescriptor& file = join.file->Current();
    for (const auto& nested : join.joins) {
      bool nestedFound = false;
      if (const int e = MatchJoin(*nested, file, &nestedFound); e != 0) return e;
      if (!nestedFound && nested->inner) {
        *found = false;
        break;
      }
    }
  }
  if (!*found) Blank(join);
  return 0;
}

int JoinEvaluator::FindByKey(const JoinDeclaration& join, files::FileDescriptor& parent,
                             bool* found) {
  files::FileDescriptor& file = join.file->Current();
  files::KeyDescriptor& key = *join.key;
  const bool noCase = key.Has(files::KeyAttr::NoCase);
  // Linked fields beyond the key's component count are ignored.
  const size_t linked = std::min(join.linkedFields.size(), key.components.size());
  for (size_t i = 0; i < linked; ++i) {
    AssignField(file.Field(std::abs(key.components[i])), parent.Field(join.linkedFields[i]));
  }
  // When every key component is linked, one exact Get finds the record. Otherwise the unlinked
  // components get extreme values (or are cleared), and Set plus Next reads the first record from
  // that position.
  if (linked == key.components.size()) {
    files::Get(file, key);
  } else {
    for (size_t i = linked; i < key.components.size(); ++i) {
      const int field = std::abs(key.components[i]);
      if (!FillKeyExtreme(file, field, key.components[i] < 0, true)) ClearField(file.Field(field));
    }
    files::Set(key, key);
    if (ERRORCODE() == 0) files::Next(file);
  }
  const int code = ERRORCODE();
  if (NotFound(code)) {
    *found = false;
    return 0;
  }
  if (code != 0) return code;
  *found = true;
  // Next may land past the linked range, so the linked values are checked again. For example, with
  // one linked field "A", landing on a record keyed "B" sets found to false.
  for (size_t i = 0; i < linked && *found; ++i) {
    *found = KeyEqual(file.Field(std::abs(key.components[i])), parent.Field(join.linkedFields[i]),
                      noCase);
  }
  return 0;
}

// A linear scan from the start of the file that stops at the first record for which the condition
// is true. Reaching the end of the file reports no match, not an error.
int JoinEvaluator::FindByExpression(const JoinDeclaration& join, bool* found) {
  files::FileDescriptor& file = join.file->Current();
  Expression& condition = *expressions_.at(&join);
  *found = false;
  files::Set(file);
  while (ERRORCODE() == 0) {
    files::Next(file);
    const int code = ERRORCODE();
    if (NotFound(code)) return 0;
    if (code != 0) return code;
    if (condition.IsTrue()) {
      *found = true;
      return 0;
    }
  }
  // Reached only when Set or a Next that found a record left a nonzero error.
  return ERRORCODE();
}

// Clears the record buffer of this join and, recursively, of every join nested under it.
void JoinEvaluator::Blank(const JoinDeclaration& join) {
  join.file->Current().ClearRecord();
  for (const auto& nested : join.joins) Blank(*nested);
}

}  // namespace mivo::views
