// wmk build and wmk pack: rebuilding keys and rewriting the file without free space, through
// BUILD and PACK on a table opened for exclusive use.
#include <iostream>

#include "runtime/core/error_state.h"
#include "runtime/files/statements.h"
#include "tools/wmk/commands.h"
#include "tools/wmk/field_text.h"
#include "tools/wmk/open_table.h"

namespace wmk {

namespace {
// Read-write access that denies every other opener, as BUILD and PACK are run here.
constexpr int32_t kExclusive = mivo::files::AccessMode::ReadWrite | mivo::files::AccessMode::DenyAll;
}

// With --key, only that key is rebuilt, found by the first matching label. Otherwise every key of
// the table is rebuilt.
int RunBuild(const CommandLine& line) {
  OpenedTable table;
  if (int status = OpenTable(line, kExclusive, &table)) return status;
  mivo::files::FileDescriptor& file = table.File();
  if (const std::string* label = line.Value("key")) {
    mivo::files::KeyDescriptor* key = nullptr;
    for (int k = 1; k <= file.keyCount && key == nullptr; ++k) {
      if (NamesLabel(*label, file.Key(k).label)) key = &file.Key(k);
    }
    if (key == nullptr) {
      ReportError(table.target, "no key " + *label + " in table " + table.tableName);
      return kExitFailure;
    }
    mivo::files::Build(*key);
    if (ReportPostedError(table.target, "building " + key->label)) return kExitFailure;
    std::cout << "Built key " << key->label << "\n";
    return kExitOk;
  }
  // Every key, whether or not its entries look complete.
  mivo::files::Send(file, "FULLBUILD=ON");
  // The FULLBUILD option is sent before Build so that it applies to this build.
  mivo::files::Build(file);
  if (ReportPostedError(table.target, "building the keys")) return kExitFailure;
  std::cout << "Built " << static_cast<int>(file.keyCount) << " key(s) of table " << table.tableName << "\n";
  return kExitOk;
}

int RunPack(const CommandLine& line) {
  OpenedTable table;
  if (int status = OpenTable(line, kExclusive, &table)) return status;
  mivo::files::FileDescriptor& file = table.File();
  // The file's size in bytes is read before and after PACK, and both figures are printed.
  const int32_t before = mivo::files::Bytes(file);
  mivo::files::Pack(file);
  if (ReportPostedError(table.target, "packing")) return kExitFailure;
  const int32_t after = mivo::files::Bytes(file);
  std::cout << "Packed " << table.target.diskPath << " (" << before << " -> " << after << " bytes)\n";
  return kExitOk;
}

}  // namespace wmk
