// The picture compiler: picture texts into position records.
#include <cstring>

#include "runtime/core/ascii_text.h"
#include "runtime/values/calendar.h"
#include "runtime/values/intl_settings.h"
#include "runtime/values/picture.h"

namespace mivo {
namespace {

using ascii::Upper;

namespace pc = position_code;

// Accepts ASCII digits only.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads an unsigned number at `*i`; false when no digit stands there. Large numbers stop
// growing at 100000 so that they stay out of every range without overflowing.
bool ReadNumber(std::string_view s, size_t* i, int* value) {
  if (*i >= s.size() || !IsDigit(s[*i])) return false;
  int v = 0;
  while (*i < s.size() && IsDigit(s[*i])) {
    // Digits keep being consumed after the cap. For example, "1234567" leaves 123456 and the index
    // after the last digit.
    if (v < 100000) v = v * 10 + (s[*i] - '0');
    ++*i;
  }
  *value = v;
  return true;
}

// Fails without writing once 254 positions are used.
bool Add(Picture* p, char ch, uint8_t code) {
  if (p->count >= Picture::kMaxPositions) return false;
  p->positions[p->count++] = PicturePosition{ch, code};
  return true;
}

// Date layouts: m month digit, d day digit, y year digit, N month-name letter, "/" and ","
// separators, anything else a literal.
constexpr const char* kDateLayouts[] = {
    nullptr,      "mm/dd/yy",   "mm/dd/yyyy", "NNN dd,yyyy", "NNNNNNNNNNNN dd, yyyy",
    "dd/mm/yy",   "dd/mm/yyyy", "dd NNN yy",  "dd NNN yyyy", "yy/mm/dd",
    "yyyy/mm/dd", "yymmdd",     "yyyymmdd",   "mm/yy",       "mm/yyyy",
    "yy/mm",      "yyyy/mm"};

// Time layouts: h hour, n minute, s second digits, ":" separator, "X" the marker.
constexpr const char* kTimeLayouts[] = {nullptr,    "hh:nn",  "hhnn",   "hh:nnXM",
                                        "hh:nn:ss", "hhnnss", "hh:nn:ssXM"};

// '_' is shown as a blank and '`' as a comma; every other separator shows as itself.
char ShownSeparator(char s) {
  if (s == '_') return ' ';
  if (s == '`') return ',';
  return s;
}

bool IsSeparatorChoice(char c) { return c == '.' || c == '-' || c == '_' || c == '`'; }
bool IsFill(char c) { return c == '0' || c == '_' || c == '*'; }
char ShownFill(char c) { return c == '_' ? ' ' : c; }

// Applies an explicit fill and separator to date or time positions.
void ApplyFillAndSeparator(Picture* p, char fill, char separator) {
  // A zero fill or separator keeps the layout's own characters. A fill replaces the character of
  // every date and time digit or name position, including the first of a run. Literal positions
  // are never touched.
  for (int i = 0; i < p->count; ++i) {
    PicturePosition& pos = p->positions[i];
    switch (pos.code) {
      case pc::kMonth: case pc::kDay: case pc::kYear: case pc::kMonthName:
      case pc::kHour: case pc::kMinute: case pc::kSecond:
        if (fill != 0) pos.ch = ShownFill(fill);
        break;
      case pc::kSeparator:
        if (separator != 0) pos.ch = ShownSeparator(separator);
        break;
      default:
        break;
    }
  }
}

// Grammar: [fill] format 1–18 [< or > window] [separator], with nothing after it.
bool CompileDate(std::string_view s, Picture* p) {
  size_t i = 0;
  char fill = 0;
  if (i < s.size() && IsFill(s[i])) fill = s[i++];
  int n = 0;
  if (!ReadNumber(s, &i, &n) || n < 1 || n > 18) return false;
  int window = kDefaultCenturyWindow;
  if (i < s.size() && (s[i] == '<' || s[i] == '>')) {
    bool before = s[i++] == '<';
    int m = 0;
    ReadNumber(s, &i, &m);
    if (m > 99) return false;
    // A missing or zero window number means 80. '<' uses it as written, '>' as 99 minus it, so
    // ">20" gives 79.
    if (m == 0) m = 80;
    window = before ? m : 99 - m;
  }
  char separator = 0;
  if (i < s.size() && IsSeparatorChoice(s[i])) separator = s[i++];
  if (i != s.size()) return false;

  p->kind = PictureKind::Date;
  p->formatNumber = static_cast<uint8_t>(n);
  p->centuryWindow = static_cast<int8_t>(window);
  // Formats 17 and 18 copy the compiled system date picture, including its flags. The century
  // window comes from this text, not from the system picture.
  if (n >= 17) {
    const IntlSettings& intl = CurrentIntlSettings();
    const Picture& system = n == 17 ? intl.shortDatePicture : intl.longDatePicture;
    if (system.IsEmpty()) return false;
    std::memcpy(p->positions, system.positions, sizeof p->positions);
    p->count = system.count;
    p->flags = system.flags;
  } else {
    // Format n indexes kDateLayouts directly. n is already limited to 1–16 here, so the null entry
    // 0 is never read.
    for (const char* c = kDateLayouts[n]; *c; ++c) {
      // The first digit of a run of m or d gets a blank fill, so "mm" shows March as " 3" unless a
      // '0' fill is given. Year digits always show zeros.
      bool first = c == kDateLayouts[n] || c[-1] != *c;
      switch (*c) {
        case 'm': Add(p, first ? ' ' : '0', pc::kMonth); break;
        case 'd': Add(p, first ? ' ' : '0', pc::kDay); break;
        case 'y': Add(p, '0', pc::kYear); break;
        case 'N': Add(p, ' ', pc::kMonthName); break;
        case '/': case ',': Add(p, *c, pc::kSeparator); break;
        default: Add(p, *c, pc::kLiteral); break;
      }
    }
  }
  ApplyFillAndSeparator(p, fill, separator);
  p->width = p->count;
  return true;
}

// Same grammar as dates, without a century window, for formats 1–8. Formats 7 and 8 copy the
// system time pictures.
bool CompileTime(std::string_view s, Picture* p) {
  size_t i = 0;
  char fill = 0;
  if (i < s.size() && IsFill(s[i])) fill = s[i++];
  int n = 0;
  if (!ReadNumber(s, &i, &n) || n < 1 || n > 8) return false;
  char separator = 0;
  if (i < s.size() && IsSeparatorChoice(s[i])) separator = s[i++];
  if (i != s.size()) return false;

  p->kind = PictureKind::Time;
  p->formatNumber = static_cast<uint8_t>(n);
  if (n >= 7) {
    const IntlSettings& intl = CurrentIntlSettings();
    const Picture& system = n == 7 ? intl.shortTimePicture : intl.longTimePicture;
    std::memcpy(p->positions, system.positions, sizeof p->positions);
    p->count = system.count;
    p->flags = system.flags;
  } else {
    for (const char* c = kTimeLayouts[n]; *c; ++c) {
      // Only the hour blanks its leading zero; minutes and seconds always show two digits.
      bool first = c == kTimeLayouts[n] || c[-1] != *c;
      switch (*c) {
        case 'h': Add(p, first ? ' ' : '0', pc::kHour); break;
        case 'n': Add(p, '0', pc::kMinute); break;
        case 's': Add(p, '0', pc::kSecond); break;
        case ':': Add(p, ':', pc::kSeparator); break;
        case 'X': Add(p, 'A', pc::kAmPm); break;
        default: Add(p, *c, pc::kLiteral); break;
      }
    }
    // Layouts 3 and 6 end in "XM". They get kTwelveHour but not kSystemMarkers, so deformatting
    // matches them against "AM" and "PM".
    if (n == 3 || n == 6) p->flags = picture_flag::kTwelveHour;
  }
  ApplyFillAndSeparator(p, fill, separator);
  p->width = p->count;
  return true;
}

// Separators after the size: '.', '`' (comma), '_' (blank) and 'v' or 'V' (implied point).
bool IsNumericSeparator(char c) { return c == '.' || c == '`' || c == '_' || c == 'v' || c == 'V'; }

// A currency element: "$" or "~text~". Returns false for a malformed one.
bool ReadCurrency(std::string_view s, size_t* i, std::string_view* currency) {
  // An absent currency returns true with `currency` unchanged. "~~" or a tilde with no closing one
  // fails.
  if (*i >= s.size()) return true;
  if (s[*i] == '$') {
    *currency = s.substr((*i)++, 1);
    return true;
  }
  if (s[*i] != '~') return true;
  size_t close = s.find('~', *i + 1);
  if (close == std::string_view::npos || close == *i + 1) return false;
  *currency = s.substr(*i + 1, close - *i - 1);
  *i = close + 1;
  return true;
}

// Grammar: [currency][- or (][fill]size[sep[sep]][places][) or -][currency]. '(' needs ')', a
// trailing '-' only follows a picture without a leading sign, and a trailing currency is read only
// when there is no leading one.
bool CompileNumeric(std::string_view s, Picture* p) {
  size_t i = 0;
  std::string_view leadCurrency, trailCurrency;
  if (!ReadCurrency(s, &i, &leadCurrency)) return false;
  char leadSign = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '(')) leadSign = s[i++];
  char fill = ' ';
  if (i < s.size() && IsFill(s[i])) fill = ShownFill(s[i++]);
  int size = 0;
  if (!ReadNumber(s, &i, &size) || size < 1 || size > Picture::kMaxPositions) return false;
  char seps[2] = {0, 0};
  int sepCount = 0;
  while (sepCount < 2 && i < s.size() && IsNumericSeparator(s[i])) seps[sepCount++] = s[i++];
  int places = 0;
  bool hasPlaces = ReadNumber(s, &i, &places);
  if (places > Picture::kMaxPositions) return false;
  char trailSign = 0;
  if (i < s.size() && s[i] == ')') {
    if (leadSign != '(') return false;
    trailSign = s[i++];
  } else if (i < s.size() && s[i] == '-' && leadSign == 0) {
    trailSign = s[i++];
  }
  if (leadSign == '(' && trailSign != ')') return false;
  if (leadCurrency.empty() && !ReadCurrency(s, &i, &trailCurrency)) return false;
  if (i != s.size()) return false;

