// Value types and the generic field reference.
//
// A FieldRef names one value in memory by its type, address and size (and, for packed
// decimals, its digits and places). Records, queues, field pairs, views and key encoding
// all work through it. Values are laid out little-endian and packed, as they are on disk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mivo {

// Field type codes, as stored in record declarations and printed by the file trace.
enum class FieldType : uint8_t {
  End = 0,
  Byte = 1,
  Short = 2,
  UShort = 3,
  Date = 4,
  Time = 5,
  Long = 6,
  ULong = 7,
  SReal = 8,
  Real = 9,
  Decimal = 10,
  PDecimal = 11,
  Dum1 = 12,
  BFloat4 = 13,
  BFloat8 = 14,
  Any = 15,
  TempUfo = 16,
  NoType17 = 17,
  String = 18,
  CString = 19,
  PString = 20,
  Memo = 21,
  Group = 22,
  Class = 23,
  Array = 24,
  Field = 25,
  Queue = 26,
  Blob = 27,
  StackStr = 28,
  Picture = 29,
  StdNum = 30,
};

// The trace name of a type code ("STRING", "(17)" for code 17, "(n)" beyond the table).
std::string FieldTypeName(uint8_t code);

// True for the types whose value is a text (STRING, CSTRING, PSTRING).
bool IsTextType(FieldType type);

// A reference to one value in memory.
struct FieldRef {
  FieldType type = FieldType::End;
  void* address = nullptr;
  uint32_t size = 0;      // bytes the value occupies
  uint8_t digits = 0;     // DECIMAL and PDECIMAL: total digits
  uint8_t places = 0;     // DECIMAL and PDECIMAL: digits after the point
};

// Compares two values: < 0, 0 or > 0. Numbers of any numeric type compare numerically
// (DECIMAL exactly, as decimal digits); texts compare byte-wise, a shorter text as if
// padded with blanks. A text against a number compares the number's text form.
int CompareFields(const FieldRef& a, const FieldRef& b);

// The value as text: numbers in plain decimal ("-12.50" for a DECIMAL(5,2)), DATE and TIME
// as their stored numbers, STRING whole (with its blanks), CSTRING up to its zero byte,
// PSTRING by its length byte.
std::string FieldToText(const FieldRef& field);

// Stores a text into the field: numbers are parsed (a text that is no number gives 0),
// texts are copied and padded or cut to the field's size.
void FieldFromText(const FieldRef& field, std::string_view text);

// Assigns one value to another, converting between types through exact decimal text.
void AssignField(const FieldRef& to, const FieldRef& from);

// Clears a value: blanks for texts, zero for numbers.
void ClearField(const FieldRef& field);

}  // namespace mivo
