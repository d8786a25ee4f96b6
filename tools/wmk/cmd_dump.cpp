// wmk dump: the table's declaration and every record, in record order, in the driver
// trace's dump format (lines end with CR LF).
#include <iostream>

#include "runtime/core/error_state.h"
#include "runtime/files/statements.h"
#include "runtime/files/wmk/dump_declaration.h"
#include "runtime/files/wmk/dump_record.h"
#include "tools/wmk/commands.h"
#include "tools/wmk/open_table.h"

namespace wmk {

int RunDump(const CommandLine& line) {
  OpenedTable table;
  if (int status = OpenTable(line, mivo::files::AccessMode::ReadOnly | mivo::files::AccessMode::DenyNone, &table)) {
    return status;
  }
  mivo::files::FileDescriptor& file = table.File();
  std::string out;
  mivo::wmk::AppendDeclarationDump(&out, file, "WENDMARK");
  std::cout << out;
  mivo::files::Set(file);
  for (;;) {
    mivo::files::Next(file);
    if (mivo::ERRORCODE() == mivo::errors::RecordNotAvailable) break;
    if (ReportPostedError(table.target, "reading")) return kExitFailure;
    out.clear();
    mivo::wmk::AppendRecordDump(&out, file);
    std::cout << out;
  }
  std::cout.flush();
  return std::cout ? kExitOk : kExitFailure;
}

}  // namespace wmk
