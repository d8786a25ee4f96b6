// Tests of the profile services over real INI files in a temporary folder.
#include "runtime/platform/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/runtime/platform/temp_folder.h"
#include "tests/support/file_text.h"

namespace mivo::platform {
namespace {

using testing::TempFolder;
using mivo::testing::ReadAll;
using mivo::testing::WriteText;

// Returns bare file names rather than full paths, sorted so that a comparison with an expected
// list does not depend on the order in which the folder is read.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class ProfileTest : public ::testing::Test {
 protected:
  std::string Get(const std::string& section, const std::string& key) {
    return GetPrivateProfileString(section, key, "<none>", ini_);
  }
  TempFolder dir_;
  // Declared after dir_ so that the folder exists before this member is built from it; swapping
  // the two fields would build the path from an unconstructed folder.
  std::string ini_ = dir_ / "mivo.INI";
};

// The file uses CRLF line ends, ends without a final line break and mixes the ways users write
// entries by hand: blanks around names and values, a quoted value, comments, text after a section
// header and a line with no equals sign.
TEST_F(ProfileTest, ReadsEntriesAsUsersWriteThem) {
  WriteText(ini_,
            "; settings\r\n"
            "orphan=before any section\r\n"
            "[Main]\r\n"
            "  Width = 640  \r\n"
            "Height=480\r\n"
            "height=999\r\n"
            "Title=  \"  padded  \"  \r\n"
            "Empty=\r\n"
            ";Hidden=1\r\n"
            "Path=C:\\data;x=y\r\n"
            "no equals sign here\r\n"
            "[  other  ] trailing words\r\n"
            "Width=1\r\n"
            "[MAIN]\r\n"
            "Late=yes");
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  };
  // Section and key names match without regard to case, so "height=999" is a second copy of
  // Height; the reader returns 480 from the first copy. "[  other  ]" is found as "Other". An
  // entry before any section cannot be reached, not even with an empty section name.
  const Case cases[] = {
      {"Main", "Width", "640"},          {"main", "WIDTH", "640"},
      {"Main", "Height", "480"},         // first match wins
      {"Main", "Title", "  padded  "},   {"Main", "Empty", ""},
      {"Main", "Hidden", "<none>"},      {"Main", "Path", "C:\\data;x=y"},
      {"Other", "width", "1"},           {"Main", "Late", "yes"},  // sections of one name merge
      {"Main", "Missing", "<none>"},     {"Nope", "Width", "<none>"},
      {"", "orphan", "<none>"},          {"Main", "", "<none>"},
  };
  // The streamed section/key pair names the failing row.
  for (const Case& c : cases) {
    EXPECT_EQ(Get(c.section, c.key), c.expected) << c.section << "/" << c.key;
  }
  // Keys come in file order and in the spelling of their first appearance, with no duplicates,
  // gathered from both [Main] and [MAIN]. "Empty" counts as a key, but the commented-out Hidden
  // and the line without an equals sign do not.
  EXPECT_EQ(GetPrivateProfileKeys("MAIN", ini_),
            (std::vector<std::string>{"Width", "Height", "Title", "Empty", "Path", "Late"}));
  EXPECT_TRUE(GetPrivateProfileKeys("Nope", ini_).empty());
}

// With no file at all, and with a path into a folder that does not exist, every reader returns its
// default.
TEST_F(ProfileTest, MissingFileGivesDefaults) {
  EXPECT_EQ(Get("Main", "Width"), "<none>");
  EXPECT_EQ(GetPrivateProfileInt("Main", "Width", 42, ini_), 42);
  EXPECT_TRUE(GetPrivateProfileKeys("Main", ini_).empty());
  EXPECT_EQ(GetPrivateProfileString("a", "b", "d", dir_ / "no-folder/x.ini"), "d");
}

// Leading blanks and a plus sign are accepted, and text after the digits is ignored ("c= +3 px"
// gives 3). Text with no digits gives 0, not the default, while an empty value gives the default
// of 55. Values out of range clamp to INT32_MAX or INT32_MIN.
TEST_F(ProfileTest, ReadsIntegers) {
  WriteText(ini_, "[n]\na=12\nb=-7\nc= +3 px\nd=abc\ne=\nf=99999999999\ng=-99999999999\n");
  const std::pair<const char*, int> cases[] = {
      {"a", 12}, {"b", -7}, {"c", 3}, {"d", 0}, {"e", 55}, {"f", INT32_MAX},
      {"g", INT32_MIN}, {"missing", 55},
  };
  for (const auto& [key, expected] : cases) {
    EXPECT_EQ(GetPrivateProfileInt("n", key, 55, ini_), expected) << key;
  }
}

