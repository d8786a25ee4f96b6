// Numeric and text views of a FieldRef without building strings: the formatter, the queues
// and the key encoder read and write values through these.
#pragma once

#include <string_view>

#include "runtime/values/decimal.h"
#include "runtime/values/field.h"

namespace mivo {

// True for the types that hold a number (integers, reals, decimals, DATE and TIME).
bool IsNumericType(FieldType type);

// Reads a numeric field as an exact decimal (a REAL gives its shortest round-trip digits).
// A text field is read as a number text (a text that is no number gives 0). Returns false
// for types that hold neither.
bool FieldToDecimal(const FieldRef& field, DecimalNumber* out);

// Stores a decimal into a field. Integer types drop the fraction and saturate at their
// limits; DECIMAL rounds to its places; texts receive the plain decimal text.
void FieldFromDecimal(const FieldRef& field, const DecimalNumber& value);

// The characters of a text field (STRING whole, CSTRING up to its zero byte, PSTRING by
// its length byte); empty for other types.
std::string_view FieldTextView(const FieldRef& field);

// Writes the text form of FieldToText into `out` (at least kMaxDecimalText bytes) for
// numeric fields and returns its length; for text fields returns FieldTextView instead
// and leaves `out` alone.
std::string_view FieldToChars(const FieldRef& field, char* out);

}  // namespace mivo
