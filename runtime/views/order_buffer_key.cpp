// Encoding of order values into byte-comparable sort keys.
#include "runtime/views/order_buffer_key.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "runtime/views/decimal_powers.h"
#include "runtime/views/expr_program.h"

namespace mivo::views {

namespace {

enum : uint8_t { kClassNumber = 0x10, kClassText = 0x20 };
// Marks after a run of blanks: the next character sorts below a blank / the text ends /
// the next character sorts above a blank.
enum : uint8_t { kBelow = 0x00, kEnd = 0x01, kAbove = 0x02 };

void PutBigEndian64(uint64_t value, std::string* out) {
  char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(value >> (56 - 8 * i));
  out->append(bytes, 8);
}

void PutBigEndian32(uint32_t value, std::string* out) {
  char bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (24 - 8 * i));
  out->append(bytes, 4);
}

}  // namespace

TextCollation TextCollation::Identity() {
  TextCollation c;
  for (int i = 0; i < 256; ++i) c.weight[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  return c;
}

SortKeyEncoder::SortKeyEncoder(std::vector<bool> descending, const TextCollation& collation)
    : descending_(std::move(descending)), collation_(collation), blank_(collation.weight[' ']) {}

void SortKeyEncoder::AppendNumber(const ExprValue& v, std::string* out) const {
  out->push_back(static_cast<char>(kClassNumber));
  double d = NumberToDouble(v);
  if (std::isnan(d)) d = std::numeric_limits<double>::infinity();  // NaN sorts last
  if (d == 0) d = 0;  // -0 and +0 alike
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  bits = (bits & (uint64_t{1} << 63)) ? ~bits : bits | (uint64_t{1} << 63);
  PutBigEndian64(bits, out);
  // Tie-break: floor and fraction (units of 10^-18) of the exact value.
  int64_t whole = 0;
  int64_t fraction = 0;
  if (v.exact) {
    const int scale = v.scale > 18 ? 18 : v.scale;
    const int64_t unit = kPow10[scale];
    whole = v.mantissa / unit;
    int64_t rest = v.mantissa % unit;
    if (rest < 0) {
      rest += unit;
      --whole;
    }
    fraction = rest * kPow10[18 - scale];
  } else if (std::isfinite(v.real)) {
    const double floor = std::floor(v.real);
    if (floor >= 9.2e18) {
      whole = std::numeric_limits<int64_t>::max();
    } else if (floor <= -9.2e18) {
      whole = std::numeric_limits<int64_t>::min();
    } else {
      whole = static_cast<int64_t>(floor);
      fraction = static_cast<int64_t>((v.real - floor) * 1e18);
      if (fraction < 0) fraction = 0;
      if (fraction >= kPow10[18]) fraction = kPow10[18] - 1;
    }
  }
  PutBigEndian64(static_cast<uint64_t>(whole) ^ (uint64_t{1} << 63), out);
  PutBigEndian64(static_cast<uint64_t>(fraction), out);
}

void SortKeyEncoder::AppendText(std::string_view text, std::string* out) const {
  out->push_back(static_cast<char>(kClassText));
  size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  size_t i = 0;
  while (i < end) {
    if (bytes[i] != ' ') {
      out->push_back(static_cast<char>(collation_.weight[bytes[i]]));
      ++i;
      continue;
    }
    size_t run = 0;
    while (bytes[i] == ' ') {  // a run never reaches `end`
      ++run;
      ++i;
    }
    // The texts' blank-padded comparison: against a shorter run (or the end) the next
    // character meets a blank. Below a blank, a longer run sorts later; above, earlier.
    const bool above = collation_.weight[bytes[i]] > blank_;
    out->push_back(static_cast<char>(blank_));
    out->push_back(static_cast<char>(above ? kAbove : kBelow));
    const auto length = static_cast<uint32_t>(run > UINT32_MAX ? UINT32_MAX : run);
    PutBigEndian32(above ? ~length : length, out);
  }
  out->push_back(static_cast<char>(blank_));
  out->push_back(static_cast<char>(kEnd));
}

void SortKeyEncoder::Append(const ExprValue* values, size_t count, std::string* out) const {
  for (size_t i = 0; i < count && i < descending_.size(); ++i) {
    const size_t from = out->size();
    if (values[i].IsText()) {
      AppendText(values[i].text(), out);
    } else {
      AppendNumber(values[i], out);
    }
    if (descending_[i]) {
      for (size_t b = from; b < out->size(); ++b) (*out)[b] = static_cast<char>(~(*out)[b]);
    }
  }
}

}  // namespace mivo::views
