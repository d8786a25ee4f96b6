// Start-up: the command line, where the data folder is and how it is prepared on a real disk,
// and the program's own entries of mivo.INI.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "app/command_line.h"
#include "app/file_locations.h"
#include "app/program_settings.h"
#include "runtime/platform/faulty_file_system.h"
#include "runtime/platform/profile.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_folder.h"

namespace mivo::app {
namespace {

using mivo::testing::TempFolder;

// Sets (or, with nullptr, removes) an environment variable for the life of the object.
class ScopedEnv {
 public:
  // The current value, if any, is saved before the change. The destructor can then restore a
  // variable that was set or remove one that was not. Nested guards undo correctly because scope
  // destroys them in reverse order.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) ::setenv(name, value, 1); else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1); else ::unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object. The tests pass string literals.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(CommandLine, Arguments) {
  // A value may follow as the next argument or after '='. A missing or empty value, an unknown
  // option, and a bare file name each produce an error.
  const struct {
    std::vector<std::string> args;
    bool help, version;
    std::string folder;
    bool error;
  } cases[] = {
      {{}, false, false, "", false},
      {{"--help"}, true, false, "", false},
      {{"-h"}, true, false, "", false},
      {{"--version"}, false, true, "", false},
      {{"--data-dir", "/srv/shared"}, false, false, "/srv/shared", false},
      {{"--data-dir=rel/dir"}, false, false, "rel/dir", false},
      {{"--data-dir"}, false, false, "", true},
      {{"--data-dir="}, false, false, "", true},
      {{"--frobnicate"}, false, false, "", true},
      {{"data.WMK"}, false, false, "", true},
      // The display toolkit's own options pass, with their values.
      {{"-platform", "xcb", "--data-dir", "d"}, false, false, "d", false},
  };
  // The first argument labels a failure, or "(none)" for an empty list. An error counts only when
  // its message is non-empty.
  for (const auto& c : cases) {
    const CommandLine line = ParseCommandLine(c.args);
    const std::string label = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(line.help, c.help) << label;
    EXPECT_EQ(line.version, c.version) << label;
    EXPECT_EQ(line.dataFolder, c.folder) << label;
    EXPECT_EQ(!line.error.empty(), c.error) << label;
  }
  // --help tells where the files live and how to share them.
  const std::string help = HelpText();
  // Both the XDG variable and its fallback path must be named, along with mivo.INI and sharing.
  for (const char* part : {"--data-dir", "$XDG_DATA_HOME/mivo", "~/.local/share/mivo",
                           "mivo.INI", "$XDG_CONFIG_HOME/mivo", "shared folder"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part;
  }
}

TEST(CommandLine, PrintPdf) {
  // --print-pdf takes its value like --data-dir. A value containing a space stays whole, and an
  // empty value, after '=' or as its own argument, is an error.
  const struct {
    std::vector<std::string> args;
    std::string pdf, folder;
    bool error;
  } cases[] = {
      {{"--print-pdf", "out.pdf"}, "out.pdf", "", false},
      {{"--print-pdf=my report.pdf"}, "my report.pdf", "", false},
      {{"--data-dir", "d", "--print-pdf", "/tmp/x.pdf"}, "/tmp/x.pdf", "d", false},
      {{"--print-pdf"}, "", "", true},
      {{"--print-pdf="}, "", "", true},
      {{"--print-pdf", ""}, "", "", true},
  };
  for (const auto& c : cases) {
    const CommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.printPdf, c.pdf) << c.args[0];
    EXPECT_EQ(line.dataFolder, c.folder) << c.args[0];
    EXPECT_EQ(!line.error.empty(), c.error) << c.args[0];
  }
  EXPECT_NE(HelpText().find("--print-pdf FILE"), std::string::npos);
}

TEST(DataFolder, ChosenFromCommandLineSettingsOrDesktopDefaults) {
  TempFolder home;
  ScopedEnv homeEnv("HOME", home.Path().c_str());
  const std::string cwd = std::filesystem::current_path().string();
  {
    // A trailing slash on XDG_DATA_HOME does not produce a doubled slash.
    ScopedEnv xdg("XDG_DATA_HOME", "/xdg/data/");
    EXPECT_EQ(DefaultDataFolder(), "/xdg/data/mivo");
    // The command line wins over the setting, and a trailing slash is dropped. A relative
    // command-line folder is taken against the current folder. A relative setting, or one starting
    // with ~, is taken against HOME.
    const struct {
      std::string commandLine, setting, expected;
    } cases[] = {
        {"", "", "/xdg/data/mivo"},
        {"/srv/shared/", "/elsewhere", "/srv/shared"},
        {"rel", "/elsewhere", cwd + "/rel"},
        {"", "/mnt/share/mivo", "/mnt/share/mivo"},
        {"", "~/Shared/mivo", home.Path() + "/Shared/mivo"},
        {"", "Shared", home.Path() + "/Shared"},
    };
    for (const auto& c : cases) {
      EXPECT_EQ(ChooseDataFolder(c.commandLine, c.setting), c.expected)
          << c.commandLine << " | " << c.setting;
    }
  }
  // A relative XDG_DATA_HOME, like an unset one, falls back to HOME/.local/share/mivo.
  ScopedEnv relative("XDG_DATA_HOME", "relative/data");  // ignored, as the desktop rules say
  EXPECT_EQ(DefaultDataFolder(), home.Path() + "/.local/share/mivo");
  ScopedEnv none("XDG_DATA_HOME", nullptr);
  EXPECT_EQ(ChooseDataFolder("", ""), home.Path() + "/.local/share/mivo");
}

TEST(DataFolder, CreatedOnFirstUseAndCheckedForWriting) {
  TempFolder temp;
  // Two missing parent folders make the call create a whole chain.
  const std::string folder = temp.File("a/b/mivo");
  std::string message;
  ASSERT_TRUE(PrepareDataFolder(folder, &message)) << message;
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);  // accounts are private
  EXPECT_TRUE(std::filesystem::is_empty(folder));  // the check leaves nothing behind
  ASSERT_TRUE(PrepareDataFolder(folder, &message)) << message;  // and again: it exists

