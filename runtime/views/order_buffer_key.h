// Sort keys of the ordered buffer: the values of a record's order items encoded once into
// bytes whose plain byte order (memcmp, shorter first on a common prefix) is the view's order.
//
// Per item: a class byte, then
//   a number: its double value (sign-flipped big-endian, so every double orders by bytes),
//     then as a tie-break the exact value as floor and a fraction in units of 10^-18 (exact
//     numbers differing beyond a double's precision still order exactly);
//   a text: its bytes through the collation map (the file's key collation, so a buffered
//     order of text fields gives the sequence of a key over them), compared as if padded
//     with blanks to any length (trailing blanks do not count, as in comparisons); each run
//     of blanks is written as the blank's weight, a mark telling whether the character after
//     the run sorts below or above a blank, and the run's length; the text ends with the
//     blank's weight and a mark between the two.
// Numbers sort before texts in an item that gives both. Every item's encoding is prefix-free,
// so a descending item is simply all its bytes inverted.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/views/expression.h"

namespace mivo::views {

// A byte-to-weight map for texts; Identity() orders texts by their bytes.
struct TextCollation {
  std::array<uint8_t, 256> weight{};
  static TextCollation Identity();
};

class SortKeyEncoder {
 public:
  SortKeyEncoder(std::vector<bool> descending, const TextCollation& collation);

  size_t Items() const { return descending_.size(); }
  // Appends the encoding of the first `count` values (count <= Items()) to `out`.
  void Append(const ExprValue* values, size_t count, std::string* out) const;

 private:
  void AppendNumber(const ExprValue& value, std::string* out) const;
  void AppendText(std::string_view text, std::string* out) const;

  std::vector<bool> descending_;
  TextCollation collation_;
  uint8_t blank_;  // the blank's weight
};

}  // namespace mivo::views