  char grouping = 0;  // the separator as written
  char decimal = 0;
  // Two separators mean grouping then decimal. One separator with places is the decimal, and one
  // without places is grouping. For example, "10.2" has a decimal point and ',' grouping, while
  // "10." groups with '.'.
  if (sepCount == 2) {
    grouping = seps[0];
    decimal = seps[1];
  } else if (sepCount == 1 && hasPlaces) {
    decimal = seps[0];
  } else if (sepCount == 1) {
    grouping = seps[0];
  }
  if (!hasPlaces) places = 0;
  bool implied = decimal == 'V' || decimal == 'v';
  char shownDecimal = decimal == 0 || decimal == '.' ? '.' : ShownSeparator(decimal);
  char shownGrouping = 0;
  if (grouping == 'v' || grouping == 'V') {
    shownGrouping = 0;  // "v" as grouping character: no grouping
  } else if (grouping != 0) {
    shownGrouping = ShownSeparator(grouping);
  } else {
    // With no grouping written, the grouping character is '.' when the decimal is shown as ',' and
    // ',' otherwise.
    shownGrouping = decimal == '`' ? '.' : ',';
  }

  // These positions are not integer digits. For example, "$12.2" has 1 currency, 2 places and 1
  // point, so fixed is 4 and 8 positions are left for digits.
  int fixed = static_cast<int>(leadCurrency.size() + trailCurrency.size()) + (leadSign ? 1 : 0) +
              (trailSign ? 1 : 0) + places + (places > 0 && !implied ? 1 : 0);
  if (fixed > size) return false;

