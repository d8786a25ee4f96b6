// Trace switches read from a temporary system profile: defaults, the file name rules and
// details of encrypted files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "runtime/files/wmk/trace_settings.h"
#include "tests/support/temp_folder.h"

namespace mivo::wmk {
namespace {

using namespace mivo::wmk::trace;

// Each test reads its own profile: MIVO_WIN_INI points at win.ini in a fresh folder, and TearDown
// removes the variable so no later test sees it.
class TraceSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    profile_ = dir_.File("win.ini");
    ::setenv("MIVO_WIN_INI", profile_.c_str(), 1);
  }
  void TearDown() override { ::unsetenv("MIVO_WIN_INI"); }
  void WriteProfile(const std::string& text) { std::ofstream(profile_) << text; }

  mivo::testing::TempFolder dir_;
  std::string profile_;
};

// No profile file is written here, so Read must fall back on all its defaults.
TEST_F(TraceSettingsTest, DefaultsWithoutAnEntry) {
  const TraceSettings s = TraceSettings::Read(false, "");
  EXPECT_FALSE(s.on);
  EXPECT_FALSE(s.details);
  EXPECT_EQ(s.fileName, "WENDMARK.LOG");
}

TEST_F(TraceSettingsTest, FileNameRules) {
  struct Case {
    std::string entry, want;
  };
  const std::string longName(300, 'x');
  // An empty TraceFile= falls back to the default like a missing entry, and a 300-character name
  // is cut to its first 260.
  const Case cases[] = {
      {"TraceFile=/tmp/my.log\n", "/tmp/my.log"},
      {"TraceFile=\n", "WENDMARK.LOG"},
      {"", "WENDMARK.LOG"},
      {"TraceFile=" + longName + "\n", std::string(260, 'x')},
  };
  for (const Case& c : cases) {
    WriteProfile("[QWWENDMARK]\nProfile=1\n" + c.entry);
    const TraceSettings s = TraceSettings::Read(false, "");
    EXPECT_TRUE(s.on);
    EXPECT_EQ(s.fileName, c.want) << c.entry;
  }
}

TEST_F(TraceSettingsTest, DetailsOfEncryptedFilesNeedAllowDetails) {
  // Lower-case section and key names and a Profile of 2 are still read as tracing on.
  WriteProfile("[qwwendmark]\nprofile=2\nDetails=1\n");
  struct Case {
    bool encrypted;
    const char* options;
    bool details;
  };
  // Only the option ALLOWDETAILS itself, in any case and with or without =TRUE, lets an encrypted
  // file keep details. A NO prefix or extra letters do not count.
  const Case cases[] = {
      {false, "", true},
      {true, "", false},
      {true, "/FASTCOMMIT", false},
      {true, "/ALLOWDETAILS", true},
      {true, "/allowdetails=TRUE", true},
      {true, "/NOALLOWDETAILS", false},
      {true, "/ALLOWDETAILSX", false},
  };
  for (const Case& c : cases) {
    const TraceSettings s = TraceSettings::Read(c.encrypted, c.options);
    EXPECT_TRUE(s.on);
    EXPECT_EQ(s.details, c.details) << c.encrypted << " " << c.options;
  }
}

// The two switches are read apart: Profile=0 turns tracing off but leaves details as the profile
// set them.
TEST_F(TraceSettingsTest, TracingOffKeepsDetailsApart) {
  WriteProfile("[QWWENDMARK]\nProfile=0\nDetails=1\n");
  const TraceSettings s = TraceSettings::Read(false, "");
  EXPECT_FALSE(s.on);
  EXPECT_TRUE(s.details);
}

}  // namespace
}  // namespace mivo::wmk