  // A file where a folder should be.
  mivo::testing::WriteText(temp.File("plain"), "x");
  // Creation fails beneath a plain file. The message names the path and points to --data-dir.
  EXPECT_FALSE(PrepareDataFolder(temp.File("plain/mivo"), &message));
  EXPECT_NE(message.find(temp.File("plain/mivo")), std::string::npos) << message;
  EXPECT_NE(message.find("cannot be created"), std::string::npos) << message;
  EXPECT_NE(message.find("--data-dir"), std::string::npos) << message;

  // A folder that refuses new files.
  platform::FaultyFileSystem fs;
  platform::InstallFileSystem(&fs);
  // The faulty file system makes opens fail as configured here, so the existing folder fails its
  // write check. It is uninstalled before any expectation, so a failing expectation cannot leave
  // it in place for later tests.
  fs.FailNth(platform::IoOp::Open, 1, 5);
  const bool prepared = PrepareDataFolder(folder, &message);
  platform::InstallFileSystem(nullptr);
  EXPECT_FALSE(prepared);
  EXPECT_NE(message.find("cannot be written (Access Denied)"), std::string::npos) << message;
}

TEST(ProgramSettingsFile, HidePasswordsAndDataFolderInMivoIni) {
  TempFolder temp;
  // mivo.INI is placed in the folder of the win.ini this variable names.
  ScopedEnv own("MIVO_WIN_INI", temp.File("config/win.ini").c_str());
  {
    ProgramSettings settings;
    settings.Init("mivo.INI");
    EXPECT_FALSE(settings.HidePasswords);  // off by default
    EXPECT_EQ(settings.DataFolder, "");
    settings.Update();
    settings.Kill();
  }
  // Written beside the system profile, whatever the current folder.
  const std::string ini = temp.File("config/mivo.INI");
  // The default "?" would come back if the key were missing, so "0" shows that Update wrote the
  // default.
  EXPECT_EQ(platform::GetPrivateProfileString("Options", "HidePasswords", "?", ini), "0");
  ASSERT_TRUE(platform::WritePrivateProfileString("Options", "HidePasswords", "1", ini));
  ASSERT_TRUE(platform::WritePrivateProfileString("Data", "Folder", "/mnt/shared", ini));
  // A fresh object reads both values that were written straight into the file.
  ProgramSettings settings;
  settings.Init("mivo.INI");
  EXPECT_TRUE(settings.HidePasswords);
  EXPECT_EQ(settings.DataFolder, "/mnt/shared");
  settings.Kill();
}

}  // namespace
}  // namespace mivo::app