  // Laid out from the right into a scratch array, then reversed into place.
  PicturePosition scratch[Picture::kMaxPositions];
  int n = 0;
  auto push = [&](char ch, uint8_t code) { scratch[n++] = PicturePosition{ch, code}; };
  for (size_t k = trailCurrency.size(); k-- > 0;) push(trailCurrency[k], pc::kLiteral);
  if (trailSign) push(trailSign, pc::kTrailingSign);
  for (int k = 0; k < places; ++k) push('0', pc::kDigit);
  if (places > 0 && !implied) push(shownDecimal, pc::kDecimalPoint);
  // For example, "10.2" leaves 7 integer positions, pushed right to left as 3 digits, ',', 3
  // digits, which reads "ddd,ddd.00".
  int integerRoom = size - fixed;
  int digitsInGroup = 0;
  while (integerRoom > 0) {
    // A grouping position in the leftmost place shows the fill: it never has a digit on
    // its left, so a number never appears with a wrongly placed separator.
    if (digitsInGroup == 3 && shownGrouping != 0) {
      push(shownGrouping, pc::kGrouping);
      digitsInGroup = 0;
    } else {
      // A '0' fill makes every integer digit always shown. Any other fill (blank or '*') shows in
      // place of leading zeros.
      push(fill, fill == '0' ? pc::kDigit : pc::kDigitBlankLead);
      ++digitsInGroup;
    }
    --integerRoom;
  }
  if (leadSign) push(leadSign, pc::kLeadingSign);
  for (size_t k = leadCurrency.size(); k-- > 0;) push(leadCurrency[k], pc::kLiteral);
  // The scratch array was filled right to left; copying it backwards puts the leftmost position
  // first.
  for (int k = 0; k < n; ++k) p->positions[k] = scratch[n - 1 - k];
  p->count = static_cast<uint8_t>(n);
  p->width = static_cast<uint8_t>(n);
  p->places = static_cast<uint8_t>(places);
  p->kind = PictureKind::Numeric;
  if (implied) p->flags |= picture_flag::kImpliedDecimal;
  if (leadSign || trailSign) p->flags |= picture_flag::kPictureSign;
  return true;
}

