// Parsing of the wmk command line against the option table of each command.
#include "tools/wmk/command_line.h"

#include <algorithm>

namespace wmk {

namespace {

// How an option takes its argument: Flag takes none, Value takes one (the last given wins),
// Repeated takes one each time and keeps them all.
enum class Arity { Flag, Value, Repeated };

struct OptionSpec {
  const char* name;
  Arity arity;
};

// Options every command that opens a file accepts.
const std::vector<OptionSpec> kFileOptions = {
    {"table", Arity::Value}, {"password", Arity::Value}, {"password-file", Arity::Value}};

// A command name with the options it accepts besides the shared file options.
struct CommandSpec {
  const char* name;
  std::vector<OptionSpec> options;
};

// Built once on first use; this order is the order CommandNames reports, and the lookup in
// ParseCommandLine keeps the last entry whose name matches.
const std::vector<CommandSpec>& Commands() {
  static const std::vector<CommandSpec> commands = {
      {"info", {{"json", Arity::Flag}}},
      {"check", {{"json", Arity::Flag}}},
      {"export",
       {{"key", Arity::Value}, {"filter", Arity::Value}, {"order", Arity::Value},
        {"format", Arity::Value}, {"raw", Arity::Flag}, {"blobs", Arity::Flag},
        {"picture", Arity::Repeated}, {"out", Arity::Value}}},
      {"import",
       {{"csv", Arity::Value}, {"commit-every", Arity::Value}, {"picture", Arity::Repeated},
        {"raw", Arity::Flag}, {"progress-log", Arity::Value}}},
      {"create", {{"declare", Arity::Value}}},
      {"dump", {}},
      {"build", {{"key", Arity::Value}}},
      {"pack", {}},
      {"salvage", {{"out", Arity::Value}, {"declare", Arity::Value}}},
      {"stats", {{"json", Arity::Flag}}},
  };
  return commands;
}

// The command's own options are searched before the shared file options, so a command option of
// the same name would win; an unknown name gives null.
const OptionSpec* FindOption(const CommandSpec& command, const std::string& name) {
  for (const OptionSpec& option : command.options) {
    if (name == option.name) return &option;
  }
  for (const OptionSpec& option : kFileOptions) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

}  // namespace

const std::vector<std::string>& CommandNames() {
  // The names are copied out of Commands once, on the first call, and kept for the rest of the
  // program.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const CommandSpec& command : Commands()) out.emplace_back(command.name);
    return out;
  }();
  return names;
}

// Works in three steps: leading help switches, the command name, then options and positional
// arguments; on a usage error out may be left partly filled.
bool ParseCommandLine(const std::vector<std::string>& args, CommandLine* out, std::string* error) {
  *out = CommandLine();
  size_t i = 0;
  // Leading --help (or -h) without a command.
  while (i < args.size() && (args[i] == "--help" || args[i] == "-h")) {
    out->help = true;
    ++i;
  }
  // Help switches with nothing after them are a request for the general help, not an error.
  if (i == args.size()) {
    if (out->help) return true;
    *error = "no command given";
    return false;
  }
  out->command = args[i++];
  const CommandSpec* spec = nullptr;
  for (const CommandSpec& command : Commands()) {
    if (out->command == command.name) spec = &command;
  }
  if (spec == nullptr) {
    // "help" is not in the command table; it takes an optional command name as its next argument
    // and ignores anything after it. Example: "help export" sets help with command "export", while
    // "help foo" fails.
    if (out->command == "help") {
      // "wmk help [COMMAND]"
      out->help = true;
      out->command = i < args.size() ? args[i] : "";
      if (!out->command.empty() &&
          std::find(CommandNames().begin(), CommandNames().end(), out->command) ==
              CommandNames().end()) {
        *error = "unknown command '" + out->command + "'";
        return false;
      }
      return true;
    }
    *error = "unknown command '" + out->command + "'";
    return false;
  }

  std::vector<std::string> positional;
  bool optionsEnded = false;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Only arguments starting with "--" and the exact "-h" are options; "-", "-x" and anything
    // after "--" count as positional.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-' || (arg[1] != '-' && arg != "-h")) {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // --help after a command is noted but parsing goes on, so an unknown option still fails; only
    // the FILE checks at the end are skipped.
    if (arg == "--help" || arg == "-h") {
      out->help = true;
      continue;
    }
    std::string name = arg.substr(2);
    std::optional<std::string> inlineValue;
    // "--name=value" splits at the first '='; "--out=" gives an empty value.
    if (size_t eq = name.find('='); eq != std::string::npos) {
      inlineValue = name.substr(eq + 1);
      name.resize(eq);
    }
    const OptionSpec* option = FindOption(*spec, name);
    if (option == nullptr) {
      *error = "unknown option --" + name + " for '" + out->command + "'";
      return false;
    }
    if (option->arity == Arity::Flag) {
      // Even an empty inline value makes a flag an error, as in "--json=".
      if (inlineValue) {
        *error = "option --" + name + " takes no value";
        return false;
      }
      out->flags[name] = true;
      continue;
    }
    std::string value;
    if (inlineValue) {
      value = *inlineValue;
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      *error = "option --" + name + " needs a value";
      return false;
    }
    // --table goes to its own field rather than to values, and every Repeated option lands in
    // pictures whatever its name.
    if (name == "table") {
      out->table = value;
    } else if (option->arity == Arity::Repeated) {
      out->pictures.push_back(value);
    } else {
      out->values[name] = value;
    }
  }
  // With help asked for, no FILE is required and extra arguments are not checked.
  if (out->help) return true;
  if (positional.empty()) {
    *error = "'" + out->command + "' needs a FILE";
    return false;
  }
  if (positional.size() > 1) {
    *error = "unexpected argument '" + positional[1] + "'";
    return false;
  }
  out->file = positional[0];
  if (out->file.empty()) {
    *error = "the FILE name is empty";
    return false;
  }
  // The two password sources exclude each other; which one is then used is up to the caller.
  if (out->Value("password") && out->Value("password-file")) {
    *error = "give either --password or --password-file, not both";
    return false;
  }
  return true;
}

}  // namespace wmk
