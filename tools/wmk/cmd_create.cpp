// wmk create: a new file, or a new table in an existing file, from a declaration in the form
// the declaration dump prints. An existing table is never replaced.
#include <iostream>

#include "runtime/core/error_state.h"
#include "runtime/files/file_declaration.h"
#include "runtime/files/statements.h"
#include "runtime/platform/file.h"
#include "tools/wmk/commands.h"
#include "tools/wmk/declaration_parser.h"
#include "tools/wmk/open_table.h"
#include "tools/wmk/store_reader.h"

namespace wmk {

// Refuses to replace a table. For an existing file it adopts the file's encryption, then builds
// the file from the declaration and creates it through the driver.
int RunCreate(const CommandLine& line) {
  const std::string* declarePath = line.Value("declare");
  if (declarePath == nullptr) return UsageError(line, "create needs --declare PATH");
  TargetFile target;
  std::string error;
  if (!ResolveTarget(line, &target, &error)) return UsageError(line, error);

  TableLayout layout;
  if (!LoadDeclaration(*declarePath, &layout)) return kExitFailure;
  // A target without a table name creates the table "UNNAMED".
  const std::string tableName = target.table.empty() ? "UNNAMED" : target.table;

  // An existing disk file: the table must be new, and its cipher decides the new table's.
  bool encrypt = (layout.attributes & mivo::files::FileAttr::Encrypt) != 0;
  uint64_t size = 0;
  {
    std::unique_ptr<mivo::platform::File> probe;
    // A file that cannot be opened leaves size 0 and is treated as new.
    if (mivo::platform::CurrentFileSystem().Open(target.diskPath, mivo::platform::OpenMode::ReadOnly,
                                                 mivo::platform::CreateMode::OpenExisting, &probe) == 0) {
      probe->Size(&size);
    }
  }
  // Only a non-empty file is read as an existing store; an empty one is created afresh.
  if (size != 0) {
    StoreReader store;
    if (StoreError e = store.Open(target.diskPath, target.password); !e.ok()) {
      ReportError(target, e);
      return kExitFailure;
    }
    std::vector<StoredTable> tables;
    if (mivo::wmk::Status st = store.Tables(&tables); !st.ok()) {
      ReportError(target, ErrorFromStatus(st));
      return kExitFailure;
    }
    for (const StoredTable& t : tables) {
      if (t.name == tableName) {
        ReportError(target, "table " + tableName + " exists already; it is not replaced");
        return kExitFailure;
      }
    }
    // The existing file's encryption overrides the declaration's Encrypt attribute.
    encrypt = store.Encrypted();
  }
  if (encrypt && target.password.empty()) {
    return UsageError(line, "an encrypted file needs its owner password (--password-file or WMK_PASSWORD)");
  }

  std::unique_ptr<BuiltFile> built;
  try {
    built = BuildFile(layout, target.DriverName(tableName), encrypt ? target.password : std::string());
  } catch (const std::invalid_argument& e) {
    std::cerr << "wmk: " << *declarePath << ": " << e.what() << "\n";
    return kExitFailure;
  }
  UseWmkDriver();
  mivo::files::Create(built->file);
  // Create reports failure through the posted error state rather than a return value.
  if (ReportPostedError(target, "creating table " + tableName)) return kExitFailure;
  std::cout << "Created table " << tableName << " in " << target.diskPath << "\n";
  return kExitOk;
}

}  // namespace wmk
