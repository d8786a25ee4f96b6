// The help texts of wmk.
#include "tools/wmk/usage.h"

namespace wmk {

namespace {

// Appended to the overview and to every command's help, after the command texts.
constexpr const char* kFileHelp =
    "FILE is PATH, PATH\\!TABLE or PATH --table TABLE (\".WMK\" is added when PATH has no\n"
    "extension). Without a table, a file's only table is used.\n"
    "For an encrypted file give the owner password with --password-file F (its first line)\n"
    "or in the environment variable WMK_PASSWORD. --password P also works, but a password on\n"
    "the command line can be seen by other users of the machine in the process list.\n";

// One command's help: name is what Find matches, usage is the synopsis shown in the overview, in
// usage errors and at the top of the command help, and text is the longer description.
struct CommandText {
  const char* name;
  const char* usage;
  const char* text;
};

// The order here is the order of the overview's command list. A usage that runs over more than one
// line carries its own newline and indentation, as for export and import, and each text ends in a
// newline so it can be appended as it stands.
const CommandText kCommands[] = {
    {"info", "wmk info FILE [--json]",
     "Shows the tables of the file and, for the chosen table, its fields (label, type, size,\n"
     "picture), keys (label, attributes, components), memos and record count, and the file's\n"
     "size, pages per level, compressed pages and change counter. --json prints one JSON\n"
     "object.\n"},
    {"check", "wmk check FILE [--json]",
     "Checks the whole file without changing it (safe while other stations use it): every\n"
     "page reachable and well formed, the order of records, table definitions, every key\n"
     "holding exactly one entry per data record, the record counts and the memo chunks.\n"
     "Exit status 0 when the file is sound, 1 otherwise (the last line names the first\n"
     "problem found).\n"},
    {"export",
     "wmk export FILE [--key LABEL] [--filter EXPR] [--order EXPR] [--format csv|json]\n"
     "                [--raw] [--blobs] [--picture LABEL=PICTURE ...] [--out PATH]",
     "Writes the records (in record order, in the order of --key, or of the --order\n"
     "expression; only those for which --filter is true) as CSV with a header row (the\n"
     "default) or as a JSON array of objects, to standard output or to --out PATH.\n"
     "Texts are written whole without trailing blanks, numbers in plain decimal, DATE and\n"
     "TIME through the pictures @D10 and @T4 (as stored numbers with --raw);\n"
     "--picture LABEL=PICTURE formats a field through another picture. MEMOs are written as\n"
     "text; BLOBs as base64, in CSV only with --blobs.\n"},
    {"import", "wmk import FILE --csv PATH [--commit-every N] [--progress-log PATH] [--raw]\n"
     "                [--picture LABEL=PICTURE ...]",
     "Adds the rows of a CSV file whose first row names the fields (labels with or without\n"
     "their prefix, any case). Values are read back through the same pictures as export\n"
     "uses. Rows are committed in transactions of N rows (default 1000). On the first bad\n"
     "row (unknown column, value that does not fit its field or picture, duplicate in a\n"
     "unique key) the error names its line and column, the rows of that transaction are\n"
     "taken back and earlier transactions stay; the exit status is then 1.\n"
     "--progress-log PATH appends a line \"committed N\" to PATH after every commit (N: the\n"
     "rows committed so far), written out at once: an import that was stopped tells how many\n"
     "of its first rows are in the file.\n"},
    {"create", "wmk create FILE --declare PATH",
     "Creates the file (or a new table in an existing file) from a declaration in the form\n"
     "that 'wmk dump' prints. An existing table is never overwritten.\n"},
    {"dump", "wmk dump FILE",
     "Prints the table's declaration and every record in the driver's dump format.\n"},
    {"build", "wmk build FILE [--key LABEL]", "Rebuilds one key, or all keys of the table.\n"},
    {"pack", "wmk pack FILE", "Rewrites the file without free space.\n"},
    {"salvage", "wmk salvage FILE --out NEW [--declare PATH]",
     "For a damaged file: reads it page by page, without trusting its tree, and copies every\n"
     "data record that can still be read, with its memos, into the new file NEW (never an\n"
     "existing one) with the same declaration; every key is built anew. A page that does\n"
     "not read loses only its own records. When the table's definition itself is lost, give\n"
     "the declaration with --declare PATH (the form 'wmk dump' prints). The report names the\n"
     "records copied, the pages that could not be read, the records known to be lost and\n"
     "those refused (a duplicate in a unique key). FILE is only read.\n"
     "Exit status 0 when everything was copied, 3 when NEW was written but something could\n"
     "not be read or copied, 1 when nothing could be salvaged.\n"},
    {"stats", "wmk stats FILE [--json]",
     "Shows page and block statistics: pages per size block, free space between blocks,\n"
     "pages per level, compressed pages.\n"},
};

// Linear search with an exact, case-sensitive comparison; it returns null for an unknown command,
// which the callers turn into the general texts.
const CommandText* Find(const std::string& command) {
  for (const CommandText& text : kCommands) {
    if (command == text.name) return &text;
  }
  return nullptr;
}

}  // namespace

std::string OverviewHelp() {
  // The overview opens with the general synopsis and a one-line description of the tool before the
  // command list.
  std::string out =
      "Usage: wmk COMMAND FILE [OPTIONS]\n"
      "Inspects, checks, exports, imports and maintains WMK record files.\n\nCommands:\n";
  // Each usage gets two spaces of indentation; the continuation line of a multi-line usage keeps
  // only the indentation written into it.
  for (const CommandText& text : kCommands) out.append("  ").append(text.usage).append("\n");
  // A blank line separates the command list from the FILE help.
  out.append("\n").append(kFileHelp);
  // The closing lines point to the per-command help and list the exit statuses shared by the
  // commands.
  out.append(
      "\nwmk COMMAND --help shows more about a command.\n"
      "Exit status: 0 done, 1 the file or its data gave an error, 2 usage error,\n"
      "3 (salvage) the new file was written but not everything could be copied.\n");
  return out;
}

std::string CommandHelp(const std::string& command) {
  const CommandText* text = Find(command);
  // An unknown command gets the whole overview rather than an error.
  if (text == nullptr) return OverviewHelp();
  std::string out = "Usage: ";
  // The command help is its usage, a blank line, its text, a blank line and then the FILE help.
  out.append(text->usage).append("\n\n").append(text->text).append("\n").append(kFileHelp);
  return out;
}

std::string CommandUsage(const std::string& command) {
  const CommandText* text = Find(command);
  // For usage errors, an unknown command gets the generic one-line usage.
  if (text == nullptr) return "Usage: wmk COMMAND FILE [OPTIONS] (wmk --help for more)\n";
  // For "pack" this gives "Usage: wmk pack FILE" followed by "(wmk pack --help for more)" on the
  // next line.
  return std::string("Usage: ") + text->usage + "\n(wmk " + command + " --help for more)\n";
}

}  // namespace wmk
