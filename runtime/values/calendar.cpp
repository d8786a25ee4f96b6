// Standard dates and times: calendar arithmetic, the century rule and the clock.
#include "runtime/values/calendar.h"

#include <atomic>
#include <ctime>
#include <sys/time.h>

namespace mivo {
namespace {

// Days in a common year before each month starts. DayNumber adds the leap days itself, through
// LeapDays and the January/February correction.
constexpr int kDaysBeforeMonth[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// Counts leap years from year 1 through y inclusive under the Gregorian rule, e.g. LeapDays(1800)
// = 450 - 18 + 4 = 436.
int64_t LeapDays(int64_t y) { return y / 4 - y / 100 + y / 400; }

// Holds the year forced by SetCurrentYearForTesting, and 0 means the clock is used. It is atomic,
// so a test may set it while other threads call CurrentYear.
std::atomic<int32_t> g_testYear{0};

// Takes the local broken-down time from one clock reading. When hundredths is given, it receives
// the microseconds divided by 10000, which is 0..99.
std::tm LocalNow(int* hundredths) {
  timeval now{};
  gettimeofday(&now, nullptr);
  std::tm parts{};
  time_t seconds = now.tv_sec;
  localtime_r(&seconds, &parts);
  if (hundredths != nullptr) *hundredths = static_cast<int>(now.tv_usec / 10000);
  return parts;
}

// Day number of a real calendar day, without any range check on the result.
int64_t DayNumber(int64_t year, int month, int64_t day) {
  // Counts the days of whole years since 1801 plus the leap days up to and including `year`,
  // offset so that 1 January 1801 lands on day 4: 0 + 0 + 1 + 3 + (436 - 436) = 4.
  int64_t date = (year - 1801) * 365 + kDaysBeforeMonth[month - 1] + day + 3 +
                 (LeapDays(year) - LeapDays(1800));
  // LeapDays(year) has already counted this year's 29 February, which has not happened yet in
  // January or February. Example: 1 March 1804 = 1095 + 59 + 1 + 3 + 1 = 1159.
  if (month <= 2 && IsLeapYear(static_cast<int32_t>(year))) --date;
  return date;
}

}  // namespace

bool IsLeapYear(int32_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int32_t year, int month) {
  static constexpr int kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kLengths[month - 1];
}

bool IsValidDate(int32_t date) { return date >= kFirstDate && date <= kLastDate; }
bool IsValidTime(int32_t time) { return time >= 1 && time <= kLastTime; }

int32_t CurrentYear() {
  int32_t year = g_testYear.load(std::memory_order_relaxed);
  if (year != 0) return year;
  return LocalNow(nullptr).tm_year + 1900;
}

void SetCurrentYearForTesting(int32_t year) { g_testYear.store(year, std::memory_order_relaxed); }

int32_t WidenYear(int32_t year, int window, int32_t currentYear) {
  if (year < 0 || year >= 100) return year;
  if (window < 0 || window > 99) window = kDefaultCenturyWindow;
  if (currentYear == 0) currentYear = CurrentYear();
  // Puts the year in the current century. It then moves the year back when it lies 100 - window or
  // more ahead, or forward when it lies more than window behind. With 2024 and window 80, 30 stays
  // 2030, 44 is 20 ahead and becomes 1944, and 43 stays 2043.
  int32_t candidate = currentYear / 100 * 100 + year;
  if (candidate - currentYear >= 100 - window) candidate -= 100;
  if (currentYear - candidate > window) candidate += 100;
  return candidate;
}

int32_t StandardDate(int32_t year, int32_t month, int32_t day, int window) {
  year = WidenYear(year, window);
  // The range is checked after widening, so 0..99 count as two-digit years while 100..1800 are
  // rejected.
  if (year < 1801 || year > 9999 || month < 1 || month > 12) return 0;
  if (day < 1 || day > DaysInMonth(year, month)) return 0;
  return static_cast<int32_t>(DayNumber(year, month, day));
}

BrokenDate SplitDate(int32_t date) {
  BrokenDate parts;
  if (!IsValidDate(date)) return parts;
  // Day count from 1 January of year 1 (day 1), as if the calendar had always been in use.
  int64_t count = date + 1800 * 365 + LeapDays(1800) - 4;
  // Dividing by 365 never gives less than the true year, so the loop below only ever needs to step
  // back.
  int64_t year = count / 365 + 1;
  auto yearStart = [](int64_t y) { return (y - 1) * 365 + LeapDays(y - 1); };
  while (yearStart(year) > count) --year;
  // This is the 1-based day within the year. The month loop then subtracts whole month lengths,
  // taking February's leap-year length from DaysInMonth.
  int64_t dayOfYear = count - yearStart(year) + 1;
  int month = 1;
  while (dayOfYear > DaysInMonth(static_cast<int32_t>(year), month)) {
    dayOfYear -= DaysInMonth(static_cast<int32_t>(year), month);
    ++month;
  }
  parts.year = static_cast<int32_t>(year);
  parts.month = static_cast<uint8_t>(month);
  parts.day = static_cast<uint8_t>(dayOfYear);
  return parts;
}

int32_t DATE(int32_t month, int32_t day, int32_t year) {
  if (month < 1 || day < 1) return 0;
  year = WidenYear(year, kDefaultCenturyWindow);
  // Month 14 of 2023 becomes February 2024, because overflowing months carry into the year before
  // the range check. The day is then added as an offset from the 1st, so 31 February runs into
  // March.
  int64_t fullYear = static_cast<int64_t>(year) + (month - 1) / 12;
  int normalMonth = (month - 1) % 12 + 1;
  if (fullYear < 1801 || fullYear > 9999) return 0;
  int64_t date = DayNumber(fullYear, normalMonth, 1) + (static_cast<int64_t>(day) - 1);
  return date >= kFirstDate && date <= kLastDate ? static_cast<int32_t>(date) : 0;
}

int32_t MONTH(int32_t date) { return SplitDate(date).month; }
int32_t DAY(int32_t date) { return SplitDate(date).day; }
int32_t YEAR(int32_t date) { return SplitDate(date).year; }

int32_t WeekDay(int32_t date) {
  if (!IsValidDate(date)) return -1;
  return date % 7;  // day 4, 1 January 1801, was a Thursday
}

int32_t AGE(int32_t birth, int32_t on) {
  if (on == 0) on = TODAY();
  if (!IsValidDate(birth) || !IsValidDate(on) || on < birth) return 0;
  BrokenDate from = SplitDate(birth);
  BrokenDate to = SplitDate(on);
  int32_t years = to.year - from.year;
  // A year counts only once the birthday's month and day are reached. So a 29 February birth is
  // counted on 1 March in common years.
  if (to.month < from.month || (to.month == from.month && to.day < from.day)) --years;
  return years;
}

int32_t StandardTime(int hours, int minutes, int seconds, int hundredths) {
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59 ||
      hundredths < 0 || hundredths > 99) {
    return -1;
  }
  // Exact midnight gives 0, the value for no time, and not 1.
  if (hours == 0 && minutes == 0 && seconds == 0 && hundredths == 0) return 0;
  // Example: 12:30:00.00 = 4320000 + 180000 + 0 + 0 + 1 = 4500001.
  return hours * 360000 + minutes * 6000 + seconds * 100 + hundredths + 1;
}

BrokenTime SplitTime(int32_t time) {
  BrokenTime parts;
  if (!IsValidTime(time)) return parts;
  // Removes the +1 offset before dividing out hours, minutes, seconds and hundredths.
  int32_t t = time - 1;
  parts.hours = static_cast<uint8_t>(t / 360000);
  parts.minutes = static_cast<uint8_t>(t / 6000 % 60);
  parts.seconds = static_cast<uint8_t>(t / 100 % 60);
  parts.hundredths = static_cast<uint8_t>(t % 100);
  return parts;
}

int32_t TODAY() {
  std::tm now = LocalNow(nullptr);
  return StandardDate(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
}

int32_t CLOCK() {
  int hundredths = 0;
  std::tm now = LocalNow(&hundredths);
  int seconds = now.tm_sec > 59 ? 59 : now.tm_sec;  // a leap second shows as :59
  // Unlike StandardTime, midnight gives 1 here. The largest result, 23:59:59.99, is 8640000, which
  // equals kLastTime.
  return now.tm_hour * 360000 + now.tm_min * 6000 + seconds * 100 + hundredths + 1;
}

}  // namespace mivo
