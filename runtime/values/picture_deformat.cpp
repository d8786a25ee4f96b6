// DEFORMAT: display texts back to values under a compiled picture. Writes into the
// caller's buffer; nothing here allocates.
#include <cstring>

#include "runtime/values/calendar.h"
#include "runtime/values/environment_file.h"
#include "runtime/values/format.h"
#include "runtime/values/intl_settings.h"

namespace mivo {
namespace {

namespace pc = position_code;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Any byte from 0xC0 upward also counts as a letter.
bool IsLetter(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || u >= 0xC0;
}
// Case comes from the environment's upper-case table, so matching follows its letters rather than
// ASCII alone.
char Upper(char c) { return static_cast<char>(CurrentEnvironment().upper[static_cast<unsigned char>(c)]); }
bool SameLetter(char a, char b) { return Upper(a) == Upper(b); }

// Counts the positions from i on that share position i's code.
int RunLength(const Picture& p, int i) {
  int n = 1;
  while (i + n < p.count && p.positions[i + n].code == p.positions[i].code) ++n;
  return n;
}

size_t WriteInt(int64_t value, char* out) {
  DecimalNumber n = DecimalFromInt(value);
  return DecimalToChars(n, 0, out);
}

// Walks the picture positions while moving a text index. The digits at a field's positions build
// that field's value in parts. Markers come from the system settings only for pictures flagged
// kSystemMarkers.
size_t DeformatCalendar(std::string_view text, const Picture& p, char* out) {
  const Environment& env = CurrentEnvironment();
  const IntlSettings* intl = (p.flags & picture_flag::kSystemMarkers) ? &CurrentIntlSettings() : nullptr;
  const char* amText = intl ? intl->am.c_str() : "AM";
  const char* pmText = intl ? intl->pm.c_str() : "PM";
  int64_t parts[6] = {};  // month, day, year, hour, minute, second
  bool has[6] = {};
  bool havePosition[6] = {};
  bool twelveAm = false;
  size_t ti = 0;
  // Reading past the text gives blanks, so a short text ends its fields as empty.
  auto at = [&](size_t k) { return k < text.size() ? text[k] : ' '; };
  for (int i = 0; i < p.count; ++i) {
    const PicturePosition& pos = p.positions[i];
    char c = at(ti);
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
        // Leading blanks are skipped and a month abbreviation from the environment is matched
        // case-insensitively. The rest of the word's letters are then skipped, so "September"
        // matches through its abbreviation. Weekday names are skipped without giving a value.
        size_t runEnd = ti + static_cast<size_t>(RunLength(p, i));
        while (ti < text.size() && text[ti] == ' ') ++ti;
        if (pos.code == pc::kMonthName) {
          havePosition[0] = true;
          for (int m = 0; m < 12; ++m) {
            const std::string& abbreviation = env.monthAbbreviations[m];
            size_t k = 0;
            while (k < abbreviation.size() && SameLetter(at(ti + k), abbreviation[k])) ++k;
            if (k == abbreviation.size() && k > 0) {
              parts[0] = m + 1;
              has[0] = true;
              ti += k;
              break;
            }
          }
        }
        while (ti < text.size() && IsLetter(text[ti])) ++ti;
        while (ti < text.size() && ti < runEnd && text[ti] == ' ') ++ti;  // the name's padding
        while (i + 1 < p.count && p.positions[i + 1].code == pos.code) ++i;
        continue;
      }
      // Only the first marker letter is compared, and the hour must already be read. 12 with the
      // AM letter becomes 0 and is noted as midnight; the PM letter adds 12 to any other hour, so
      // 3 becomes 15. The next position, the marker's second letter, is consumed as well.
      case pc::kAmPm: {
        if (c != ' ' && amText[0] != 0 && SameLetter(c, amText[0])) {
          if (parts[3] == 12) {
            parts[3] = 0;
            twelveAm = true;
          }
        } else if (c != ' ' && pmText[0] != 0 && SameLetter(c, pmText[0])) {
          if (parts[3] != 12) parts[3] += 12;
        }
        if (IsLetter(c)) {
          ++ti;
          if (IsLetter(at(ti))) ++ti;
        }
        if (i + 1 < p.count) ++i;
        continue;
      }
      default:
        // A literal or separator: a digit standing here belongs to the next field.
        if (ti < text.size() && !(IsDigit(c) && !IsDigit(pos.ch))) ++ti;
        continue;
    }
    havePosition[field] = true;
    if (IsDigit(c)) {
      if (parts[field] < 100000) parts[field] = parts[field] * 10 + (c - '0');
      has[field] = true;
      ++ti;
    } else if (!has[field] && ti < text.size()) {
      ++ti;  // a blank or stray character before the field's first digit
    }
    // Otherwise the field ended early: the rest of the text is shifted left by one.
  }
  // Times are hundredths of a second since midnight plus one. For example, 10:30:15 gives 3781501,
  // and 12:00 AM gives 1 because twelveAm keeps it off 0. An all-zero time otherwise gives 0, and
  // an out-of-range one -1.
  if (p.kind == PictureKind::Time) {
    if (parts[3] >= 24 || parts[4] >= 60 || parts[5] >= 60) return WriteInt(-1, out);
    if (parts[3] == 0 && parts[4] == 0 && parts[5] == 0 && !twelveAm) return WriteInt(0, out);
    return WriteInt(parts[3] * 360000 + parts[4] * 6000 + parts[5] * 100 + 1, out);
  }
  int64_t month = parts[0], day = parts[1], year = parts[2];
  // Formats 13–16 and pictures without a day position give day 1, so "@D13" with "03/24" is March
  // 1. A missing year position takes the current year.
  bool monthYearOnly = (p.formatNumber >= 13 && p.formatNumber <= 16) || !havePosition[1];
  if (monthYearOnly && month != 0 && (year != 0 || has[2]) && day == 0) day = 1;
  if (!havePosition[2] && (month != 0 || day != 0)) year = CurrentYear();
  if (month == 0 && day == 0 && year == 0) return WriteInt(0, out);
  if (year > 99999) return WriteInt(0, out);
  // StandardDate receives the picture's century window for two-digit years.
  return WriteInt(StandardDate(static_cast<int32_t>(year), static_cast<int32_t>(month),
                               static_cast<int32_t>(day), p.centuryWindow),
                  out);
}

