// Reading the program's options, and the text --help prints.
#include "app/command_line.h"

namespace mivo::app {
namespace {

// Options of the display toolkit that the toolkit itself reads; each takes one value.
constexpr const char* kToolkitOptionsWithValue[] = {
    "-display", "-platform", "-geometry", "-style", "-stylesheet", "-qwindowgeometry",
    "-qwindowtitle", "-qwindowicon", "-platformpluginpath", "-platformtheme",
};

// Only an exact match counts: "-display=:0" is not recognised here and ends as an unknown
// argument.
bool IsToolkitOptionWithValue(const std::string& argument) {
  for (const char* option : kToolkitOptionsWithValue) {
    if (argument == option) return true;
  }
  return false;
}

}  // namespace

// Scans left to right and returns at the first bad argument, keeping whatever was read before it;
// a repeated option with a value keeps the last one, so "--data-dir a --data-dir b" gives b.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    // Help and version only set flags and reading goes on, so "--help --bogus" still ends with an
    // error.
    if (arg == "--help" || arg == "-h") {
      line.help = true;
    } else if (arg == "--version") {
      line.version = true;
    } else if (arg == "--data-dir") {
      // The value is the next argument whatever it looks like; a missing or empty one (the option
      // last, or followed by "") is an error.
      if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
        line.error = "--data-dir needs a folder";
        return line;
      }
      line.dataFolder = arguments[++i];
    } else if (arg.rfind("--data-dir=", 0) == 0) {
      line.dataFolder = arg.substr(11);
      if (line.dataFolder.empty()) {
        line.error = "--data-dir needs a folder";
        return line;
      }
    } else if (arg == "--print-pdf") {
      if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
        line.error = "--print-pdf needs a file";
        return line;
      }
      line.printPdf = arguments[++i];
    } else if (arg.rfind("--print-pdf=", 0) == 0) {
      // 12 is the length of "--print-pdf=", so "--print-pdf=out.pdf" gives "out.pdf".
      line.printPdf = arg.substr(12);
      if (line.printPdf.empty()) {
        line.error = "--print-pdf needs a file";
        return line;
      }
    } else if (IsToolkitOptionWithValue(arg)) {
      // Skips the value along with the option; when the option comes last, i passes the end and
      // the loop stops with no error.
      ++i;  // the toolkit reads it
    } else {
      // The text names the argument ("unknown argument: -x"), and main prints it with a hint to
      // try --help.
      line.error = "unknown argument: " + arg;
      return line;
    }
  }
  return line;
}

// One fixed text, which main writes to standard output before exiting.
std::string HelpText() {
  return
      "Usage: mivo [--data-dir DIR] [--print-pdf FILE]\n"
      "\n"
      "Mivo Organizer keeps the accounts you hold at companies: company, rates, user id,\n"
      "password, referral URL and received checks, one record per account. Browse them\n"
      "sorted by company, add, change and delete them through a form, and print them.\n"
      "\n"
      "Options:\n"
      "  --data-dir DIR  keep the accounts file in DIR (created when missing)\n"
      "  --print-pdf FILE\n"
      "                  print the report of the accounts, in company order, into the\n"
      "                  PDF file FILE and exit, without opening a window (for scripts;\n"
      "                  needs no display). Exit status 0 when the file was written, 1\n"
      "                  when there was nothing to print or it could not be written\n"
      "  -h, --help      show this text and exit\n"
      "  --version       show the version and exit\n"
      "\n"
      "Where files live:\n"
      "  Accounts file   data.WMK in the data folder. The data folder is, first found:\n"
      "                  --data-dir DIR; the entry Folder= of the section [Data] in\n"
      "                  mivo.INI; $XDG_DATA_HOME/mivo; ~/.local/share/mivo. It is\n"
      "                  created on the first run.\n"
      "  Settings        mivo.INI in $XDG_CONFIG_HOME/mivo (~/.config/mivo), beside the\n"
      "                  system profile win.ini. With $MIVO_WIN_INI set, both live in\n"
      "                  that file's folder. [Options] HidePasswords=1 shows passwords\n"
      "                  masked, on the screen and in the printed report.\n"
      "\n"
      "Sharing one accounts file between machines:\n"
      "  Point the data folder of every machine at one shared folder (a network share\n"
      "  mounted on each), with --data-dir or with [Data] Folder= in mivo.INI. Each\n"
      "  running copy sees the others' changes when its list is next rebuilt; records\n"
      "  are locked while they are written, so no change is lost.\n"
      "\n"
      "Exit status: 0 when the program ended normally, 1 when it could not start (no\n"
      "display, a data folder that cannot be created or written, a wrong argument).\n"
      "\n"
      "In the program, F1 or a window's Help button opens the help window.\n";
}

std::string VersionText() { return "Mivo Organizer 1.0\n"; }

}  // namespace mivo::app
