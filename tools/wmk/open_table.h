// Opening a table through the driver's statements, as the program does: the table's stored
// definition is read (the declaration lives only in the file), turned into a file descriptor
// and the file is opened with OPEN. Errors are reported on standard error.
#pragma once

#include <memory>
#include <string>

#include "tools/wmk/command_line.h"
#include "tools/wmk/table_layout.h"
#include "tools/wmk/target_file.h"

namespace wmk {

struct OpenedTable {
  TargetFile target;
  std::string tableName;
  std::unique_ptr<BuiltFile> built;
  mivo::files::FileDescriptor& File() { return built->file; }
  ~OpenedTable();
};

// Opens the table the command line names with `mode` (access_mode.h). Returns the exit
// status: 0 with `*opened` ready, else the error was reported.
int OpenTable(const CommandLine& line, int32_t mode, OpenedTable* opened);

// After a statement: when it posted an error, reports it ("wmk: FILE: text (code)", with the
// driver's own text for error 90) and returns true.
bool ReportPostedError(const TargetFile& target, const std::string& doing = {});

// Makes sure the WMK driver is installed.
void UseWmkDriver();

}  // namespace wmk