// An existing entry is changed in place, keeping its spelling and the blanks before the value but
// dropping the trailing blank. A new key goes after the section's last entry, ahead of the comment
// and the blank line. A new section is appended after a blank line. The new lines take the file's
// CRLF line ends.
TEST_F(ProfileTest, WritingKeepsEveryOtherLine) {
  const std::string before =
      "; my settings\r\n"
      "[Main]\r\n"
      "Width = 640 \r\n"
      "  ; note\r\n"
      "\r\n"
      "[Other]\r\n"
      "x=1\r\n";
  WriteText(ini_, before);
  ASSERT_TRUE(WritePrivateProfileString("MAIN", "width", "800", ini_));
  ASSERT_TRUE(WritePrivateProfileString("main", "Height", "600", ini_));
  ASSERT_TRUE(WritePrivateProfileString("New", "Key", "v", ini_));
  EXPECT_EQ(ReadAll(ini_),
            "; my settings\r\n"
            "[Main]\r\n"
            "Width = 800\r\n"   // spelling and blanks before the value kept
            "Height=600\r\n"    // after the section's last entry
            "  ; note\r\n"
            "\r\n"
            "[Other]\r\n"
            "x=1\r\n"
            "\r\n"
            "[New]\r\n"
            "Key=v\r\n");
  EXPECT_EQ(Get("Main", "Width"), "800");
}

