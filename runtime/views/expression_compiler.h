// Entry to the expression compiler (internal to the expression library).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "runtime/views/expr_program.h"

namespace mivo {

struct CompileFailure {
  size_t column = 0;    // 1-based
  std::string message;  // "Expression syntax error at column 7: ')' expected"
};

// Compiles `text` from offset `start` into `program` (which must be empty); error columns count
// from the start of `text`. With `prefix`, compiling stops before a "," or ")" that does not
// belong to the expression and `taken` receives the characters used from `start` on.
bool CompileExpressionText(std::string_view text, size_t start, const ExpressionBindings& bindings,
                           bool prefix, size_t* taken, ExpressionProgram& program,
                           CompileFailure* failure);

}  // namespace mivo
