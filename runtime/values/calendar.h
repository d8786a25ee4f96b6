// Standard dates and times: day numbers and hundredths of a second, and the century rule.
//
// A standard date is a day number: day 4 is 1 January 1801, valid 4..2994626 (31 December
// 9999), 0 = no date. A standard time is hundredths of a second since midnight plus one,
// valid 1..8640000, 0 = no time.
#pragma once

#include <cstdint>

namespace mivo {

constexpr int32_t kFirstDate = 4;
constexpr int32_t kLastDate = 2994626;
constexpr int32_t kLastTime = 8640000;
constexpr int kDefaultCenturyWindow = 80;

struct BrokenDate {
  int32_t year = 0;
  uint8_t day = 0;
  uint8_t month = 0;
};

struct BrokenTime {
  uint8_t hours = 0;
  uint8_t minutes = 0;
  uint8_t seconds = 0;
  uint8_t hundredths = 0;
};

bool IsLeapYear(int32_t year);
int DaysInMonth(int32_t year, int month);  // 0 for a month outside 1..12
bool IsValidDate(int32_t date);
bool IsValidTime(int32_t time);

// The current year as the century rule sees it: the clock's year unless a test set one.
int32_t CurrentYear();
// Makes CurrentYear() answer `year` (0 returns to the clock). For tests.
void SetCurrentYearForTesting(int32_t year);

// Places a two-digit year (0..99) within the window: with window W every year lands in
// current − W .. current + 99 − W. Other years are returned as they are.
int32_t WidenYear(int32_t year, int window = kDefaultCenturyWindow, int32_t currentYear = 0);

// The standard date of a calendar day, 0 when the day does not exist or lies outside
// 1801..9999. A year below 100 is widened first with `window`.
int32_t StandardDate(int32_t year, int32_t month, int32_t day, int window = kDefaultCenturyWindow);
// Takes a standard date apart; an invalid date gives all zeros.
BrokenDate SplitDate(int32_t date);

// DATE(month, day, year): like StandardDate, but months above 12 roll into following
// years and days beyond a month's end into following months.
int32_t DATE(int32_t month, int32_t day, int32_t year);
int32_t MONTH(int32_t date);
int32_t DAY(int32_t date);
int32_t YEAR(int32_t date);
// Day of the week: 0 = Sunday .. 6 = Saturday; -1 for an invalid date.
int32_t WeekDay(int32_t date);
// Whole years from `birth` to `on` (TODAY() when 0); 0 when either date is invalid or
// `on` lies before `birth`.
int32_t AGE(int32_t birth, int32_t on = 0);

// The standard time of its parts; -1 when a part is out of range, 0 when all are zero.
int32_t StandardTime(int hours, int minutes, int seconds, int hundredths);
// Takes a standard time apart; an invalid time gives all zeros.
BrokenTime SplitTime(int32_t time);

// The current local date and time.
int32_t TODAY();
int32_t CLOCK();

}  // namespace mivo