// A file created from nothing uses plain "\n" line ends. A folder named in the path is never made,
// so the write fails.
TEST_F(ProfileTest, CreatesTheFileButNotItsFolder) {
  ASSERT_TRUE(WritePrivateProfileString("Sectors", "__Dont_Touch_Me__", "0", ini_));
  EXPECT_EQ(ReadAll(ini_), "[Sectors]\n__Dont_Touch_Me__=0\n");
  EXPECT_FALSE(WritePrivateProfileString("a", "b", "c", dir_ / "missing/x.ini"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

// A line break is added after "x=1" before anything is appended.
TEST_F(ProfileTest, WritesToAFileWithoutFinalLineBreak) {
  WriteText(ini_, "[A]\nx=1");
  ASSERT_TRUE(WritePrivateProfileString("A", "y", "2", ini_));
  ASSERT_TRUE(WritePrivateProfileString("B", "z", "3", ini_));
  EXPECT_EQ(ReadAll(ini_), "[A]\nx=1\ny=2\n\n[B]\nz=3\n");
}

// Passing std::nullopt deletes. With a key, every copy of it is removed, in any case, from every
// section whose name matches: x and X in [A], and x in [a]. With an empty key, the whole section
// goes, and both [A] and [a] disappear with their headers. Deleting something absent still returns
// true.
TEST_F(ProfileTest, DeletesKeysAndSections) {
  WriteText(ini_, "[A]\nx=1\ny=2\nX=3\n[B]\nz=3\n[a]\nx=4\nw=5\n");
  ASSERT_TRUE(WritePrivateProfileString("a", "X", std::nullopt, ini_));
  EXPECT_EQ(ReadAll(ini_), "[A]\ny=2\n[B]\nz=3\n[a]\nw=5\n");  // every copy of the key
  EXPECT_EQ(Get("A", "x"), "<none>");
  ASSERT_TRUE(WritePrivateProfileString("A", "", std::nullopt, ini_));
  EXPECT_EQ(ReadAll(ini_), "[B]\nz=3\n");
  // Deleting what is not there changes nothing and creates no file.
  ASSERT_TRUE(WritePrivateProfileString("Q", "k", std::nullopt, ini_));
  EXPECT_EQ(ReadAll(ini_), "[B]\nz=3\n");
  ASSERT_TRUE(WritePrivateProfileString("Q", "", std::nullopt, dir_ / "none.ini"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "none.ini"));
}

// Line breaks in a value become blanks, one for each character: "\r\n" gives two spaces and "\n"
// gives one. The value therefore stays on one line and cannot start a section.
TEST_F(ProfileTest, ValuesCannotCreateFurtherEntries) {
  ASSERT_TRUE(WritePrivateProfileString("A", "note", "one\r\n[Evil]\nkey=1", ini_));
  EXPECT_EQ(Get("A", "note"), "one  [Evil] key=1");
  EXPECT_EQ(Get("Evil", "key"), "<none>");
  EXPECT_EQ(GetPrivateProfileKeys("A", ini_), std::vector<std::string>{"note"});
  // Names that could not be read back are refused.
  EXPECT_FALSE(WritePrivateProfileString("A]x", "k", "v", ini_));
  EXPECT_FALSE(WritePrivateProfileString("A", "k=v", "v", ini_));
  EXPECT_FALSE(WritePrivateProfileString("A", "k\nx", "v", ini_));
  EXPECT_FALSE(WritePrivateProfileString("A", ";k", "v", ini_));
  EXPECT_FALSE(WritePrivateProfileString("", "k", "v", ini_));
}

// The reader trims blanks and strips a pair of double quotes, so each value here checks that it
// reads back unchanged after a write. They include a lone quote and blanks around the text.
TEST_F(ProfileTest, ValuesReadBackAsWritten) {
  const std::string values[] = {"", "plain", "  blanks  ", "\"quoted\"", "'single'",
                                "a=b;c", "\"", "tab\there"};
  for (const std::string& value : values) {
    ASSERT_TRUE(WritePrivateProfileString("V", "k", value, ini_));
    EXPECT_EQ(Get("V", "k"), value);
  }
}

// A changed inode shows that the file was replaced rather than rewritten in place. The single
// folder entry shows that no temporary file is left. The mask 07777 keeps only the permission and
// special bits.
TEST_F(ProfileTest, ReplacesAtomicallyKeepingModeAndLeavingNoTemporaryFile) {
  WriteText(ini_, "[A]\nx=1\n");
  ASSERT_EQ(::chmod(ini_.c_str(), 0640), 0);
  struct stat before {};
  ASSERT_EQ(::stat(ini_.c_str(), &before), 0);
  ASSERT_TRUE(WritePrivateProfileString("A", "x", "2", ini_));
  struct stat after {};
  ASSERT_EQ(::stat(ini_.c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino);  // a new file took the old one's place
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(FolderEntries(dir_.path()), std::vector<std::string>{"mivo.INI"});
  // Unchanged content is not rewritten.
  ASSERT_TRUE(WritePrivateProfileString("a", "X", "2", ini_));
  struct stat again {};
  ASSERT_EQ(::stat(ini_.c_str(), &again), 0);
  EXPECT_EQ(again.st_ino, after.st_ino);
}

// lstat shows that the link itself survives the replacement, and the new content lands in the
// target it points to.
TEST_F(ProfileTest, WritesThroughASymbolicLink) {
  ::mkdir((dir_ / "real").c_str(), 0755);
  WriteText(dir_ / "real/target.ini", "[A]\n");
  ASSERT_EQ(::symlink((dir_ / "real/target.ini").c_str(), ini_.c_str()), 0);
  ASSERT_TRUE(WritePrivateProfileString("A", "k", "v", ini_));
  struct stat st {};
  ASSERT_EQ(::lstat(ini_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadAll(dir_ / "real/target.ini"), "[A]\nk=v\n");
}

// Four threads write 100 distinct keys, two threads into each of S0 and S1. A read, change and
// write of the file that was not serialised could drop another thread's entries, so every key is
// checked afterwards.
TEST_F(ProfileTest, ConcurrentWritersLoseNothing) {
  constexpr int kThreads = 4;
  constexpr int kEntries = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < kEntries; ++i) {
        WritePrivateProfileString("S" + std::to_string(t % 2), "k" + std::to_string(t) + "_" +
                                  std::to_string(i), std::to_string(i), ini_);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kEntries; ++i) {
      EXPECT_EQ(Get("S" + std::to_string(t % 2), "k" + std::to_string(t) + "_" + std::to_string(i)),
                std::to_string(i));
    }
  }
}

// The two processes share no memory, so only a lock on the file itself can keep their 60 writes
// from overwriting each other.
TEST_F(ProfileTest, WritersInTwoProcessesLoseNothing) {
  constexpr int kEntries = 30;
  auto write_entries = [this](const std::string& prefix) {
    for (int i = 0; i < kEntries; ++i) {
      WritePrivateProfileString("S", prefix + std::to_string(i), std::to_string(i), ini_);
    }
  };
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The child ends with _exit so that it runs no exit handlers, such as the test framework's,
    // before the parent checks the results.
    write_entries("child");
    ::_exit(0);
  }
  write_entries("parent");
  int status = 0;
  ::waitpid(pid, &status, 0);
  for (int i = 0; i < kEntries; ++i) {
    EXPECT_EQ(Get("S", "child" + std::to_string(i)), std::to_string(i));
    EXPECT_EQ(Get("S", "parent" + std::to_string(i)), std::to_string(i));
  }
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  // The old value is copied into a string before setenv, because the pointer returned by getenv
  // need not stay valid once the environment changes. A null value unsets the variable.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  // Restores the saved value, or unsets the variable if it was not set before. Destruction in
  // reverse order lets nested objects for one name unwind correctly.
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; every use here passes a string
  // literal.
  const char* name_;
  // Empty when the variable was not set at construction.
  std::optional<std::string> old_;
};

// The lookup order is: MIVO_WIN_INI if it is set, then XDG_CONFIG_HOME/mivo/win.ini, then
// HOME/.config/mivo/win.ini. The system-profile calls match names without regard to case, as the
// private ones do.
TEST_F(ProfileTest, SystemProfileLocation) {
  {
    // The temporary path dies at the end of this statement, which is harmless because setenv
    // copies the value.
    ScopedEnv own("MIVO_WIN_INI", (dir_ / "win.ini").c_str());
    EXPECT_EQ(SystemProfilePath(), dir_ / "win.ini");
    WriteText(dir_ / "win.ini", "[intl]\nsTime=.\niTime=1\n");
    EXPECT_EQ(GetProfileString("INTL", "stime", ":"), ".");
    EXPECT_EQ(GetProfileInt("intl", "iTime", 0), 1);
    EXPECT_EQ(GetProfileInt("intl", "iTLzero", 1), 1);
  }
  // Kept for the rest of the test so that an MIVO_WIN_INI set by the caller's environment cannot
  // change the later checks.
  ScopedEnv no_own("MIVO_WIN_INI", nullptr);
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", (dir_ / "config").c_str());
    EXPECT_EQ(SystemProfilePath(), dir_ / "config/mivo/win.ini");
    // The system profile's folder is made when needed.
    ASSERT_TRUE(WriteProfileString("QWVIEW", "Profile", "1"));
    EXPECT_EQ(GetProfileInt("QWVIEW", "Profile", 0), 1);
    EXPECT_EQ(ReadAll(dir_ / "config/mivo/win.ini"), "[QWVIEW]\nProfile=1\n");
  }
  // A relative XDG_CONFIG_HOME is ignored, so the path falls back to HOME.
  ScopedEnv relative_xdg("XDG_CONFIG_HOME", "relative");
  ScopedEnv home("HOME", dir_.path().c_str());
  EXPECT_EQ(SystemProfilePath(), dir_ / ".config/mivo/win.ini");
}

// Running from dir_ means that a bare name wrongly resolved against the working folder would
// create dir_/mivo.INI, which the check at 310 catches.
TEST_F(ProfileTest, PrivateProfileWithoutFolderLivesInTheSettingsFolder) {
  ScopedEnv no_own("MIVO_WIN_INI", nullptr);
  ScopedEnv xdg("XDG_CONFIG_HOME", (dir_ / "config").c_str());
  // Where the program was started from does not matter.
  char* cwd = ::getcwd(nullptr, 0);
  ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
  EXPECT_EQ(SettingsFolder(), dir_ / "config/mivo");
  EXPECT_EQ(PrivateProfilePath("mivo.INI"), dir_ / "config/mivo/mivo.INI");
  // Writing creates the settings folder, private to the user.
  ASSERT_TRUE(WritePrivateProfileString("A", "k", "v", "mivo.INI"));
  EXPECT_EQ(GetPrivateProfileString("A", "k", "", "mivo.INI"), "v");
  // Going back to the starting folder keeps later tests unaffected by this one.
  ASSERT_EQ(::chdir(cwd), 0);
  std::free(cwd);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "mivo.INI"));
  EXPECT_EQ(ReadAll(dir_ / "config/mivo/mivo.INI"), "[A]\nk=v\n");
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "config/mivo").c_str(), &st), 0);
  // Only the owner may read, write or enter the folder that was created.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A folder the caller names is taken as it is, and not created.
  EXPECT_EQ(PrivateProfilePath("/etc/x.ini"), "/etc/x.ini");
  EXPECT_EQ(PrivateProfilePath("sub/x.ini"), "sub/x.ini");
  EXPECT_FALSE(WritePrivateProfileString("A", "k", "v", dir_ / "missing/x.ini"));
  // With an own system profile, the settings folder is the folder it lies in.
  ScopedEnv own("MIVO_WIN_INI", (dir_ / "own/win.ini").c_str());
  // With an own system profile, a bare name resolves beside it, into dir_/own.
  EXPECT_EQ(PrivateProfilePath("mivo.INI"), dir_ / "own/mivo.INI");
}

}  // namespace
}  // namespace mivo::platform
