// Opening a command's record file for direct reading.
#include "tools/wmk/open_store.h"

#include <string>

#include "tools/wmk/commands.h"

namespace wmk {

int OpenTargetStore(const CommandLine& line, TargetFile* target, StoreReader* store) {
  std::string error;
  if (!ResolveTarget(line, target, &error)) return UsageError(line, error);
  if (StoreError e = store->Open(target->diskPath, target->password); !e.ok()) {
    ReportError(*target, e);
    return kExitFailure;
  }
  return 0;
}

}  // namespace wmk
