// Parsing a view's order text into order items: a comma-separated list of expressions, each
// optionally preceded by "-" (descending) or "+" (ascending).
#include "runtime/views/expression.h"

namespace mivo {

std::vector<OrderItem> ParseOrderText(std::string_view text, const ExpressionBindings& bindings,
                                      std::string* error) {
  std::vector<OrderItem> items;
  if (error) error->clear();
  auto skipBlanks = [&](size_t pos) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    return pos;
  };
  size_t pos = skipBlanks(0);
  if (pos == text.size()) return items;  // no order at all
  for (;;) {
    pos = skipBlanks(pos);
    OrderItem item;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) item.descending = text[pos++] == '-';
    size_t taken = 0;
    if (!item.expression.CompileText(text, pos, bindings, true, &taken)) {
      if (error) *error = item.expression.ErrorMessage();
      break;
    }
    size_t begin = skipBlanks(pos);
    item.text.assign(text.substr(begin, pos + taken - begin));
    pos = skipBlanks(pos + taken);
    items.push_back(std::move(item));
    if (pos >= text.size()) break;
    if (text[pos] != ',') {
      // the item stopped at a ")" that opens nothing
      if (error)
        *error = "Expression syntax error at column " + std::to_string(pos + 1) + ": ',' expected";
      break;
    }
    ++pos;
  }
  return items;
}

}  // namespace mivo