// Digits are collected wherever they stand. The picture's decimal character switches to fraction
// digits once, '-' or '(' anywhere makes the value negative and a later '+' cancels it. Grouping,
// currency and blanks are skipped.
size_t DeformatNumeric(std::string_view text, const Picture& p, char* out) {
  char decimal = 0;
  if (!(p.flags & picture_flag::kImpliedDecimal)) {
    for (int i = 0; i < p.count; ++i) {
      if (p.positions[i].code == pc::kDecimalPoint) decimal = p.positions[i].ch;
    }
  }
  DecimalNumber n;
  bool negative = false;
  bool afterPoint = false;
  bool anyDigit = false;
  for (char c : text) {
    if (IsDigit(c)) {
      AppendDigit(&n, c, afterPoint);
      anyDigit = true;
    } else if (c == decimal && !afterPoint && (c != ' ' || anyDigit)) {
      afterPoint = true;
    } else if (c == '-' || c == '(') {
      negative = true;
    } else if (c == '+') {
      negative = false;
    }
  }
  // With an implied point the last `places` digits are the fraction: "@N6V2" reads "12345" as
  // 123.45.
  if (p.flags & picture_flag::kImpliedDecimal) n.exponent -= p.places;
  n.negative = negative;
  FinishDecimal(&n);
  return DecimalToChars(n, 0, out);
}

// Digits before 'e' or 'E' form the mantissa, and those after it a capped exponent added to its
// scale. A '-' negates the mantissa before the 'e' and the exponent after it.
size_t DeformatScientific(std::string_view text, const Picture& p, char* out) {
  char decimal = p.count > 0 ? p.positions[0].ch : '.';
  DecimalNumber n;
  bool negative = false;
  bool afterPoint = false;
  bool inExponent = false;
  bool exponentNegative = false;
  int64_t exponent = 0;
  for (char c : text) {
    if (IsDigit(c)) {
      if (inExponent) {
        if (exponent < 100000) exponent = exponent * 10 + (c - '0');
      } else {
        AppendDigit(&n, c, afterPoint);
      }
    } else if (c == decimal && !inExponent) {
      afterPoint = true;
    } else if (c == 'e' || c == 'E') {
      inExponent = true;
    } else if (c == '-') {
      (inExponent ? exponentNegative : negative) = true;
    }
  }
  n.exponent += static_cast<int32_t>(exponentNegative ? -exponent : exponent);
  n.negative = negative;
  FinishDecimal(&n);
  return DecimalToChars(n, 0, out);
}

