// Thumb steps: the mapping between the position of a browse list's vertical thumb (0-100)
// and a value of the sort order's free element, so that dragging the thumb jumps to a
// plausible place in key order and the thumb follows the highlighted record without the
// browse ever counting records. The report's progress display uses the same mapping.
//
// StepStringClass works on string keys with a table of 100 ascending entries: a fixed table
// of common name beginnings (mode 1), a fixed alphabet table (mode 2), or a table spread at
// run time between the first and the last value in range (mode 3), below their common
// prefix `Root`. A value that no longer begins with `Root` (the limits are out of date) lies
// before the first entry or after the last.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/values/field.h"

namespace mivo {

// Bits of StepClass::Controls: which characters count and in which order.
namespace step_control {
constexpr uint8_t Alpha = 1;          // letters (upper case only unless CaseSensitive)
constexpr uint8_t Punctuation = 2;    // the override characters
constexpr uint8_t Digits = 4;         // "0" to "9"
constexpr uint8_t CaseSensitive = 8;  // lower-case letters count too; values keep their case
constexpr uint8_t Descending = 16;    // the table runs from high to low
}  // namespace step_control

// Table modes of StepStringClass.
namespace step_lookup {
constexpr uint8_t Names = 1;     // fixed table of surname beginnings, 3 characters an entry
constexpr uint8_t Alphabet = 2;  // fixed alphabet table, 2 characters an entry
constexpr uint8_t Runtime = 3;   // built from the first and last values, 4 characters an entry
}  // namespace step_lookup

class StepClass {
 public:
  StepClass() = default;
  virtual ~StepClass() = default;
  StepClass(const StepClass&) = delete;
  StepClass& operator=(const StepClass&) = delete;

  void Init(uint8_t controls) { Controls = controls; }

  // Virtual operations, in slot order. The base knows no values: every value sits in the
  // middle.
  virtual uint8_t GetPercentile(const FieldRef& value);
  virtual std::string GetValue(uint8_t percentile);
  virtual void Kill() {}
  virtual void SetLimit(const FieldRef& low, const FieldRef& high);
  virtual bool SetLimitNeeded() { return false; }

  uint8_t Controls = 0;
};

class StepStringClass : public StepClass {
 public:
  static constexpr size_t kEntries = 100;
  static constexpr size_t kRootWidth = 39;   // characters of Root (a zero-terminated 40)
  static constexpr size_t kLimitWidth = 80;  // characters of a limit value looked at
  static constexpr size_t kRuntimeEntryWidth = 4;

  void Init(uint8_t controls, uint8_t lookupMode);

  uint8_t GetPercentile(const FieldRef& value) override;
  uint8_t GetPercentile(std::string_view value);
  std::string GetValue(uint8_t percentile) override;
  void Kill() override;
  void SetLimit(const FieldRef& low, const FieldRef& high) override;
  void SetLimit(std::string_view low, std::string_view high);
  bool SetLimitNeeded() override { return LookupMode == step_lookup::Runtime; }

  // The 4 characters as a number in base |SortChars| (unless case-sensitive, upper-cased
  // first; a character that does not count counts as the first).
  int32_t Hash(std::string_view four);
  // The 4 characters of a number made by Hash.
  std::string Unhash(int32_t value);

  // The table entry for a percentile 1..100.
  std::string_view Entry(size_t oneBased) const;

  // Fields, in order.
  uint8_t LookupMode = 0;
  const std::string* Ref = nullptr;  // the step table
  std::string Root;                  // common prefix of the first and last values
  std::string SortChars;             // the characters that count, ascending, then a space
  uint8_t TestLen = 0;               // width of one table entry

 private:
  std::string UpperUnlessCaseSensitive(std::string_view text) const;

  std::string runtimeTable_;  // mode 3's table (Ref refers to it)
};

// The fixed tables, each 100 entries in ascending order.
const std::string& StepNameTable();      // 300 characters
const std::string& StepAlphabetTable();  // 200 characters
// The 31 override characters that count with step_control::Punctuation, in their order.
std::string_view StepOverrideCharacters();

}  // namespace mivo