// "@E" size [separator] places: right-aligned "-d.ddde+nnn"; the decimal character is "."
// or, after a grave accent, ",".
bool CompileScientific(std::string_view s, Picture* p) {
  // Only the decimal character is stored, in position 0, and the width is the whole size. "@E10.2"
  // fits exactly, while "@E9.2" is rejected.
  size_t i = 0;
  int size = 0;
  if (!ReadNumber(s, &i, &size) || size < 1 || size > Picture::kMaxPositions) return false;
  char decimal = '.';
  if (i < s.size() && (s[i] == '.' || s[i] == '`')) decimal = s[i++] == '`' ? ',' : '.';
  int places = 0;
  ReadNumber(s, &i, &places);
  if (i != s.size()) return false;
  // Sign, one digit, the point with the places, "e", the exponent's sign and three digits.
  if (places > Picture::kMaxPositions || 1 + 1 + (places > 0 ? places + 1 : 0) + 5 > size) return false;
  p->kind = PictureKind::Scientific;
  p->width = static_cast<uint8_t>(size);
  p->places = static_cast<uint8_t>(places);
  p->positions[0] = PicturePosition{decimal, pc::kDecimalPoint};
  p->count = 1;
  return true;
}

// Called without the closing 'P'. '#' is an always-shown digit, '<' a digit whose leading zero is
// blank, and anything else literal. An empty pattern is invalid.
bool CompilePattern(std::string_view s, Picture* p) {
  for (char c : s) {
    uint8_t code = c == '#' ? pc::kDigit : c == '<' ? pc::kDigitBlankLead : pc::kLiteral;
    char ch = c == '#' ? '0' : c == '<' ? ' ' : c;
    if (!Add(p, ch, code)) return false;
  }
  if (p->count == 0) return false;
  p->kind = PictureKind::Pattern;
  p->width = p->count;
  return true;
}

bool CompileKeyIn(std::string_view s, Picture* p) {
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    bool ok = true;
    switch (c) {
      case '#': ok = Add(p, '0', pc::kDigit); break;
      case '<': ok = Add(p, ' ', pc::kDigitBlankLead); break;
      case '@': ok = Add(p, ' ', pc::kKeyLetter); break;
      case '^': ok = Add(p, ' ', pc::kKeyUpper); break;
      case '_': ok = Add(p, ' ', pc::kKeyLower); break;
      case '?': ok = Add(p, ' ', pc::kKeyAny); break;
      case '|': ok = Add(p, ' ', pc::kKeyAlnum); break;
      // A backslash makes the next character literal. A backslash at the very end stays as a
      // literal backslash.
      case '\\': ok = Add(p, i + 1 < s.size() ? s[++i] : '\\', pc::kLiteral); break;
      default: ok = Add(p, c, pc::kLiteral); break;
    }
    if (!ok) return false;
  }
  if (p->count == 0) return false;
  p->kind = PictureKind::KeyIn;
  p->width = p->count;
  return true;
}

}  // namespace

// Trailing blanks are trimmed only for parsing; p.text keeps the text exactly as given. Any
// failure returns Picture{}, which also drops a blankWhenZero already set.
Picture CompilePicture(std::string_view text) {
  Picture p;
  std::string_view s = text;
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  if (s.empty()) {
    p.width = 255;
    p.text = std::string(text);
    return p;
  }
  if (s.size() > Picture::kMaxPositions) return Picture{};
  if (s.front() == '@') s.remove_prefix(1);
  // A trailing 'B' or 'b' means blank when zero, for every kind, and is removed before the kind is
  // parsed.
  if (!s.empty() && (s.back() == 'B' || s.back() == 'b')) {
    p.blankWhenZero = true;
    s.remove_suffix(1);
  }
  // A kind letter alone, such as "@S", is invalid.
  if (s.size() < 2) return Picture{};
  char kind = Upper(s.front());
  std::string_view rest = s.substr(1);
  bool ok = false;
  switch (kind) {
    case 'S': {
      size_t i = 0;
      int width = 0;
      ok = ReadNumber(rest, &i, &width) && width >= 1 && width <= 255;
      while (ok && i < rest.size()) ok = rest[i++] == ' ';
      p.width = static_cast<uint8_t>(ok ? width : 0);
      break;
    }
    case 'D': ok = CompileDate(rest, &p); break;
    case 'T': ok = CompileTime(rest, &p); break;
    case 'N': ok = CompileNumeric(rest, &p); break;
    case 'E': ok = CompileScientific(rest, &p); break;
    case 'P':
    case 'K':
      // Pattern and key-in texts must end with their own kind letter, in either case, for example
      // "@P###-##P".
      ok = rest.size() >= 2 && Upper(rest.back()) == kind &&
           (kind == 'P' ? CompilePattern(rest.substr(0, rest.size() - 1), &p)
                        : CompileKeyIn(rest.substr(0, rest.size() - 1), &p));
      break;
    default: break;
  }
  if (!ok) return Picture{};
  p.text = std::string(text);
  return p;
}

}  // namespace mivo
