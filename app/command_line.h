// The program's command line: mivo [--data-dir DIR] [--print-pdf FILE] [--help] [--version].
#pragma once

#include <string>
#include <vector>

namespace mivo::app {

struct CommandLine {
  bool help = false;
  bool version = false;
  std::string dataFolder;  // --data-dir DIR; empty = not given
  std::string printPdf;    // --print-pdf FILE: the accounts report into FILE, no window
  std::string error;       // what was wrong with the arguments; empty = nothing
};

// Reads the arguments after the program's name. Options the display toolkit takes
// ("-display", "-platform" ...) are not looked at here; everything else unknown is an error.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The text --help prints: usage, options and where the files live.
std::string HelpText();

// The text --version prints.
std::string VersionText();

}  // namespace mivo::app