// Reads only digit positions, at the same index in the text. A blank there counts as 0, so
// "###-##" over "12 -34" gives 12034. A '-' or '(' in a digit position makes the value negative.
size_t DeformatPattern(std::string_view text, const Picture& p, char* out) {
  DecimalNumber n;
  bool negative = false;
  for (int i = 0; i < p.count; ++i) {
    const PicturePosition& pos = p.positions[i];
    if (pos.code != pc::kDigit && pos.code != pc::kDigitBlankLead) continue;
    char c = static_cast<size_t>(i) < text.size() ? text[static_cast<size_t>(i)] : ' ';
    if (IsDigit(c)) AppendDigit(&n, c, false);
    else if (c == ' ') AppendDigit(&n, '0', false);
    else if (c == '-' || c == '(') negative = true;
    else if (c == '+') negative = false;
  }
  n.negative = negative;
  FinishDecimal(&n);
  return DecimalToChars(n, 0, out);
}

// Copies the characters at the non-literal positions, drops trailing blanks and returns the kept
// length.
size_t DeformatKeyIn(std::string_view text, const Picture& p, char* out) {
  size_t n = 0;
  size_t lastNonBlank = 0;
  for (int i = 0; i < p.count; ++i) {
    if (p.positions[i].code == pc::kLiteral) continue;
    char c = static_cast<size_t>(i) < text.size() ? text[static_cast<size_t>(i)] : ' ';
    out[n++] = c;
    if (c != ' ') lastNonBlank = n;
  }
  return lastNonBlank;
}

// String pictures keep the characters of a number: digits, the first ".", the first "e",
// a "-" at the start or right after the "e" and a "+" right after the "e".
size_t DeformatString(std::string_view text, char* out) {
  size_t n = 0;
  bool point = false;
  bool exponent = false;
  for (char c : text) {
    if (n >= kMaxDeformatted) break;
    bool afterE = n > 0 && (out[n - 1] == 'e' || out[n - 1] == 'E');
    bool keep = IsDigit(c) || (c == '.' && !point) || ((c == 'e' || c == 'E') && !exponent) ||
                (c == '-' && (n == 0 || afterE)) || (c == '+' && afterE);
    if (!keep) continue;
    if (c == '.') point = true;
    if (c == 'e' || c == 'E') exponent = true;
    out[n++] = c;
  }
  return n;
}

}  // namespace

// A kind value outside the listed enumerators falls through and yields an empty result.
size_t DeformatTo(std::string_view text, const Picture& p, char* out) {
  switch (p.kind) {
    case PictureKind::Date:
    case PictureKind::Time: return DeformatCalendar(text, p, out);
    case PictureKind::Numeric: return DeformatNumeric(text, p, out);
    case PictureKind::Scientific: return DeformatScientific(text, p, out);
    case PictureKind::Pattern: return DeformatPattern(text, p, out);
    case PictureKind::KeyIn: return DeformatKeyIn(text, p, out);
    case PictureKind::String: return DeformatString(text, out);
  }
  return 0;
}

std::string Deformat(std::string_view text, const Picture& picture) {
  char out[kMaxDeformatted];
  return std::string(out, DeformatTo(text, picture, out));
}

std::string Deformat(std::string_view text, std::string_view pictureText) {
  // The shared pointer keeps the picture alive for the call even if the cache is cleared
  // meanwhile.
  return Deformat(text, *CachedPicture(pictureText));
}

// Dates and times both come out of DeformatCalendar as integers. A value outside int32 becomes 0,
// and the -1 of an invalid time is kept.
int32_t DeformatDate(std::string_view text, const Picture& picture) {
  char out[kMaxDeformatted];
  DecimalNumber n;
  ParseDecimalPrefix(std::string_view(out, DeformatTo(text, picture, out)), &n);
  int64_t v = DecimalToInt(n);
  return v < INT32_MIN || v > INT32_MAX ? 0 : static_cast<int32_t>(v);
}

int32_t DeformatTime(std::string_view text, const Picture& picture) {
  return DeformatDate(text, picture);
}

}  // namespace mivo
