// Standard dates and times: calendar arithmetic, DATE roll-over and the century rule.
#include "runtime/values/calendar.h"

#include <gtest/gtest.h>

namespace mivo {
namespace {

class CalendarTest : public ::testing::Test {
 protected:
  // Fixes the current year at 2026 so that WidenYear without a given year has fixed results; 0 is
  // set after each test.
  void SetUp() override { SetCurrentYearForTesting(2026); }
  void TearDown() override { SetCurrentYearForTesting(0); }
};

TEST_F(CalendarTest, DayNumbersOfKnownDays) {
  // 0 marks an invalid or out-of-range day: 1800 is before the range, 1900 and 2001 have no 29
  // February, months 0 and 13 and April 31 do not exist, and 10000 is past the range. 2000-03-01
  // is one more than 2000-02-29.
  struct Case { int year, month, day; int32_t date; } cases[] = {
      {1801, 1, 1, 4},        {1800, 12, 31, 0},   {9999, 12, 31, 2994626},
      {1801, 12, 31, 368},    {1900, 2, 29, 0},    {2000, 2, 29, 72746},
      {2001, 2, 29, 0},       {2000, 3, 1, 72747}, {2026, 13, 1, 0},
      {2026, 0, 1, 0},        {2026, 4, 31, 0},    {10000, 1, 1, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StandardDate(c.year, c.month, c.day), c.date) << c.year << "-" << c.month << "-" << c.day;
  }
}

TEST_F(CalendarTest, SplitDateInvertsStandardDateEverywhere) {
  // Checks every 97th day across the range; out-of-range numbers split to year 0.
  for (int32_t date = kFirstDate; date <= kLastDate; date += 97) {
    BrokenDate d = SplitDate(date);
    ASSERT_EQ(StandardDate(d.year, d.month, d.day), date) << date;
  }
  BrokenDate last = SplitDate(kLastDate);
  EXPECT_EQ(last.year, 9999);
  EXPECT_EQ(last.month, 12);
  EXPECT_EQ(last.day, 31);
  EXPECT_EQ(SplitDate(3).year, 0);
  EXPECT_EQ(SplitDate(kLastDate + 1).year, 0);
}

TEST_F(CalendarTest, DateRollsOverMonthsAndDays) {
  // DATE takes month, day, year. Month 13 rolls to January of the next year, and 30 February 2026
  // (28 days) becomes 2 March. Month 25 is two years and one month on, and the two-digit year 45
  // widens to 2045.
  EXPECT_EQ(DATE(13, 1, 1999), StandardDate(2000, 1, 1));
  EXPECT_EQ(DATE(2, 30, 2026), StandardDate(2026, 3, 2));
  EXPECT_EQ(DATE(25, 1, 2000), StandardDate(2002, 1, 1));
  EXPECT_EQ(DATE(1, 366, 2000), StandardDate(2000, 12, 31));
  EXPECT_EQ(DATE(12, 32, 9999), 0);
  EXPECT_EQ(DATE(0, 1, 2000), 0);
  EXPECT_EQ(DATE(1, 1, 45), StandardDate(2045, 1, 1));
  EXPECT_EQ(MONTH(DATE(7, 4, 1976)), 7);
  EXPECT_EQ(DAY(DATE(7, 4, 1976)), 4);
  EXPECT_EQ(YEAR(DATE(7, 4, 1976)), 1976);
}

TEST_F(CalendarTest, CenturyWindow) {
  // With current year 2026, window 80 covers 1946 to 2045, window 0 covers 2026 to 2125 and window
  // 99 covers 1927 to 2026; four-digit years pass unchanged.
  struct Case { int year, window, current, result; } cases[] = {
      {45, 80, 2026, 2045}, {46, 80, 2026, 1946}, {26, 80, 2026, 2026},
      {0, 80, 2026, 2000},  {99, 80, 2026, 1999}, {99, 0, 2026, 2099},
      {25, 0, 2026, 2125},  {26, 0, 2026, 2026},  {27, 99, 2026, 1927},
      {1999, 80, 2026, 1999},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WidenYear(c.year, c.window, c.current), c.result) << c.year << " w" << c.window;
  }
  EXPECT_EQ(WidenYear(45), 2045);  // the test year 2026
}

TEST_F(CalendarTest, WeekdaysAndAge) {
  EXPECT_EQ(WeekDay(StandardDate(1801, 1, 1)), 4);  // Thursday
  EXPECT_EQ(WeekDay(StandardDate(2000, 1, 1)), 6);  // Saturday
  EXPECT_EQ(WeekDay(0), -1);
  int32_t born = StandardDate(2000, 2, 29);
  // Born on 29 February, the person turns 26 on 1 March in a non-leap year; a day before birth
  // gives 0.
  EXPECT_EQ(AGE(born, StandardDate(2026, 2, 28)), 25);
  EXPECT_EQ(AGE(born, StandardDate(2026, 3, 1)), 26);
  EXPECT_EQ(AGE(born, StandardDate(1999, 1, 1)), 0);
}

TEST_F(CalendarTest, TimesFromParts) {
  // A time is hundredths since midnight plus one: 12:00 gives 4320000 + 1, and 23:59:59.99 gives
  // 8640000. Midnight itself is 0, and any part out of range gives -1.
  struct Case { int h, m, s, hs; int32_t time; } cases[] = {
      {0, 0, 0, 0, 0},        {0, 0, 0, 1, 2},       {23, 59, 59, 99, 8640000},
      {12, 0, 0, 0, 4320001}, {24, 0, 0, 0, -1},     {0, 60, 0, 0, -1},
      {0, 0, 60, 0, -1},      {0, 0, 0, 100, -1},    {-1, 0, 0, 0, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(StandardTime(c.h, c.m, c.s, c.hs), c.time);
  BrokenTime t = SplitTime(StandardTime(13, 5, 7, 9));
  EXPECT_EQ(t.hours, 13);
  EXPECT_EQ(t.minutes, 5);
  EXPECT_EQ(t.seconds, 7);
  EXPECT_EQ(t.hundredths, 9);
}

TEST_F(CalendarTest, ClockAndTodayAreValid) {
  EXPECT_TRUE(IsValidDate(TODAY()));
  EXPECT_TRUE(IsValidTime(CLOCK()));
}

}  // namespace
}  // namespace mivo
