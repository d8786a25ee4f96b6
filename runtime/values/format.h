// FORMAT and DEFORMAT: values to display texts under a picture and back.
//
// The *To forms write into the caller's buffer and allocate nothing; the others return a
// string. Values are numbers (exact decimals, machine numbers) or texts; date and time
// pictures take standard dates and times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/values/decimal.h"
#include "runtime/values/field.h"
#include "runtime/values/picture.h"

namespace mivo {

// Room a FORMAT result needs at most.
constexpr size_t kMaxFormatted = 255;
// Room a DEFORMAT result needs at most (longer number texts are cut).
constexpr size_t kMaxDeformatted = kMaxDecimalText;

// A value as text: a number text for numeric, date and time pictures ("1234.5", "80000"),
// any text for string and key-in pictures.
size_t FormatTo(const Picture& picture, std::string_view value, char* out);
std::string Format(std::string_view value, const Picture& picture);
std::string Format(std::string_view value, std::string_view pictureText);

// Numbers: exact decimals, integers and machine reals.
size_t FormatNumberTo(const Picture& picture, const DecimalNumber& value, char* out);
std::string FormatNumber(const DecimalNumber& value, const Picture& picture);
std::string FormatInteger(int64_t value, const Picture& picture);
std::string FormatReal(double value, const Picture& picture);

// Any field: numbers exactly (DECIMAL digit by digit), texts as they stand.
size_t FormatFieldTo(const Picture& picture, const FieldRef& field, char* out);
std::string FormatField(const FieldRef& field, const Picture& picture);

// The value a text denotes under the picture, as a decimal text: a standard date or time
// for date and time pictures, a number for numeric, scientific and pattern pictures and
// the number characters of the text for string pictures; key-in pictures give the
// characters standing in their input positions.
size_t DeformatTo(std::string_view text, const Picture& picture, char* out);
std::string Deformat(std::string_view text, const Picture& picture);
std::string Deformat(std::string_view text, std::string_view pictureText);
// The same, read back as a number (0 when the result is no number).
int32_t DeformatDate(std::string_view text, const Picture& picture);
int32_t DeformatTime(std::string_view text, const Picture& picture);

}  // namespace mivo
