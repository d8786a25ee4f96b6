// International settings from the system profile and the system date and time pictures.
#include "runtime/values/intl_settings.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "runtime/platform/profile.h"

namespace mivo {
namespace {

namespace pc = position_code;

// Appends one position and returns false, leaving the picture unchanged, once all kMaxPositions
// slots are in use.
bool Add(Picture* p, char ch, uint8_t code) {
  if (p->count >= Picture::kMaxPositions) return false;
  p->positions[p->count++] = PicturePosition{ch, code};
  return true;
}

// Appends `length` positions of one code and stops at the first failed Add. Only the first
// position gets firstFill, so ('0','0') shows a leading zero and (' ','0') blanks it.
bool AddRun(Picture* p, int length, char firstFill, char fill, uint8_t code) {
  for (int i = 0; i < length; ++i) {
    if (!Add(p, i == 0 ? firstFill : fill, code)) return false;
  }
  return true;
}

// Lays out hour, separator, minute and, if asked, seconds, then for a 12-hour clock a blank, an
// 'A' marker and an 'M' literal. For example, 12-hour, no leading zero, ':' and no seconds gives "
// 0:00 AM", eight positions of width 8.
Picture CompileSystemTime(const IntlSettings& s, bool withSeconds, int formatNumber) {
  Picture p;
  p.kind = PictureKind::Time;
  p.formatNumber = static_cast<uint8_t>(formatNumber);
  AddRun(&p, 2, s.hourLeadingZero ? '0' : ' ', '0', pc::kHour);
  Add(&p, s.timeSeparator, pc::kSeparator);
  AddRun(&p, 2, '0', '0', pc::kMinute);
  if (withSeconds) {
    Add(&p, s.timeSeparator, pc::kSeparator);
    AddRun(&p, 2, '0', '0', pc::kSecond);
  }
  if (!s.hour24) {
    Add(&p, ' ', pc::kLiteral);
    Add(&p, 'A', pc::kAmPm);
    Add(&p, 'M', pc::kLiteral);
    // kSystemMarkers makes deformatting take the marker letters from these settings instead of
    // "AM" and "PM".
    p.flags = picture_flag::kTwelveHour | picture_flag::kSystemMarkers;
  }
  p.width = p.count;
  p.text = formatNumber == 7 ? "@T7" : "@T8";
  return p;
}

// g_loadMutex serializes Load and guards g_history. g_history owns every settings object ever
// loaded and drops none, so references keep working after a reload. g_current points at the newest
// one.
std::mutex g_loadMutex;
std::vector<std::unique_ptr<IntlSettings>> g_history;  // every version stays alive
std::atomic<const IntlSettings*> g_current{nullptr};

// Reads the "intl" profile values, with defaults equal to the IntlSettings initializers, then
// stores and returns the result. Both callers hold g_loadMutex, which the unsynchronized push_back
// needs.
const IntlSettings* Load() {
  using platform::GetProfileInt;
  using platform::GetProfileString;
  auto settings = std::make_unique<IntlSettings>(MakeIntlSettings(
      GetProfileInt("intl", "iTime", 0), GetProfileInt("intl", "iTLzero", 1),
      GetProfileString("intl", "sTime", ":"), GetProfileString("intl", "s1159", "AM"),
      GetProfileString("intl", "s2359", "PM"), GetProfileString("intl", "sShortDate", "MM/dd/yy"),
      GetProfileString("intl", "sLongDate", "ddd', 'MMMM' 'dd', 'yyyy")));
  g_history.push_back(std::move(settings));
  return g_history.back().get();
}

}  // namespace

// Scans the format in runs of equal characters. For example, "MM/dd/yy" gives 2 month, separator,
// 2 day, separator and 2 year positions, eight in all.
Picture CompileSystemDate(const std::string& format, int formatNumber) {
  Picture p;
  p.kind = PictureKind::Date;
  p.formatNumber = static_cast<uint8_t>(formatNumber);
  p.flags = picture_flag::kCompactNames;
  bool ok = true;
  size_t i = 0;
  while (ok && i < format.size()) {
    char c = format[i];
    size_t run = 1;
    while (i + run < format.size() && format[i + run] == c) ++run;
    // The run length is ignored here. An unclosed quote takes the rest as literal text, leaving i
    // past the end so the outer loop stops.
    if (c == '\'') {  // quoted literal; '' inside quotes stands for one quote
      size_t j = i + 1;
      while (j < format.size()) {
        if (format[j] == '\'') {
          if (j + 1 < format.size() && format[j + 1] == '\'') {
            ok = ok && Add(&p, '\'', pc::kLiteral);
            j += 2;
            continue;
          }
          break;
        }
        ok = ok && Add(&p, format[j++], pc::kLiteral);
      }
      i = j + 1;
      continue;
    }
    switch (c) {
      case 'd':
        // "d" and "dd" give two day positions, with "d" blanking the leading zero. "ddd" gives 3
        // name positions and four or more d's give 9. "M" works the same way, but a long month
        // name takes 12.
        if (run <= 2) ok = AddRun(&p, 2, run == 1 ? ' ' : '0', '0', pc::kDay);
        else ok = AddRun(&p, run == 3 ? 3 : 9, ' ', ' ', pc::kWeekdayName);
        break;
      case 'M':
        if (run <= 2) ok = AddRun(&p, 2, run == 1 ? ' ' : '0', '0', pc::kMonth);
        else ok = AddRun(&p, run == 3 ? 3 : 12, ' ', ' ', pc::kMonthName);
        break;
      case 'y':
        // "y" and "yy" give two year positions; three or more y's give four.
        ok = AddRun(&p, run <= 2 ? 2 : 4, '0', '0', pc::kYear);
        break;
      case '/':
        // Each '/' becomes a separator position, so an explicit separator in "@D17." replaces it.
        // Other characters stay literal, one position each.
        ok = AddRun(&p, static_cast<int>(run), '/', '/', pc::kSeparator);
        break;
      default:
        ok = AddRun(&p, static_cast<int>(run), c, c, pc::kLiteral);
        break;
    }
    i += run;
  }
  if (!ok || p.count == 0) return Picture{};
  p.width = p.count;
  // CompileDate sets its own window from the picture text, so this value is not copied into "@D17"
  // pictures.
  p.centuryWindow = 80;
  p.text = formatNumber == 17 ? "@D17" : "@D18";
  return p;
}

// Only iTime == 1 selects 24 hours and only iTLzero == 1 keeps the leading zero. An empty sTime
// gives ':' and markers are cut to two characters. A date format that compiles to nothing falls
// back to the default text.
IntlSettings MakeIntlSettings(int iTime, int iTLzero, const std::string& sTime,
                              const std::string& s1159, const std::string& s2359,
                              const std::string& sShortDate, const std::string& sLongDate) {
  IntlSettings s;
  s.hour24 = iTime == 1;
  s.hourLeadingZero = iTLzero == 1;
  s.timeSeparator = sTime.empty() ? ':' : sTime[0];
  s.am = s1159.substr(0, 2);
  s.pm = s2359.substr(0, 2);
  s.shortDate = sShortDate;
  s.longDate = sLongDate;
  s.shortDatePicture = CompileSystemDate(sShortDate, 17);
  if (s.shortDatePicture.IsEmpty()) s.shortDatePicture = CompileSystemDate("MM/dd/yy", 17);
  s.longDatePicture = CompileSystemDate(sLongDate, 18);
  if (s.longDatePicture.IsEmpty()) {
    s.longDatePicture = CompileSystemDate("ddd', 'MMMM' 'dd', 'yyyy", 18);
  }
  // The time pictures come last because CompileSystemTime reads hour24, hourLeadingZero and
  // timeSeparator from s.
  s.shortTimePicture = CompileSystemTime(s, false, 7);
  s.longTimePicture = CompileSystemTime(s, true, 8);
  return s;
}

// The lock-free fast path serves every call after the first. The second load under the lock makes
// concurrent first callers run Load only once.
const IntlSettings& CurrentIntlSettings() {
  const IntlSettings* current = g_current.load(std::memory_order_acquire);
  if (current != nullptr) return *current;
  std::lock_guard<std::mutex> lock(g_loadMutex);
  current = g_current.load(std::memory_order_acquire);
  if (current == nullptr) {
    current = Load();
    g_current.store(current, std::memory_order_release);
  }
  return *current;
}

void ReloadIntlSettings() {
  {
    std::lock_guard<std::mutex> lock(g_loadMutex);
    g_current.store(Load(), std::memory_order_release);
  }
  // The cache is cleared after the new pointer is published, so "@D17" and the like compiled from
  // then on copy the new system pictures.
  ClearPictureCache();
}

}  // namespace mivo
