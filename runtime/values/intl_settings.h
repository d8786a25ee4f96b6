// International settings: the date and time conventions of the system profile's "intl"
// section, read once at first use, and the pictures built from them (@D17, @D18, @T7, @T8).
#pragma once

#include <string>

#include "runtime/values/picture.h"

namespace mivo {

struct IntlSettings {
  bool hour24 = false;           // "iTime" = 1
  bool hourLeadingZero = true;   // "iTLzero" = 1
  char timeSeparator = ':';      // "sTime"
  std::string am = "AM";         // "s1159", at most 2 characters
  std::string pm = "PM";         // "s2359", at most 2 characters
  std::string shortDate = "MM/dd/yy";                     // "sShortDate"
  std::string longDate = "ddd', 'MMMM' 'dd', 'yyyy";      // "sLongDate"
  // The compiled system pictures.
  Picture shortDatePicture;  // format 17
  Picture longDatePicture;   // format 18
  Picture shortTimePicture;  // format 7
  Picture longTimePicture;   // format 8
};

// The settings, read at first use from the system profile.
const IntlSettings& CurrentIntlSettings();
// Reads the profile again (tests point $MIVO_WIN_INI at a file of their own first) and
// forgets the cached pictures. Earlier references stay valid.
void ReloadIntlSettings();

// Builds the settings from given profile values (the rest of the work of the reader).
IntlSettings MakeIntlSettings(int iTime, int iTLzero, const std::string& sTime,
                              const std::string& s1159, const std::string& s2359,
                              const std::string& sShortDate, const std::string& sLongDate);

// Compiles a system date format ("MM/dd/yy", "dddd, MMMM d, yyyy") into date positions.
// Elements: d, dd (day), ddd, dddd (weekday name), M, MM (month), MMM, MMMM (month name),
// yy, yyyy (year), text in single quotes and any other character literally; "/" is the
// date separator. A text that yields no position or too many gives an empty picture.
Picture CompileSystemDate(const std::string& format, int formatNumber);

}  // namespace mivo
