// A small bound record for the expression tests: one field of each kind the files use.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/values/calendar.h"
#include "runtime/values/field.h"
#include "runtime/views/expression.h"

namespace mivo::testing {

// Each accessor pairs a member with its field type, address and size, so FieldFromText and the
// bindings read and write the record in place. DATE and the DECIMAL fields also carry digit count
// and scale.
struct ExpressionRecord {
  char company[20];
  char note[40];
  uint8_t rate[4];  // DECIMAL(7,2)
  int32_t id = 0;
  int32_t date = 0;
  char cstr[10];
  char pstr[10];
  double real = 0;
  float sreal = 0;
  uint8_t byte = 0;

  FieldRef Company() { return {FieldType::String, company, sizeof company}; }
  FieldRef Note() { return {FieldType::String, note, sizeof note}; }
  FieldRef Rate() { return {FieldType::Decimal, rate, sizeof rate, 7, 2}; }
  FieldRef Id() { return {FieldType::Long, &id, 4}; }
  FieldRef Date() { return {FieldType::Date, &date, 4}; }
  FieldRef CStr() { return {FieldType::CString, cstr, sizeof cstr}; }
  FieldRef PStr() { return {FieldType::PString, pstr, sizeof pstr}; }
  FieldRef Real() { return {FieldType::Real, &real, 8}; }
  FieldRef SReal() { return {FieldType::SReal, &sreal, 4}; }
  FieldRef Byte() { return {FieldType::Byte, &byte, 1}; }

  // Fills the record with the values the tests expect.
  void Fill() {
    // "O'Brien & Co" is 12 characters in a 20-character field, so the rest is blank: LEN gives 20
    // and CLIP gives the 12.
    FieldFromText(Company(), "O'Brien & Co");
    FieldFromText(Note(), "Sent check X-42");
    FieldFromText(Rate(), "12.50");
    id = 42;
    // DATE returns a day number, which YEAR, MONTH and DAY turn back into 2021, 3 and 15.
    date = DATE(3, 15, 2021);
    FieldFromText(CStr(), "abc");
    FieldFromText(PStr(), "hello");
    real = 2.5;
    sreal = 0.1f;
    byte = 7;
  }

  // The bound references point into this record, so it must outlive any expression compiled
  // against them.
  void BindInto(ExpressionBindings& bindings) {
    bindings.Bind("DAT:COMPANY", Company());
    bindings.Bind("DAT:NOTE", Note());
    bindings.Bind("DAT:RATE", Rate());
    bindings.Bind("DAT:ID", Id());
    bindings.Bind("DAT:DATE", Date());
    bindings.Bind("DAT:CSTR", CStr());
    bindings.Bind("DAT:PSTR", PStr());
    bindings.Bind("DAT:REAL", Real());
    bindings.Bind("DAT:SREAL", SReal());
    bindings.Bind("DAT:BYTE", Byte());
  }
};

}  // namespace mivo::testing
