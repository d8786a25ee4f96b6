// The file a command works on: the disk file and table named by FILE (PATH, PATH\!TABLE or
// --table), the owner password from --password, --password-file or WMK_PASSWORD, and the
// choice of a table when none is named. The password is never printed.
#pragma once

#include <string>
#include <vector>

#include "tools/wmk/command_line.h"

namespace wmk {

class StoreReader;
struct StoreError;
struct StoredTable;

struct TargetFile {
  std::string given;     // FILE as given, for messages
  std::string diskPath;  // the disk file (".WMK" added when the name has no extension)
  std::string table;     // upper case; empty when none was named
  std::string password;  // empty for none

  // The name the driver opens: "disk\!TABLE".
  std::string DriverName(const std::string& tableName) const;
};

// Fills `target` from the command line. False with `*error` when the password file cannot be
// read.
bool ResolveTarget(const CommandLine& line, TargetFile* target, std::string* error);

// The table to work on: the named one, else the file's only table, else "UNNAMED". False with
// `*error` (naming the tables there are) when there is no such table or the choice is open.
bool ChooseTable(const std::vector<StoredTable>& tables, const TargetFile& target,
                 StoredTable* chosen, std::string* error);

// Prints "wmk: FILE: text" on standard error.
void ReportError(const TargetFile& target, const std::string& text);
// Prints "wmk: FILE: text (code)" on standard error.
void ReportError(const TargetFile& target, const std::string& text, int code);
// Prints a reader's error: "wmk: FILE: text (code)" and its detail after a colon.
void ReportError(const TargetFile& target, const StoreError& error);

}  // namespace wmk
