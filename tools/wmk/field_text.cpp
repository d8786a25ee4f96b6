// Columns of a table and the texts of their values.
#include "tools/wmk/field_text.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "runtime/core/ascii_text.h"
#include "runtime/values/calendar.h"
#include "runtime/values/decimal.h"
#include "runtime/values/format.h"
#include "runtime/values/picture.h"
#include "tools/wmk/json_writer.h"

namespace wmk {

using mivo::FieldType;

namespace {

using mivo::ascii::Upper;

// The layouts @D10 and @T4 with a "0" fill, so that values read 2024/03/05 and 09:05:00.
constexpr const char* kDefaultDatePicture = "@D010";
constexpr const char* kDefaultTimePicture = "@T04";

// Both blanks and NUL bytes count as padding at the end; leading blanks are kept, so indented text
// keeps its indent.
std::string_view TrimRight(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
  return text;
}

// Only blanks are stripped at the front; a leading NUL stays.
std::string_view Trim(std::string_view text) {
  text = TrimRight(text);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

// The characters of a text field as they stand (CSTRING up to its NUL, PSTRING by its length).
std::string_view TextOf(const mivo::FieldRef& ref) {
  const char* bytes = static_cast<const char*>(ref.address);
  switch (ref.type) {
    // strnlen bounds the scan by the field's size, so a CSTRING with no NUL gives all ref.size
    // bytes.
    case FieldType::CString: return {bytes, strnlen(bytes, ref.size)};
    case FieldType::PString: {
      // The first byte is the length; it is clamped to size - 1 so a length byte larger than the
      // storage cannot read past the field. With size 11, a length byte of 200 gives 10
      // characters.
      const size_t n = static_cast<uint8_t>(bytes[0]);
      return {bytes + 1, n < ref.size ? n : ref.size - 1};
    }
    default: return {bytes, ref.size};
  }
}

bool IsText(FieldType type) {
  return type == FieldType::String || type == FieldType::CString || type == FieldType::PString;
}

// Integer limits of the integer types.
bool IntegerRange(FieldType type, int64_t* low, uint64_t* high) {
  // Only these five integer types have limits; any other type returns false and leaves `*low` and
  // `*high` as they were. `high` is unsigned so ULong's maximum fits.
  switch (type) {
    case FieldType::Byte: *low = 0; *high = 255; return true;
    case FieldType::Short: *low = INT16_MIN; *high = INT16_MAX; return true;
    case FieldType::UShort: *low = 0; *high = UINT16_MAX; return true;
    case FieldType::Long: *low = INT32_MIN; *high = INT32_MAX; return true;
    case FieldType::ULong: *low = 0; *high = UINT32_MAX; return true;
    default: return false;
  }
}

}  // namespace

// The match ignores case and accepts the label whole or the part after its first colon, so
// "company" and "dat:company" both name "DAT:COMPANY", while "A:B:C" is matched by "B:C".
bool NamesLabel(std::string_view name, std::string_view label) {
  const std::string n = Upper(name), l = Upper(label);
  if (n == l) return true;
  const size_t colon = l.find(':');
  return colon != std::string::npos && n == l.substr(colon + 1);
}

bool ParsePictureOverrides(const std::vector<std::string>& options, PictureOverrides* out,
                           std::string* error) {
  // The map is cleared first; on a failure it may still hold the entries parsed before the bad
  // option.
  out->clear();
  for (const std::string& option : options) {
    const size_t eq = option.find('=');
    // Rejects a missing "=", an empty label ("=@N3") and an empty picture ("NAME=").
    if (eq == std::string::npos || eq == 0 || eq + 1 == option.size()) {
      *error = "--picture needs LABEL=PICTURE, not '" + option + "'";
      return false;
    }
    const std::string picture = option.substr(eq + 1);
    // The picture is compiled here only to check it; a later option with the same label replaces
    // an earlier one, as labels are upper-cased into one map key.
    if (mivo::CompilePicture(picture).IsEmpty()) {
      *error = "invalid picture '" + picture + "'";
      return false;
    }
    (*out)[Upper(option.substr(0, eq))] = picture;
  }
  return true;
}

bool TableColumns(const mivo::files::FileDescriptor& file, bool raw,
                  const PictureOverrides& pictures, std::vector<Column>* columns,
                  std::string* error) {
  columns->clear();
  std::map<std::string, bool> used;
  // Returns the first override in the map's sorted order whose name matches `label`, and marks it
  // used so that overrides matching nothing can be reported at the end.
  auto overrideFor = [&](const std::string& label) -> const std::string* {
    for (const auto& [name, picture] : pictures) {
      if (NamesLabel(name, label)) {
        used[name] = true;
        return &picture;
      }
    }
    return nullptr;
  };
  const auto& fields = file.recordType->fields;
  // Fields inside a GROUP that lies over another field are skipped with it.
  uint32_t skipUntil = 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    const mivo::files::FieldDescriptor& f = fields[i];
    const uint32_t number = static_cast<uint32_t>(i + 1);
    if (number <= skipUntil) continue;
    if (f.over != 0) {
      // A plain field declared OVER another is skipped alone, without moving skipUntil.
      if (f.type == FieldType::Group) skipUntil = f.groupEnd;
      continue;
    }
    // A GROUP that is not OVER anything gives no column itself, but its member fields still do.
    if (f.type == FieldType::Group) continue;
    Column column;
    column.label = f.label;
    column.field = static_cast<int>(number);
    column.type = f.type;
    // A picture turns the value into formatted text, so any column with one is written as a string
    // rather than a number.
    column.numeric = !IsText(f.type);
    if (const std::string* picture = overrideFor(f.label)) {
      column.picture = *picture;
      column.numeric = false;
    } else if (!raw && f.type == FieldType::Date) {
      column.picture = kDefaultDatePicture;
      column.numeric = false;
    } else if (!raw && f.type == FieldType::Time) {
      column.picture = kDefaultTimePicture;
      column.numeric = false;
    }
    // An array gives one column per element under the same field number: three elements of AMT
    // give "AMT[1]", "AMT[2]", "AMT[3]" with elements 1 to 3.
    const uint32_t elements = f.dims.empty() ? 1 : f.Elements();
    for (uint32_t e = 1; e <= elements; ++e) {
      column.element = e;
      column.name = elements == 1 ? f.label : f.label + "[" + std::to_string(e) + "]";
      columns->push_back(column);
    }
  }
  for (int m = 1; m <= file.memoCount; ++m) {
    const mivo::files::MemoDescriptor& memo = file.memos[m - 1];
    Column column;
    column.name = column.label = memo.label;
    column.memo = m;
    column.type = memo.IsBlob() ? FieldType::Blob : FieldType::Memo;
    column.binary = memo.IsBlob() || memo.IsBinary();
    // The override lookup marks the entry used before the error, but the function returns false at
    // once anyway.
    if (overrideFor(memo.label) != nullptr) {
      *error = "--picture: " + memo.label + " is a memo, not a field";
      return false;
    }
    columns->push_back(column);
  }
  // Any override that matched no field is an error; only the first such label in sorted order is
  // reported.
  for (const auto& entry : pictures) {
    if (!used.count(entry.first)) {
      *error = "--picture: no field " + entry.first;
      return false;
    }
  }
  return true;
}

namespace {

// True when a text under a time picture shows digits and every one of them is 0.
bool ShowsMidnight(std::string_view text) {
  // "00:00:00" gives true, "00:00:01" false, and a text with no digits (empty or ":") false.
  bool digit = false;
  for (char c : text) {
    if (c < '0' || c > '9') continue;
    if (c != '0') return false;
    digit = true;
  }
  return digit;
}

}  // namespace

std::string ColumnText(mivo::files::FileDescriptor& file, const Column& column) {
  if (column.memo != 0) {
    const std::vector<uint8_t>& buffer = file.MemoBuffer(column.memo);
    std::string_view bytes(reinterpret_cast<const char*>(buffer.data()), buffer.size());
    // Binary memos and BLOBs go out as base64 of the whole buffer; text memos lose trailing blanks
    // and NULs.
    if (column.binary) return Base64Encode(bytes);
    return std::string(TrimRight(bytes));
  }
  const mivo::FieldRef ref = file.Field(column.field, column.element);
  if (!column.picture.empty()) {
    // A text field is formatted from its visible characters and trimmed on the right only; a
    // numeric field is formatted from the field and trimmed at both ends.
    const auto picture = mivo::CachedPicture(column.picture);
    if (IsText(ref.type)) {
      return std::string(TrimRight(mivo::Format(TextOf(ref), *picture)));
    }
    return std::string(Trim(mivo::FormatField(ref, *picture)));
  }
  if (IsText(ref.type)) return std::string(TrimRight(TextOf(ref)));
  // Without a picture a number is written in the runtime's plain text form.
  return mivo::FieldToText(ref);
}

bool ColumnFromText(mivo::files::FileDescriptor& file, const Column& column,
                    std::string_view text, std::string* error) {
  if (column.memo != 0) {
    const mivo::files::MemoDescriptor& memo = file.memos[column.memo - 1];
    std::vector<uint8_t>& buffer = file.MemoBuffer(column.memo);
    std::string bytes;
    if (column.binary) {
      if (!Base64Decode(text, &bytes)) {
        *error = "not base64";
        return false;
      }
    } else {
      bytes.assign(TrimRight(text));
    }
    // Only a non-BLOB memo has a size limit; a BLOB's buffer takes the decoded bytes at any
    // length.
    if (!memo.IsBlob() && bytes.size() > memo.size) {
      *error = "longer than the memo's " + std::to_string(memo.size) + " bytes";
      return false;
    }
    buffer.assign(bytes.begin(), bytes.end());
    // A non-BLOB memo is padded with its fill byte back to full size: 5 bytes into a 100-byte memo
    // leave 95 fill bytes.
    if (!memo.IsBlob()) buffer.resize(memo.size, memo.FillByte());
    return true;
  }

  const mivo::FieldRef ref = file.Field(column.field, column.element);
  if (IsText(ref.type)) {
    std::string value(TrimRight(text));
    if (!column.picture.empty()) {
      const mivo::Picture& picture = *mivo::CachedPicture(column.picture);
      // A string-kind picture leaves the text as given; any other picture is undone by Deformat
      // before the length check.
      if (picture.kind != mivo::PictureKind::String) value = mivo::Deformat(value, picture);
    }
    // STRING uses every byte, while CSTRING and PSTRING give one byte to the NUL or the length: a
    // 20-byte CSTRING holds 19 characters.
    const size_t room = ref.type == FieldType::String ? ref.size : ref.size - 1;
    if (value.size() > room) {
      *error = "longer than the field's " + std::to_string(room) + " characters";
      return false;
    }
    // The PSTRING length byte caps a value at 255 characters even in a larger field.
    if (ref.type == FieldType::PString && value.size() > 255) {
      *error = "longer than 255 characters";
      return false;
    }
    mivo::FieldFromText(ref, value);
    return true;
  }

  // Numbers are trimmed at both ends; an empty text skips the picture and clears the field below.
  std::string_view value = Trim(text);
  std::string number(value);
  if (!column.picture.empty() && !value.empty()) {
    const mivo::Picture& picture = *mivo::CachedPicture(column.picture);
    if (picture.kind == mivo::PictureKind::Date) {
      const int32_t date = mivo::DeformatDate(value, picture);
      // DeformatDate gives 0 for text it cannot read; that and any out-of-calendar date are
      // rejected.
      if (date == 0 || !mivo::IsValidDate(date)) {
        *error = "not a date under the picture " + column.picture;
        return false;
      }
      number = std::to_string(date);
    } else if (picture.kind == mivo::PictureKind::Time) {
      int32_t time = mivo::DeformatTime(value, picture);
      // A shown time whose parts are all zero is midnight (1); deformatting reads it as "no
      // time", which export writes as an empty value instead.
      if (time == 0 && ShowsMidnight(value)) time = 1;
      if (time <= 0 || !mivo::IsValidTime(time)) {
        *error = "not a time under the picture " + column.picture;
        return false;
      }
      number = std::to_string(time);
    } else {
      number = mivo::Deformat(value, picture);
    }
  }
  // Empty text, or a picture that deformats to nothing, clears the field instead of storing a
  // number.
  if (number.empty()) {
    mivo::ClearField(ref);
    return true;
  }
  mivo::DecimalNumber parsed;
  if (!mivo::ParseDecimal(number, &parsed)) {
    *error = "not a number";
    return false;
  }
  int64_t low = 0;
  uint64_t high = 0;
  if (IntegerRange(ref.type, &low, &high) || ref.type == FieldType::Date ||
      ref.type == FieldType::Time) {
    // DATE and TIME have no entry in IntegerRange and are checked against the int32 range of their
    // stored number.
    if (ref.type == FieldType::Date || ref.type == FieldType::Time) {
      low = INT32_MIN;
      high = INT32_MAX;
    }
    mivo::DecimalNumber whole = parsed;
    mivo::TruncateDecimal(&whole);
    // The truncated and parsed texts are compared, so "12.5" fails as not whole.
    if (mivo::DecimalToText(whole) != mivo::DecimalToText(parsed)) {
      *error = "not a whole number";
      return false;
    }
    // A negative zero counts as non-negative, so "-0" goes through strtoull and passes.
    const bool negative = parsed.negative && !parsed.IsZero();
    const std::string digits = mivo::DecimalToText(whole);
    // errno is reset so ERANGE signals only this conversion's overflow. For a BYTE, "256" fails as
    // above 255, and "-1" fails as below 0.
    errno = 0;
    char* end = nullptr;
    if (negative) {
      const long long v = std::strtoll(digits.c_str(), &end, 10);
      if (errno == ERANGE || v < low) {
        *error = "out of the field's range";
        return false;
      }
    } else {
      const unsigned long long v = std::strtoull(digits.c_str(), &end, 10);
      if (errno == ERANGE || v > high) {
        *error = "out of the field's range";
        return false;
      }
    }
  } else if (ref.type == FieldType::Decimal || ref.type == FieldType::PDecimal) {
    mivo::DecimalNumber rounded = parsed;
    mivo::RoundDecimal(&rounded, ref.places);
    // Rounding to the field's places must leave the text unchanged, so 1.234 fails in a field with
    // 2 places.
    if (mivo::DecimalToText(rounded) != mivo::DecimalToText(parsed)) {
      *error = "has more than " + std::to_string(ref.places) + " decimal places";
      return false;
    }
    // DECIMAL(7,2) leaves 5 integer digits, so 123456.1 is rejected.
    if (parsed.IntegerDigits() > ref.digits - ref.places) {
      *error = "too large for " + std::to_string(ref.digits) + " digits with " +
               std::to_string(ref.places) + " decimal places";
      return false;
    }
  } else if (ref.type == FieldType::SReal || ref.type == FieldType::Real) {
    const double d = mivo::DecimalToDouble(parsed);
    // SREAL is checked against float's largest value, REAL against double's; infinities and NaN
    // fail too.
    const double limit = ref.type == FieldType::SReal ? std::numeric_limits<float>::max()
                                                      : std::numeric_limits<double>::max();
    if (!std::isfinite(d) || std::fabs(d) > limit) {
      *error = "out of the field's range";
      return false;
    }
  }
  // The checked number text itself is stored, not the rounded or truncated copy.
  mivo::FieldFromText(ref, number);
  return true;
}

}  // namespace wmk
