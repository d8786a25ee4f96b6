// Opening a table through the driver.
#include "tools/wmk/open_table.h"

#include <iostream>

#include "runtime/core/error_state.h"
#include "runtime/files/statements.h"
#include "runtime/files/wmk/table_definition.h"
#include "runtime/files/wmk/wmk_driver.h"
#include "tools/wmk/commands.h"
#include "tools/wmk/store_reader.h"

namespace wmk {

// Forwards to the runtime's installer. OpenTable calls it just before OPEN.
void UseWmkDriver() { mivo::wmk::InstallWmkDriver(); }

// Closes only when a descriptor was built. OpenTable resets it when OPEN fails.
OpenedTable::~OpenedTable() {
  if (built) mivo::files::Close(built->file);
}

// Returns false, printing nothing, when no error code is posted. The driver's own text is added
// only when it is non-empty and differs from the general text, so the same text is not printed
// twice.
bool ReportPostedError(const TargetFile& target, const std::string& doing) {
  const int code = mivo::ERRORCODE();
  if (code == 0) return false;
  std::string text = mivo::ERROR();
  std::cerr << "wmk: " << target.given << ": " << (doing.empty() ? "" : doing + ": ") << text
            << " (" << code << ")";
  const std::string driverText = mivo::FILEERROR();
  if (!driverText.empty() && driverText != text) std::cerr << ": " << driverText;
  std::cerr << "\n";
  return true;
}

// Steps in order: resolve the target, read the table list and stored definition with a
// StoreReader, turn the definition into a layout and descriptor, install the driver, then OPEN
// with `mode`.
int OpenTable(const CommandLine& line, int32_t mode, OpenedTable* opened) {
  std::string error;
  if (!ResolveTarget(line, &opened->target, &error)) return UsageError(line, error);
  const TargetFile& target = opened->target;
  mivo::wmk::TableDefinition definition;
  bool encrypted = false;
  {
    // The reader lets go of the file before the driver opens it.
    StoreReader store;
    if (StoreError e = store.Open(target.diskPath, target.password); !e.ok()) {
      ReportError(target, e);
      return kExitFailure;
    }
    encrypted = store.Encrypted();
    std::vector<StoredTable> tables;
    mivo::wmk::Status st = store.Tables(&tables);
    StoredTable table;
    // ChooseTable runs only when listing worked. A failed listing skips the definition read and is
    // reported from its status below.
    if (st.ok() && !ChooseTable(tables, target, &table, &error)) {
      ReportError(target, error);
      return kExitFailure;
    }
    if (st.ok()) st = store.ReadDefinition(table.number, &definition);
    if (!st.ok()) {
      ReportError(target, ErrorFromStatus(st));
      return kExitFailure;
    }
    opened->tableName = table.name;
  }
  try {
    const TableLayout layout = LayoutFromDefinition(definition, opened->tableName);
    // The password is passed only for an enciphered file; a plain file gets an empty one.
    opened->built = BuildFile(layout, target.DriverName(opened->tableName),
                              encrypted ? target.password : std::string());
  } catch (const std::invalid_argument& e) {
    ReportError(target, std::string("the stored definition cannot be used: ") + e.what());
    return kExitFailure;
  }
  UseWmkDriver();
  mivo::files::Open(opened->File(), mode);
  // With no `doing` text, the message is just the file and the error.
  if (ReportPostedError(target)) {
    opened->built.reset();  // never opened: nothing to close
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace wmk
