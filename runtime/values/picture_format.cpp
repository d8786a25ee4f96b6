// FORMAT: values to display texts under a compiled picture. Writes into the caller's
// buffer; nothing here allocates.
#include <cstring>
#include <limits>

#include "runtime/values/calendar.h"
#include "runtime/values/environment_file.h"
#include "runtime/values/field_value.h"
#include "runtime/values/format.h"
#include "runtime/values/intl_settings.h"

namespace mivo {
namespace {

namespace pc = position_code;

// Holds 10^0 through 10^7, indexed by exponent. FormatCalendar caps a run at 7 digits and treats
// any shift above 7 as zero, so no index past 7 is read.
constexpr int64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// Writes `width` copies of `c` and returns `width` as the output length. Every formatter uses it
// for blank results (out of range, blank when zero) and for '#' overflow results.
size_t Fill(char* out, size_t width, char c) {
  std::memset(out, c, width);
  return width;
}

bool IsDigitCode(uint8_t code) { return code == pc::kDigit || code == pc::kDigitBlankLead; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  // Any byte from 0xC0 upward counts as a letter, alongside the ASCII letters.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || u >= 0xC0;
}
// The byte is cast to unsigned before indexing, so high bytes index 128..255 rather than going
// negative.
char ToUpper(char c) { return static_cast<char>(CurrentEnvironment().upper[static_cast<unsigned char>(c)]); }
char ToLower(char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  unsigned char u = static_cast<unsigned char>(c);
  // Bytes 0xC0..0xDE other than 0xD7 move up by 0x20 (0xC9 becomes 0xE9). Every other non-ASCII
  // byte is returned unchanged.
  if (u >= 0xC0 && u <= 0xDE && u != 0xD7) return static_cast<char>(u + 0x20);
  return c;
}

// Length of the run of equal codes that starts at position `i`.
int RunLength(const Picture& p, int i) {
  // For codes M M D D, position 0 gives 2 and position 2 gives 2.
  int n = 1;
  while (i + n < p.count && p.positions[i + n].code == p.positions[i].code) ++n;
  return n;
}

// Date and time pictures share one walker: `parts` holds month, day, year, hour, minute,
// second; `weekday` and `pm` feed the name and marker positions.
size_t FormatCalendar(const Picture& p, const int64_t parts[6], int weekday, bool pm, char* out) {
  const Environment& env = CurrentEnvironment();
  // The marker texts come from the international settings only when the picture asks for system
  // markers. Otherwise the literal "AM" and "PM" are used.
  const IntlSettings* intl = (p.flags & picture_flag::kSystemMarkers) ? &CurrentIntlSettings() : nullptr;
  // Compact mode applies only to date pictures. It drops name padding from its place and appends
  // the same number of blanks at the end.
  bool compact = p.kind == PictureKind::Date && (p.flags & picture_flag::kCompactNames);
  size_t w = 0;
  size_t dropped = 0;
  int runLength = 0;
  int runIndex = 0;
  for (int i = 0; i < p.count; ++i) {
    const PicturePosition& pos = p.positions[i];
    // A new run starts at the first position, on a change of code, or once the current run is used
    // up. The AM/PM case sets runLength to 0 so the next position always starts fresh.
    if (runIndex >= runLength || i == 0 || pos.code != p.positions[i - 1].code) {
      runLength = RunLength(p, i);
      runIndex = 0;
    }
    char ch = pos.ch;
    bool padding = false;
    int field = -1;
    switch (pos.code) {
      case pc::kMonth: field = 0; break;
      case pc::kDay: field = 1; break;
      case pc::kYear: field = 2; break;
      case pc::kHour: field = 3; break;
      case pc::kMinute: field = 4; break;
      case pc::kSecond: field = 5; break;
      case pc::kMonthName:
      case pc::kWeekdayName: {
        bool month = pos.code == pc::kMonthName;
        // Month names are indexed by month minus one, and weekday names by the weekday as given. A
        // negative index is clamped to 0 on the next lines.
        int index = month ? static_cast<int>(parts[0]) - 1 : weekday;
        // A run of up to three positions takes the abbreviation list. A longer run takes the full
        // names.
        const std::string* names = month ? (runLength <= 3 ? env.monthAbbreviations : env.monthNames)
                                         : (runLength <= 3 ? env.dayAbbreviations : env.dayNames);
        const std::string& name = names[index < 0 ? 0 : index];
        // The name is laid out one character per position. Positions past its end keep the
        // picture's own character and count as padding.
        if (static_cast<size_t>(runIndex) < name.size()) {
          ch = name[static_cast<size_t>(runIndex)];
        } else {
          padding = true;
        }
        break;
      }
      case pc::kAmPm: {
        // The marker fills two positions: its first character, then its second. A missing
        // character becomes a blank. The second position is consumed by ++i whatever its code.
        const char* text = pm ? (intl ? intl->pm.c_str() : "PM") : (intl ? intl->am.c_str() : "AM");
        out[w++] = text[0] ? text[0] : ' ';
        if (i + 1 < p.count) {
          out[w++] = text[0] && text[1] ? text[1] : ' ';
          ++i;
        }
        runLength = 0;
        continue;
      }
      default: break;
    }
    if (field >= 0) {
      // The field is reduced modulo 10^length, so a year of 2024 in a two-position run prints as
      // 24.
      int length = runLength > 7 ? 7 : runLength;
      // `shift` is the power of ten this position shows. For a run of 4 with 2024, runIndex 0 has
      // shift 3, and 2024/1000 = 2 gives '2'.
      int shift = runLength - 1 - runIndex;
      int64_t value = parts[field] % kPowersOfTen[length];
      // For a day of 5 in a two-position run, runIndex 0 has shift 1 and higher is 0, so the
      // picture's own character stays as a leading fill. Runs longer than 8 positions also get 0
      // here.
      int64_t higher = shift > 7 ? 0 : value / kPowersOfTen[shift];
      // The last position of a run always prints a digit, so a zero field still shows "0". Leading
      // zero positions count as padding only when the picture character there is a blank.
      if (higher == 0 && runIndex < runLength - 1) {
        padding = ch == ' ';
      } else {
        ch = static_cast<char>('0' + higher % 10);
      }
    }
    ++runIndex;
    // Padding skipped in compact mode is only counted here. It is written back as trailing blanks
    // after the loop.
    if (compact && padding) {
      ++dropped;
      continue;
    }
    out[w++] = ch;
  }
  // Appending the dropped count as blanks makes the returned length equal to the number of
  // positions walked.
  std::memset(out + w, ' ', dropped);
  return w + dropped;
}

size_t FormatDate(const Picture& p, int64_t date, char* out) {
  // Dates outside the calendar's range give a blank field of the picture's width.
  if (date < kFirstDate || date > kLastDate) return Fill(out, p.width, ' ');
  BrokenDate d = SplitDate(static_cast<int32_t>(date));
  int64_t parts[6] = {d.month, d.day, d.year, 0, 0, 0};
  return FormatCalendar(p, parts, WeekDay(static_cast<int32_t>(date)), false, out);
}

size_t FormatTime(const Picture& p, int64_t time, char* out) {
  // Zero, negative or too-large times give a blank field.
  if (time < 1 || time > kLastTime) return Fill(out, p.width, ' ');
  BrokenTime t = SplitTime(static_cast<int32_t>(time));
  int64_t hour = t.hours;
  // In twelve-hour mode 0 and 12 become 12, and 13 becomes 1. PM is still decided from the 24-hour
  // value.
  if (p.flags & picture_flag::kTwelveHour) hour = hour % 12 == 0 ? 12 : hour % 12;
  int64_t parts[6] = {0, 0, 0, hour, t.minutes, t.seconds};
  return FormatCalendar(p, parts, 0, t.hours >= 12, out);
}

size_t FormatNumeric(const Picture& p, DecimalNumber v, char* out) {
  // Rounding happens before the zero test and digit count, so 0.004 with 2 places counts as zero
  // and can blank the field.
  RoundDecimal(&v, p.places);
  if (v.IsZero() && p.blankWhenZero) return Fill(out, p.width, ' ');
  int digitPositions = 0;
  for (int i = 0; i < p.count; ++i) digitPositions += IsDigitCode(p.positions[i].code);
  int integerPositions = digitPositions - p.places;
  // When the value has more integer digits than the picture has integer positions, the whole field
  // becomes '#'.
  if (v.IntegerDigits() > integerPositions) return Fill(out, p.width, '#');
  bool negative = v.negative;
  // `power` is the exponent of the leftmost integer position. Each digit position decrements it,
  // so the decimal places read negative powers.
  int power = integerPositions - 1;
  bool started = false;
  char fill = ' ';
  int firstShown = -1;
  int firstDigit = -1;
  for (int i = 0; i < p.count; ++i) {
    const PicturePosition& pos = p.positions[i];
    char ch = pos.ch;
    switch (pos.code) {
      case pc::kDigit:
      case pc::kDigitBlankLead: {
        if (firstDigit < 0) firstDigit = i;
        int d = v.DigitAt(power);
        if (power < 0) {
          ch = static_cast<char>('0' + d);
        } else {
          // `fill` ends up as the character of the last integer digit position reached. Grouping
          // marks before the first shown digit use it, and so does sign placement.
          fill = pos.ch;
          // Leading zeros show the position's own character, but the units position (power 0)
          // always prints a digit. With five integer positions and 42, the first three keep their
          // characters and '4' at position 3 becomes firstShown.
          if (!started && d == 0 && power > 0) {
            ch = pos.ch;
          } else {
            ch = static_cast<char>('0' + d);
            if (!started) firstShown = i;
            started = true;
          }
        }
        --power;
        break;
      }
      // A grouping mark before any digit is shown takes the fill character, so a leading separator
      // turns into blank or zero.
      case pc::kGrouping: ch = started ? pos.ch : fill; break;
      case pc::kLeadingSign:
      case pc::kTrailingSign: ch = negative ? pos.ch : ' '; break;
      default: break;
    }
    out[i] = ch;
  }
  // The picture has no sign position, so the minus takes a leading position instead.
  if (negative && !(p.flags & picture_flag::kPictureSign)) {
    // No sign in the picture: the minus takes a free leading position.
    int at = -1;
    // With zero fill, the minus replaces the first digit position, but only if that position holds
    // a leading zero.
    if (fill == '0') {
      if (firstDigit >= 0 && firstDigit < firstShown) at = firstDigit;
    } else if (firstShown > 0) {
      uint8_t code = p.positions[firstShown - 1].code;
      if (IsDigitCode(code) || code == pc::kGrouping) at = firstShown - 1;
    }
    // A negative value with nowhere to put its minus is shown as '#'.
    if (at < 0) return Fill(out, p.width, '#');
    out[at] = '-';
  }
  return p.width;
}

size_t FormatScientific(const Picture& p, DecimalNumber v, char* out) {
  if (v.IsZero() && p.blankWhenZero) return Fill(out, p.width, ' ');
  int64_t exponent = 0;
  if (!v.IsZero()) {
    // The exponent is moved into `exponent` so the mantissa keeps one integer digit. The check
    // below catches rounding that carries it to two digits.
    exponent = v.exponent + v.count - 1;
    v.exponent -= static_cast<int32_t>(exponent);
    RoundDecimal(&v, p.places);
    if (v.IntegerDigits() > 1) {  // 9.99 rounded up to 10
      v.exponent -= 1;
      ++exponent;
    }
  }
  char text[Picture::kMaxPositions + 16];
  size_t n = 0;
  if (v.negative) text[n++] = '-';
  text[n++] = static_cast<char>('0' + v.DigitAt(0));
  if (p.places > 0) {
    // The decimal separator is the character of the picture's first position.
    text[n++] = p.positions[0].ch;
    for (int k = 1; k <= p.places; ++k) text[n++] = static_cast<char>('0' + v.DigitAt(-k));
  }
  text[n++] = 'e';
  text[n++] = exponent < 0 ? '-' : '+';
  int64_t magnitude = exponent < 0 ? -exponent : exponent;
  char digits[24];
  int d = 0;
  // The exponent gets at least three digits, zero-padded, so 5 becomes "005" and 1234 stays
  // "1234".
  do {
    digits[d++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0 || d < 3);
  while (d > 0) text[n++] = digits[--d];
  // If the text is longer than the width, the field becomes all '#'. Otherwise it is right-aligned
  // behind leading blanks.
  if (n > p.width) return Fill(out, p.width, '#');
  size_t lead = p.width - n;
  std::memset(out, ' ', lead);
  std::memcpy(out + lead, text, n);
  return p.width;
}

size_t FormatPattern(const Picture& p, DecimalNumber v, char* out) {
  // Pattern pictures show whole numbers only, so the value is rounded to 0 places first.
  RoundDecimal(&v, 0);
  if (v.IsZero() && p.blankWhenZero) return Fill(out, p.width, ' ');
  int digitPositions = 0;
  for (int i = 0; i < p.count; ++i) digitPositions += IsDigitCode(p.positions[i].code);
  if (v.IntegerDigits() > digitPositions) return Fill(out, p.width, '#');
  int power = digitPositions - 1;
  bool started = false;
  for (int i = 0; i < p.count; ++i) {
    const PicturePosition& pos = p.positions[i];
    char ch = pos.ch;
    if (IsDigitCode(pos.code)) {
      int d = v.DigitAt(power--);
      if (d != 0) started = true;
      // Blank-lead positions keep their character until a nonzero digit appears; other digit
      // positions always print. An all-blank-lead picture therefore shows only its characters for
      // zero.
      ch = pos.code == pc::kDigitBlankLead && !started ? pos.ch : static_cast<char>('0' + d);
    }
    out[i] = ch;
  }
  return p.width;
}

bool FitsKeyPosition(uint8_t code, char c) {
  switch (code) {
    case pc::kDigit: case pc::kDigitBlankLead: return IsDigit(c);
    case pc::kKeyLetter: case pc::kKeyUpper: case pc::kKeyLower: return IsLetter(c);
    case pc::kKeyAlnum: return IsLetter(c) || IsDigit(c);
    // Positions with no key rule accept any character.
    default: return true;
  }
}

size_t FormatKeyIn(const Picture& p, std::string_view value, char* out) {
  // Blank when zero also covers an empty value or one made only of blanks and zeros.
  if (p.blankWhenZero && value.find_first_not_of(" 0") == std::string_view::npos) {
    return Fill(out, p.width, ' ');
  }
  size_t vi = 0;
  bool started = false;
  for (int i = 0; i < p.count; ++i) {
    const PicturePosition& pos = p.positions[i];
    if (pos.code == pc::kLiteral) {
      out[i] = pos.ch;
      // A literal is always written from the picture. A matching value character is consumed so it
      // is not used twice.
      if (vi < value.size() && value[vi] == pos.ch) ++vi;
      continue;
    }
    while (vi < value.size() && !FitsKeyPosition(pos.code, value[vi])) ++vi;
    char c = vi < value.size() ? value[vi++] : ' ';
    if (pos.code == pc::kKeyUpper) c = ToUpper(c);
    if (pos.code == pc::kKeyLower) c = ToLower(c);
    // A '0' in a blank-lead position turns into a blank until a nonzero digit has been written
    // anywhere earlier in the field.
    if (pos.code == pc::kDigitBlankLead && !started && c == '0') c = ' ';
    if (IsDigit(c) && c != '0') started = true;
    out[i] = c;
  }
  return p.width;
}

int64_t WholeNumber(const DecimalNumber& v) {
  int64_t n = DecimalToInt(v);
  // Values outside the int32 range become 0, which FormatTime shows as a blank field.
  if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max()) return 0;
  return n;
}

size_t CutText(const Picture& p, std::string_view text, char* out) {
  // The text is cut to the picture width and never padded, so shorter text gives a shorter result.
  size_t n = text.size() < p.width ? text.size() : p.width;
  if (n > 0) std::memcpy(out, text.data(), n);
  return n;
}

}  // namespace

size_t FormatNumberTo(const Picture& p, const DecimalNumber& value, char* out) {
  // An empty picture produces zero characters for every kind.
  if (p.IsEmpty()) return 0;
  switch (p.kind) {
    case PictureKind::Date: return FormatDate(p, WholeNumber(value), out);
    case PictureKind::Time: return FormatTime(p, WholeNumber(value), out);
    case PictureKind::Numeric: return FormatNumeric(p, value, out);
    case PictureKind::Scientific: return FormatScientific(p, value, out);
    case PictureKind::Pattern: return FormatPattern(p, value, out);
    case PictureKind::String:
    case PictureKind::KeyIn: {
      char text[kMaxDecimalText];
      std::string_view s(text, DecimalToChars(value, 0, text));
      return p.kind == PictureKind::String ? CutText(p, s, out) : FormatKeyIn(p, s, out);
    }
  }
  return 0;
}

size_t FormatTo(const Picture& p, std::string_view value, char* out) {
  if (p.IsEmpty()) return 0;
  // Text pictures take the value as given. Every other kind reads the value's leading decimal
  // prefix.
  if (p.kind == PictureKind::String) return CutText(p, value, out);
  if (p.kind == PictureKind::KeyIn) return FormatKeyIn(p, value, out);
  DecimalNumber number;
  ParseDecimalPrefix(value, &number);
  return FormatNumberTo(p, number, out);
}

size_t FormatFieldTo(const Picture& p, const FieldRef& field, char* out) {
  if (p.IsEmpty()) return 0;
  // Non-numeric fields go through their text. Numeric fields under a text picture go through
  // FieldToChars. Otherwise the decimal value is passed on directly, with no text round trip.
  if (!IsNumericType(field.type)) return FormatTo(p, FieldTextView(field), out);
  if (p.kind == PictureKind::String || p.kind == PictureKind::KeyIn) {
    char text[kMaxDecimalText];
    return FormatTo(p, FieldToChars(field, text), out);
  }
  DecimalNumber value;
  FieldToDecimal(field, &value);
  return FormatNumberTo(p, value, out);
}

std::string Format(std::string_view value, const Picture& picture) {
  char out[kMaxFormatted];
  return std::string(out, FormatTo(picture, value, out));
}

std::string Format(std::string_view value, std::string_view pictureText) {
  // The picture text is compiled once through CachedPicture and reused on later calls with the
  // same text.
  return Format(value, *CachedPicture(pictureText));
}

std::string FormatNumber(const DecimalNumber& value, const Picture& picture) {
  char out[kMaxFormatted];
  return std::string(out, FormatNumberTo(picture, value, out));
}

std::string FormatInteger(int64_t value, const Picture& picture) {
  return FormatNumber(DecimalFromInt(value), picture);
}

std::string FormatReal(double value, const Picture& picture) {
  return FormatNumber(DecimalFromDouble(value), picture);
}

std::string FormatField(const FieldRef& field, const Picture& picture) {
  char out[kMaxFormatted];
  return std::string(out, FormatFieldTo(picture, field, out));
}

}  // namespace mivo
