// The joins of a view: for each primary record, each joined file's record is found by its key
// (the leading components set from the parent's linked fields) or as the first record for
// which the join expression is true, and nested joins follow from it.
//
// A join delivers one record per parent record (the first match in key order). When no record
// matches, an outer join leaves its file's record buffer (and those of its nested joins) blank
// and the row is delivered; an INNER join leaves the row out. A nested INNER join that finds
// no match counts as no match of its parent join.
#pragma once

#include <memory>
#include <unordered_map>

#include "runtime/views/expression.h"
#include "runtime/views/view_declaration.h"

namespace mivo::views {

class JoinEvaluator {
 public:
  JoinEvaluator(const ViewDeclaration& view, const ExpressionBindings& bindings);

  // Compiles the join expressions: 0, or 800 with the compiler's message.
  int Compile(std::string* message);
  // Reads the joined records for the primary record in its buffer. Returns 0 when the row is
  // to be delivered, -2 when an INNER join leaves it out, or a file error.
  int Match();
  bool Empty() const { return view_.Joins().empty(); }

 private:
  int MatchJoin(const JoinDeclaration& join, files::FileDescriptor& parent, bool* found);
  int FindByKey(const JoinDeclaration& join, files::FileDescriptor& parent, bool* found);
  int FindByExpression(const JoinDeclaration& join, bool* found);
  void Blank(const JoinDeclaration& join);

  const ViewDeclaration& view_;
  const ExpressionBindings& bindings_;
  std::unordered_map<const JoinDeclaration*, std::unique_ptr<Expression>> expressions_;
};

}  // namespace mivo::views
