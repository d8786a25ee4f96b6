// Pictures: format texts such as "@D2", "@T4", "@N12.2" or "@S40", compiled once into a
// fixed record of output positions and used by every control, list column and report.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace mivo {

enum class PictureKind : uint8_t {
  String = 0,
  Date = 1,
  Time = 2,
  Numeric = 3,
  Scientific = 4,
  Pattern = 5,
  KeyIn = 6,
};

// What one output position shows. Codes up to 21 are the classic position codes; the
// higher ones are this runtime's own, for numeric, weekday and key-in positions.
namespace position_code {
constexpr uint8_t kLiteral = 0;
constexpr uint8_t kDigit = 3;            // always shown (fill "0")
constexpr uint8_t kDigitBlankLead = 4;   // a leading zero shows as the position's fill
constexpr uint8_t kMonth = 7;
constexpr uint8_t kDay = 8;
constexpr uint8_t kYear = 9;
constexpr uint8_t kMonthName = 10;
constexpr uint8_t kHour = 11;
constexpr uint8_t kMinute = 12;
constexpr uint8_t kSecond = 13;
constexpr uint8_t kSeparator = 19;
constexpr uint8_t kAmPm = 20;            // takes this position and the next
constexpr uint8_t kSign = 21;            // "+" or "-"
constexpr uint8_t kGrouping = 22;        // thousands separator (the fill among leading zeros)
constexpr uint8_t kDecimalPoint = 23;
constexpr uint8_t kLeadingSign = 24;     // "-" or "(" when negative, else blank
constexpr uint8_t kTrailingSign = 25;    // "-" or ")" when negative, else blank
constexpr uint8_t kWeekdayName = 26;
constexpr uint8_t kKeyLetter = 30;       // "@": a letter
constexpr uint8_t kKeyUpper = 31;        // "^": a letter, shown upper-case
constexpr uint8_t kKeyLower = 32;        // "_": a letter, shown lower-case
constexpr uint8_t kKeyAny = 33;          // "?": any character
constexpr uint8_t kKeyAlnum = 34;        // "|": a letter or a digit
}  // namespace position_code

// Flag bits, by kind.
namespace picture_flag {
constexpr uint8_t kCompactNames = 0x01;   // date: system dates drop name and digit padding
constexpr uint8_t kTwelveHour = 0x01;     // time: 12-hour clock with a marker
constexpr uint8_t kSystemMarkers = 0x02;  // time: markers from the system settings
constexpr uint8_t kImpliedDecimal = 0x01; // numeric: "V", no decimal character shown
constexpr uint8_t kPictureSign = 0x02;    // numeric: the picture has its own sign positions
}  // namespace picture_flag

struct PicturePosition {
  char ch = 0;
  uint8_t code = 0;
};

// A compiled picture. An invalid picture is all zero: a string picture of width 0, which
// formats every value to an empty text.
struct Picture {
  static constexpr int kMaxPositions = 254;

  PictureKind kind = PictureKind::String;
  uint8_t flags = 0;
  bool blankWhenZero = false;
  uint8_t width = 0;
  int8_t centuryWindow = 0;
  uint8_t formatNumber = 0;
  uint8_t places = 0;         // numeric and scientific: digits after the decimal point
  uint8_t count = 0;          // positions in use
  PicturePosition positions[kMaxPositions] = {};
  std::string text;           // the picture text it was compiled from

  bool IsEmpty() const { return width == 0; }
};

// Compiles a picture text; an invalid text gives an empty picture, an empty text a string
// picture of width 255.
Picture CompilePicture(std::string_view text);

// The compiled form of `text`, from a cache shared by all threads. The pointer stays valid
// for as long as the caller holds it.
std::shared_ptr<const Picture> CachedPicture(std::string_view text);
// Forgets every cached picture (after the international settings changed).
void ClearPictureCache();

}  // namespace mivo
