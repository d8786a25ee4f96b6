// How a view reads its primary file for an order and a filter: which key it walks (and in
// which direction), whether that walk already delivers the order or an ordered buffer must
// sort, and the range on the key's leading components that the filter's range terms allow.
//
// An order matches a key when its items are the key's first components in order: each item
// the component's field, wrapped in UPPER(...) exactly when the component is a text of a
// NOCASE key, all directions as the key's or all reversed (then the key is walked from its
// end). Without order items, the key whose first component the filter constrains is walked
// (else record order). A range narrows the walk only where key order and the filter's
// comparisons agree: numeric components with any comparison, text components with equality
// against a plain-ASCII constant (upper case on a NOCASE key).
#pragma once

#include <memory>
#include <vector>

#include "runtime/views/expression.h"
#include "runtime/views/order_buffer.h"

namespace mivo::files {
class FileDescriptor;
struct KeyDescriptor;
}  // namespace mivo::files

namespace mivo::views {

// The range of one key component.
struct ComponentRange {
  int field = 0;            // the component's field number
  bool keyDescending = false;
  Expression value;         // the field (or UPPER of it) as the filter compares it
  bool fixed = false;       // equal to `equal`
  OwnedOrderValues equal;
  bool hasLower = false, lowerInclusive = true;  // in value order (not key order)
  bool hasUpper = false, upperInclusive = true;
  OwnedOrderValues lower, upper;

  // True when the current record's value lies within the range.
  bool Contains();
};

struct AccessPath {
  files::KeyDescriptor* key = nullptr;  // null: record order
  bool backward = false;                // walk the key from its end
  bool orderFromKey = false;            // the walk delivers the order items' order
  std::vector<std::unique_ptr<ComponentRange>> ranges;  // leading components, in order

  bool Narrowed() const { return !ranges.empty(); }
  // True when the current record of the primary file lies in every component's range.
  bool InRange();
};

// Chooses the path. `filter` may be null or not compiled. `bindings` compile the component
// value expressions.
AccessPath ChooseAccessPath(files::FileDescriptor& primary, std::vector<OrderItem>& order,
                            size_t orderItems, Expression* filter,
                            const ExpressionBindings& bindings);

// Fills the key's components in the primary record buffer for a seek that starts the walk at
// the range: fixed values, the bound of the first free component and the key-order extreme
// of the rest (the smallest for a forward walk, the largest for a backward one). False when a
// component's extreme cannot be written (the walk then starts at the key's end).
bool FillSeekValues(files::FileDescriptor& primary, const AccessPath& path, bool forward);

// Writes the key-order extreme of a field (the first value in key order when `first`).
bool FillKeyExtreme(files::FileDescriptor& primary, int field, bool keyDescending, bool first);

}  // namespace mivo::views
