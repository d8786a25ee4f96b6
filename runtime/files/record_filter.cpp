// The register of the record-filter compiler.
#include "runtime/files/record_filter.h"

#include <atomic>

namespace mivo::files {

namespace {
// Constant-initialised, so a registration from another object's static initialiser is safe.
constinit std::atomic<RecordFilterCompiler> registered{nullptr};
}  // namespace

void SetRecordFilterCompiler(RecordFilterCompiler compiler) {
  registered.store(compiler, std::memory_order_release);
}

RecordFilterCompiler GetRecordFilterCompiler() {
  return registered.load(std::memory_order_acquire);
}

}  // namespace mivo::files
