// Pictures: compiling, FORMAT and DEFORMAT for every kind, the system pictures and the
// environment file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "runtime/values/calendar.h"
#include "runtime/values/environment_file.h"
#include "runtime/values/format.h"
#include "runtime/values/intl_settings.h"

namespace mivo {
namespace {

// Format and Deformat take their values as text, so dates and times are passed as decimal serial
// numbers.
std::string Num(int64_t v) { return std::to_string(v); }

class PictureTest : public ::testing::Test {
 protected:
  // Two-digit years are read in a window around the current year. Pinning 2026 makes 45 read as
  // 2045 and 46 as 1946 in the date tests.
  void SetUp() override { SetCurrentYearForTesting(2026); }
  void TearDown() override { SetCurrentYearForTesting(0); }
};

// Each malformed picture compiles to an empty picture with a count of 0, and formatting through it
// gives empty text. The cases cover out-of-range widths, unknown kinds, date formats 0 and 19,
// unbalanced parentheses, doubled markers, unclosed @P and @K patterns, and a bare "@".
TEST_F(PictureTest, InvalidPicturesAreEmpty) {
  const char* invalid[] = {
      "@S0",      "@S256",    "@S12x",   "@X5",      "@D0",      "@D19",    "@D2x",
      "@D2<100",  "@T0",      "@T9",     "@N0",      "@N255",    "@N(10.2", "@N10.2)",
      "@N~~10.2", "@N~EUR10", "@N$5.4",  "@N-10.2-", "@N10.2$$", "@P###",   "@PP",
      "@K##",     "@",        "B",       "@E5.3",    "@E",       "@Nx",     "@D",
  };
  for (const char* text : invalid) {
    Picture p = CompilePicture(text);
    EXPECT_TRUE(p.IsEmpty()) << text;
    EXPECT_EQ(p.count, 0) << text;
    EXPECT_EQ(Format("123", p), "") << text;
  }
  // The empty picture still reports width 255, like @S255. The kind letter is read without regard
  // to case, trailing blanks are ignored, and a trailing B in either case sets blankWhenZero.
  EXPECT_EQ(CompilePicture("").width, 255);
  EXPECT_EQ(CompilePicture("@S255").width, 255);
  EXPECT_EQ(CompilePicture("@s1  ").width, 1);
  EXPECT_TRUE(CompilePicture("@N10.2B").blankWhenZero);
  EXPECT_TRUE(CompilePicture("@D1b").blankWhenZero);
}

TEST_F(PictureTest, DateFormatsShowEveryLayout) {
  // Every layout shows the same date. A leading 0 pads month and day with zeros instead of blanks.
  // A trailing -, ., _ or ` picks the separator, with _ giving a blank. A * fills the padding with
  // stars.
  int32_t date = StandardDate(2026, 3, 1);
  struct Case { const char* picture; const char* text; } cases[] = {
      {"@D1", " 3/ 1/26"},          {"@D01", "03/01/26"},         {"@D2", " 3/ 1/2026"},
      {"@D3", "Mar  1,2026"},       {"@D4", "March         1, 2026"},
      {"@D5", " 1/ 3/26"},          {"@D6", " 1/ 3/2026"},        {"@D7", " 1 Mar 26"},
      {"@D8", " 1 Mar 2026"},       {"@D9", "26/ 3/ 1"},          {"@D10", "2026/ 3/ 1"},
      {"@D11", "26 3 1"},           {"@D012", "20260301"},        {"@D13", " 3/26"},
      {"@D14", " 3/2026"},          {"@D15", "26/ 3"},            {"@D16", "2026/ 3"},
      {"@D2-", " 3- 1-2026"},       {"@D06.", "01.03.2026"},      {"@D1_", " 3  1 26"},
      {"@D3`", "Mar  1,2026"},      {"@D*1", "*3/*1/26"},         {"@D02<90", "03/01/2026"},
  };
  for (const auto& c : cases) EXPECT_EQ(Format(Num(date), c.picture), c.text) << c.picture;
  // In @D3 the separator mark replaces the comma after the day.
  EXPECT_EQ(Format(Num(date), "@D3-"), "Mar  1-2026");
}

TEST_F(PictureTest, DateEdgeCases) {
  // Serial 4 is 1/1/1801. Serials 0 and 3, and 2994627 past the last date, format as blanks the
  // width of the picture.
  EXPECT_EQ(Format("4", "@D02"), "01/01/1801");
  EXPECT_EQ(Format("4", "@D2"), " 1/ 1/1801");
  EXPECT_EQ(Format("0", "@D2"), "          ");
  EXPECT_EQ(Format("3", "@D2"), "          ");
  EXPECT_EQ(Format("2994627", "@D1"), "        ");
  EXPECT_EQ(Format(Num(kLastDate), "@D2"), "12/31/9999");
  // Deformat returns "0" for dates that do not exist, such as February 29 in 1900, month 13 or
  // empty text. February 29, 2000 is accepted because 2000 is a leap year.
  EXPECT_EQ(Deformat("2/29/1900", "@D2"), "0");
  EXPECT_EQ(Deformat("2/29/2000", "@D2"), Num(StandardDate(2000, 2, 29)));
  EXPECT_EQ(Deformat("1/5/45", "@D1"), Num(StandardDate(2045, 1, 5)));
  EXPECT_EQ(Deformat("1/5/46", "@D1"), Num(StandardDate(1946, 1, 5)));
  // With the pinned year, 45 and 46 fall on either side of the two-digit window, and >30 moves the
  // window so that 46 reads as 2046.
  EXPECT_EQ(Deformat("1/5/46", "@D1>30"), Num(StandardDate(2046, 1, 5)));
  EXPECT_EQ(Deformat("1/5/99", "@D1"), Num(StandardDate(1999, 1, 5)));
  EXPECT_EQ(Deformat(" 1/ 5/99", "@D1"), Num(StandardDate(1999, 1, 5)));
  // Input may be unpadded, padded with blanks, or written without separators. Month names match
  // without regard to case.
  EXPECT_EQ(Deformat("010599", "@D1"), Num(StandardDate(1999, 1, 5)));
  EXPECT_EQ(Deformat("mar 1,2026", "@D3"), Num(StandardDate(2026, 3, 1)));
  EXPECT_EQ(Deformat("September 9, 2026", "@D4"), Num(StandardDate(2026, 9, 9)));
  EXPECT_EQ(Deformat("3/2026", "@D14"), Num(StandardDate(2026, 3, 1)));
  EXPECT_EQ(Deformat("", "@D2"), "0");
  EXPECT_EQ(Deformat("13/01/2026", "@D2"), "0");
}

TEST_F(PictureTest, DateFormatsRoundTrip) {
  // Two-digit-year formats are tested only from 1946 through 2045, the window the pinned year
  // gives. The rest span kFirstDate through kLastDate. Steps of 37 and 997 days sample each range
  // without visiting every day.
  for (int format = 1; format <= 16; ++format) {
    std::string picture = "@D" + std::to_string(format);
    bool monthOnly = format >= 13;
    bool twoDigitYear = format == 1 || format == 5 || format == 7 || format == 9 ||
                        format == 11 || format == 13 || format == 15;
    int32_t low = twoDigitYear ? StandardDate(1946, 1, 1) : kFirstDate;
    int32_t high = twoDigitYear ? StandardDate(2045, 12, 31) : kLastDate;
    for (int32_t date = low; date <= high; date += (twoDigitYear ? 37 : 997)) {
      int32_t expected = date;
      // Formats 13 to 16 show no day, so they read back as the first of the month.
      if (monthOnly) {
        BrokenDate d = SplitDate(date);
        expected = StandardDate(d.year, d.month, 1);
      }
      std::string shown = Format(Num(date), picture);
      ASSERT_EQ(Deformat(shown, picture), Num(expected)) << picture << " " << shown;
    }
  }
}

TEST_F(PictureTest, TimeFormatsAndEdgeCases) {
  struct Case { const char* picture; int h, m, s; const char* text; } cases[] = {
      {"@T01", 0, 0, 0, "00:00"},      {"@T1", 0, 0, 0, " 0:00"},
      {"@T3", 0, 30, 0, "12:30AM"},    {"@T3", 12, 0, 0, "12:00PM"},
      {"@T3", 13, 5, 0, " 1:05PM"},    {"@T4", 9, 8, 7, " 9:08:07"},
      {"@T2", 23, 59, 0, "2359"},      {"@T5", 1, 2, 3, " 10203"},
      {"@T6", 23, 59, 59, "11:59:59PM"}, {"@T1.", 14, 45, 0, "14.45"},
      {"@T04_", 7, 5, 0, "07 05 00"},
  };
  for (const auto& c : cases) {
    // A time is the number of hundredths since midnight plus one, so zero means no time. For
    // example, 13:05:00 gives 13*360000 + 5*6000 + 1 = 4710001.
    int32_t time = c.h * 360000 + c.m * 6000 + c.s * 100 + 1;
    EXPECT_EQ(Format(Num(time), c.picture), c.text) << c.picture;
  }
  EXPECT_EQ(Format("0", "@T1"), "     ");
  // 8640001 would be 24:00:00, one day past midnight, so it formats as blanks just as zero does.
  EXPECT_EQ(Format("8640001", "@T4"), "        ");
  // 12:30AM is half past midnight, 30*6000 + 1 = 180001, and 12:00am is midnight, 1. Out-of-range
  // hours or minutes give -1, empty fields give 0, and one-digit minutes are accepted.
  EXPECT_EQ(Deformat("12:30AM", "@T3"), "180001");
  EXPECT_EQ(Deformat("12:00am", "@T3"), "1");
  EXPECT_EQ(Deformat("1:05pm", "@T3"), Num(13 * 360000 + 5 * 6000 + 1));
  EXPECT_EQ(Deformat("25:00", "@T1"), "-1");
  EXPECT_EQ(Deformat("10:61", "@T1"), "-1");
  EXPECT_EQ(Deformat("  :  ", "@T1"), "0");
  EXPECT_EQ(Deformat("9:5", "@T1"), Num(9 * 360000 + 5 * 6000 + 1));
}

TEST_F(PictureTest, TimeFormatsRoundTrip) {
  for (int format = 1; format <= 6; ++format) {
    std::string picture = "@T" + std::to_string(format);
    bool seconds = format >= 4;
    for (int32_t time = 1; time <= kLastTime; time += 6007) {
      BrokenTime t = SplitTime(time);
      // Formats 1 to 3 show no seconds, so the expected value drops them before the comparison.
      int32_t expected = StandardTime(t.hours, t.minutes, seconds ? t.seconds : 0, 0);
      if (expected == 0) continue;  // midnight reads back as "no time" by design
      std::string shown = Format(Num(time), picture);
      ASSERT_EQ(Deformat(shown, picture), Num(expected)) << picture << " " << shown;
    }
  }
}

TEST_F(PictureTest, NumericPictures) {
  // A value that does not fit fills the width with #. Rounding comes first: 99999.994 fits, but
  // 999999.999 rounds to 1,000,000.00 and overflows. A - before or after the width places the sign
  // there, and parentheses mark negatives while leaving blanks around positives. The ` mark swaps
  // point and comma, and _ groups with blanks. V2 implies two decimals without printing the point.
  // A leading 0 pads with zeros after the sign, * pads with stars, and B blanks anything that
  // rounds to zero. Text between ~ marks is a currency suffix.
  struct Case { const char* picture; const char* value; const char* text; } cases[] = {
      {"@N10.2", "1234.5", "  1,234.50"},       {"@N10.2", "-1234.5", " -1,234.50"},
      {"@N10.2", "0", "      0.00"},          {"@N10.2B", "0", "          "},
      {"@N10.2B", "0.001", "          "},      {"@N10.2", "1234567.891", "##########"},
      {"@N-10.2", "-5", "-     5.00"},        {"@N-10.2", "5", "      5.00"},
      {"@N10.2-", "-5", "     5.00-"},        {"@N(10.2)", "-1234", "(1,234.00)"},
      {"@N(10.2)", "1234", " 1,234.00 "},      {"@N$10.2", "12.5", "$    12.50"},
      {"@N10.2~ EUR~", "12.5", " 12.50 EUR"},   {"@N-15`2~ EUR~", "-1234.5", "-  1.234,50 EUR"},
      {"@N12`2", "1234567.5", "1.234.567,50"},  {"@N010.2", "1234.5", "001,234.50"},
      {"@N*10.2", "12.5", "*****12.50"},        {"@N*10.2", "1234.5", "**1,234.50"},
      {"@N9_", "1234567", "1 234 567"}, {"@N8_", "1234567", "########"},        {"@N8v", "1234567", " 1234567"},
      {"@N12_.2", "1234567.5", "1 234 567.50"}, {"@N6V2", "12.34", "  1234"},
      {"@N6", "-12", "   -12"},               {"@N06", "-12", "-00012"},
      {"@N3", "-123", "###"},                  {"@N5.2", "0.5", " 0.50"},
      {"@N10.2", "999999.999", "##########"},  {"@N10.2", "99999.994", " 99,999.99"},
      {"@N4", "999", " 999"}, {"@N4", "1234", "####"},                 {"@N5", "1234", "1,234"},
      {"@N10.2", "abc", "      0.00"},          {"@N20.10", "0.1", "        0.1000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(Format(c.value, c.picture), c.text) << c.picture << " " << c.value;
}

TEST_F(PictureTest, NumericDeformat) {
  // Deformat drops grouping, currency and padding. When several signs appear, the last one wins:
  // "+-5" gives -5 and "-+5" gives 5. V2 puts the implied point back, so 1234 reads as 12.34.
  struct Case { const char* picture; const char* text; const char* value; } cases[] = {
      {"@N10.2", "  1,234.50", "1234.5"},    {"@N10.2", "-1,234.50", "-1234.5"},
      {"@N(10.2)", "(1,234.00)", "-1234"},   {"@N-15`2~ EUR~", "-   1.234,50 EUR", "-1234.5"},
      {"@N6V2", "  1234", "12.34"},           {"@N10.2", "12.5", "12.5"},
      {"@N10.2", "+-5", "-5"},                {"@N10.2", "-+5", "5"},
      {"@N10.2", "", "0"},                    {"@N12_.2", "1 234 567.50", "1234567.5"},
      {"@N$10.2", "$    12.50", "12.5"},     {"@N10.2-", "     5.00-", "-5"},
  };
  for (const auto& c : cases) EXPECT_EQ(Deformat(c.text, c.picture), c.value) << c.picture << " " << c.text;
  // Every value comes back exactly through its picture.
  for (const char* picture : {"@N15.2", "@N-15`2~ EUR~", "@N(15.3)", "@N015.2", "@N15V2"}) {
    Picture p = CompilePicture(picture);
    // Lowering the exponent by 2 divides the integer by 100 exactly, so 1234567 becomes 12345.67.
    // The loop steps 1234567 cents at a time across the full range of the pictures.
    for (int64_t cents = -99999999; cents <= 99999999; cents += 1234567) {
      DecimalNumber n = DecimalFromInt(cents);
      n.exponent -= 2;
      std::string exact = DecimalToText(n);
      ASSERT_EQ(Deformat(Format(exact, p), p), exact) << picture;
    }
  }
}

TEST_F(PictureTest, DecimalFieldsFormatExactly) {
  uint8_t bytes[10];
  // Nineteen digits are more than a double holds exactly, yet @N25.2 shows every digit with
  // grouping. @S30 shows the plain text without padding, a REAL of 0.1 shows as 0.1 under @N5.1,
  // and @S4 cuts a STRING to four characters.
  FieldRef field{FieldType::Decimal, bytes, 10, 19, 2};
  FieldFromText(field, "12345678901234567.89");
  EXPECT_EQ(FormatField(field, CompilePicture("@N25.2")), "12,345,678,901,234,567.89");
  EXPECT_EQ(FormatField(field, CompilePicture("@S30")), "12345678901234567.89");
  double real = 0.1;
  EXPECT_EQ(FormatField(FieldRef{FieldType::Real, &real, 8}, CompilePicture("@N5.1")), "  0.1");
  char text[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
  EXPECT_EQ(FormatField(FieldRef{FieldType::String, text, 6}, CompilePicture("@S4")), "abcd");
}

TEST_F(PictureTest, ScientificPictures) {
  // The mantissa is rounded to the places given, and the exponent has a sign and at least three
  // digits. 9.9996 rounds to 10.000 and is renormalised to 1.000e+001. 1e1000 needs a four-digit
  // exponent and just fills width 11, so its negative overflows.
  struct Case { const char* picture; const char* value; const char* text; } cases[] = {
      {"@E12.3", "1234.5", "  1.235e+003"}, {"@E12.3", "-0.00012345", " -1.235e-004"},
      {"@E12.3", "0", "  0.000e+000"},      {"@E12.3B", "0", "            "},
      {"@E12.3", "9.9996", "  1.000e+001"}, {"@E10`2", "1234.5", " 1,23e+003"},
      {"@E8.0", "5", "  5e+000"}, {"@E11.3", "1e1000", "1.000e+1000"}, {"@E11.3", "-1e1000", "###########"},
  };
  for (const auto& c : cases) EXPECT_EQ(Format(c.value, c.picture), c.text) << c.picture;
  // Deformat returns the value as shown, not the original: 1.235e+003 gives 1235.
  EXPECT_EQ(Deformat("  1.235e+003", "@E12.3"), "1235");
  EXPECT_EQ(Deformat(" -1,23e-002", "@E10`2"), "-0.0123");
}

TEST_F(PictureTest, PatternAndKeyInPictures) {
  // In @P, each # takes a digit and each < takes a digit that is blanked while it is a leading
  // zero. That is why 45 through <<<-## gives "   -45". A value with more digits than the pattern
  // overflows to #, and B blanks zero.
  EXPECT_EQ(Format("123456789", "@P###-##-####P"), "123-45-6789");
  EXPECT_EQ(Format("45", "@P<<<-##P"), "   -45");
  EXPECT_EQ(Format("1234567890123", "@P###-####P"), "########");
  EXPECT_EQ(Format("0", "@P###P"), "000");
  EXPECT_EQ(Format("0", "@P###PB"), "   ");
  // Deformat keeps only the digits, plus a leading minus sign when there is one.
  EXPECT_EQ(Deformat("123-45-6789", "@P###-##-####P"), "123456789");
  EXPECT_EQ(Deformat("  1-45", "@P<<<-##P"), "145");
  EXPECT_EQ(Deformat("-23-45", "@P###-##P"), "-2345");
  EXPECT_EQ(Format("5551234567", "@K(###) ###-####K"), "(555) 123-4567");
  EXPECT_EQ(Format("(555) 123-4567", "@K(###) ###-####K"), "(555) 123-4567");
  EXPECT_EQ(Format("ab12", "@K^^-##K"), "AB-12");
  EXPECT_EQ(Format("XY", "@K__K"), "xy");
  EXPECT_EQ(Format("a1", "@K\\#|?K"), "#a1");
  EXPECT_EQ(Deformat("(555) 123-4567", "@K(###) ###-####K"), "5551234567");
  EXPECT_EQ(Deformat("AB-12", "@K^^-##K"), "AB12");
}

TEST_F(PictureTest, StringPictures) {
  // @S cuts to the width without padding, and an empty picture passes the text through unchanged.
  EXPECT_EQ(Format("hello world", "@S5"), "hello");
  EXPECT_EQ(Format("hi", "@S5"), "hi");
  EXPECT_EQ(Format("12.5", ""), "12.5");
  // Under a string picture, Deformat keeps digits, the first point, a sign only before any digit,
  // and exponent marks. So "abc12.5.3" gives "12.53", "1-2" gives "12" and "1e+5e6" gives "1e+56".
  struct Case { const char* text; const char* value; } cases[] = {
      {"abc12.5.3", "12.53"}, {"-1.5e-3x", "-1.5e-3"}, {"x-5", "-5"},
      {"1-2", "12"},          {"1e+5e6", "1e+56"},     {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Deformat(c.text, "@S20"), c.value) << c.text;
}

TEST_F(PictureTest, GarbageNeverBreaksDeformat) {
  const char* pictures[] = {"@D1", "@D4", "@D17", "@D18", "@T3", "@T8", "@N-15`2~ EUR~",
                            "@E12.3", "@P###-##P", "@K^^-##K", "@S10", ""};
  std::string garbage[] = {"", "////", "\xff\xfe\x80", std::string(300, '9'), "pm pm pm",
                           "99/99/9999", "-(-)+", std::string(1000, 'e'), "Sep", "12:"};
  // Only the length of the output is checked. For every picture, including the system pictures,
  // and every garbage input, Deformat output stays within kMaxDeformatted.
  for (const char* picture : pictures) {
    for (const std::string& text : garbage) {
      std::string value = Deformat(text, picture);
      EXPECT_LE(value.size(), kMaxDeformatted);
    }
  }
}

TEST_F(PictureTest, CacheSharesCompiledPictures) {
  // Equal picture text yields the same shared object. ClearPictureCache only drops the cache's own
  // reference, so a pointer held by the caller stays valid.
  auto a = CachedPicture("@N10.2");
  auto b = CachedPicture("@N10.2");
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(a->kind, PictureKind::Numeric);
  ClearPictureCache();
  EXPECT_EQ(CachedPicture("@N10.2")->width, 10);
  EXPECT_EQ(a->width, 10);  // still valid after the cache forgot it
}

class SystemSettingsTest : public PictureTest {
 protected:
  // MIVO_WIN_INI points at a win.ini in a folder named after the process, so settings come from a
  // file the test writes. TearDown removes the files and the folder, unsets the variable, reloads
  // the settings and loads an environment path that does not exist.
  void SetUp() override {
    PictureTest::SetUp();
    dir_ = ::testing::TempDir() + "values_intl_" + std::to_string(::getpid());
    std::string command = "mkdir -p " + dir_;
    ASSERT_EQ(std::system(command.c_str()), 0);
    ini_ = dir_ + "/win.ini";
    setenv("MIVO_WIN_INI", ini_.c_str(), 1);
  }
  void TearDown() override {
    std::remove(ini_.c_str());
    std::remove((dir_ + "/test.ENV").c_str());
    std::remove(dir_.c_str());
    unsetenv("MIVO_WIN_INI");
    ReloadIntlSettings();
    LoadEnvironment("/nonexistent/none.ENV");
    PictureTest::TearDown();
  }
  void WriteIni(const std::string& body) {
    // The temporary stream is flushed and closed at the end of this statement, before
    // ReloadIntlSettings reads the file.
    std::ofstream(ini_) << "[intl]\n" << body;
    ReloadIntlSettings();
  }
  std::string dir_, ini_;
};

// Without a profile, @D17 is zero-padded month/day/two-digit year. @D18 adds the weekday and full
// month name and pads with blanks to a fixed width. @T7 and @T8 use 12-hour time with leading
// zeros and an AM/PM suffix.
TEST_F(SystemSettingsTest, DefaultsWithoutProfile) {
  ReloadIntlSettings();
  int32_t date = StandardDate(2026, 1, 7);  // a Wednesday
  EXPECT_EQ(Format(Num(date), "@D17"), "01/07/26");
  EXPECT_EQ(Format(Num(date), "@D18"), "Wed, January 07, 2026     ");
  EXPECT_EQ(Deformat("Wed, January 07, 2026", "@D18"), Num(date));
  int32_t time = StandardTime(13, 5, 9, 0);
  EXPECT_EQ(Format(Num(time), "@T7"), "01:05 PM");
  EXPECT_EQ(Format(Num(time), "@T8"), "01:05:09 PM");
  EXPECT_EQ(Deformat("01:05:09 PM", "@T8"), Num(time));
  EXPECT_TRUE(CompilePicture("@T7B").blankWhenZero);
}

TEST_F(SystemSettingsTest, ProfileChangesSystemPictures) {
  // iTime=1 selects 24-hour time and iTLzero=0 drops the hour's leading zero. sTime sets the
  // separator, s1159 and s2359 set the suffixes, and the sShortDate and sLongDate patterns drive
  // @D17 and @D18, which are padded to their widths.
  WriteIni("iTime=1\niTLzero=0\nsTime=.\ns1159=vm\ns2359=nm\n"
           "sShortDate=d/M/yyyy\nsLongDate=dddd d MMMM yyyy\n");
  int32_t date = StandardDate(2026, 3, 5);
  EXPECT_EQ(Format(Num(date), "@D17"), "5/3/2026  ");
  EXPECT_EQ(Deformat("5/3/2026", "@D17"), Num(date));
  EXPECT_EQ(Format(Num(date), "@D18"), "Thursday 5 March 2026         ");
  EXPECT_EQ(Deformat("Thursday 5 March 2026", "@D18"), Num(date));
  EXPECT_EQ(Format(Num(StandardTime(9, 5, 0, 0)), "@T7"), " 9.05");
  // This profile returns to 12-hour time with the custom suffixes. Without iTLzero the hour shows
  // a leading zero, but Deformat accepts the hour without one.
  WriteIni("iTime=0\ns1159=vm\ns2359=nm\n");
  EXPECT_EQ(Format(Num(StandardTime(21, 5, 0, 0)), "@T7"), "09:05 nm");
  EXPECT_EQ(Deformat("9:05 nm", "@T7"), Num(StandardTime(21, 5, 0, 0)));
}

TEST_F(SystemSettingsTest, EnvironmentFileNamesAndTables) {
  std::string path = dir_ + "/test.ENV";
  // MONTHS and MONTHABBREVIATIONS replace the names that @D3, @D4 and @D8 use. COLLATE=ba ranks b
  // before a, and UPPER pairs a byte with its uppercase byte. An unknown key is reported in
  // problems with its line number instead of stopping the load.
  std::ofstream(path) << "; names in Dutch\n"
                         "MONTHS=januari,februari,maart,april,mei,juni,juli,augustus,september,oktober,november,december\n"
                         "MONTHABBREVIATIONS=jan,feb,mrt,apr,mei,jun,jul,aug,sep,okt,nov,dec\n"
                         "COLLATE=ba\n"
                         "UPPER=\xe4\xc4\n"
                         "CHARSET=OEM\n"
                         "BOGUS=1\n";
  LoadEnvironment(path);
  const Environment& env = CurrentEnvironment();
  EXPECT_EQ(env.characterSet, CharacterSet::Oem);
  EXPECT_LT(env.collation['b'], env.collation['a']);
  EXPECT_EQ(env.upper[0xe4], 0xc4);
  EXPECT_NE(env.problems.find("line 7: unknown key BOGUS"), std::string::npos);
  int32_t date = StandardDate(2026, 3, 5);
  EXPECT_EQ(Format(Num(date), "@D3"), "mrt  5,2026");
  EXPECT_EQ(Format(Num(date), "@D4"), "maart         5, 2026");
  EXPECT_EQ(Deformat("5 mrt 2026", "@D8"), Num(date));
  std::ofstream(path) << "MONTHS=a,b\nWINDOWS\n";
  LoadEnvironment(path);
  EXPECT_EQ(CurrentEnvironment().monthNames[2], "March");
  EXPECT_NE(CurrentEnvironment().problems.find("line 1"), std::string::npos);
}

}  // namespace
}  // namespace mivo
