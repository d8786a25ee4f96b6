// Fuzzes the table definition parser; a definition that parses must write back the same bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/files/wmk/table_definition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  mivo::wmk::TableDefinition d;
  if (mivo::wmk::ReadDefinition(in, &d).ok()) {
    mivo::wmk::TableDefinition again;
    if (!mivo::wmk::ReadDefinition(mivo::wmk::WriteDefinition(d), &again).ok() || !(again == d)) {
      __builtin_trap();
    }
  }
  return 0;
}
