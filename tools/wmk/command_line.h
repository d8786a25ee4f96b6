// The wmk command line: the command, the file (PATH, PATH\!TABLE or --table), and the
// options each command accepts. Parsing never touches a file; a usage error is a text for
// the caller to print with the usage (exit status 2).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace wmk {

struct CommandLine {
  std::string command;           // "info", "export" ... (empty: none given)
  bool help = false;             // --help (with or without a command)
  std::string file;              // the file argument as given
  std::optional<std::string> table;  // --table
  // Options with a value (last one wins), without their leading "--".
  std::map<std::string, std::string> values;
  // Options that may be given more than once (--picture LABEL=PICTURE).
  std::vector<std::string> pictures;
  // Flags given (--json, --raw, --blobs).
  std::map<std::string, bool> flags;

  bool Flag(const std::string& name) const { return flags.count(name) != 0; }
  const std::string* Value(const std::string& name) const {
    auto it = values.find(name);
    return it == values.end() ? nullptr : &it->second;
  }
};

// The commands wmk knows, in the order the help lists them.
const std::vector<std::string>& CommandNames();

// Parses argv (without the program name). Returns false with `*error` set on a usage error.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine* out, std::string* error);

}  // namespace wmk
