// Fuzzes the record parsers: the records part of a page (first byte: record count) and the
// record kinds (each parsed record's key and data).
#include <cstddef>
#include <cstdint>

#include "runtime/files/wmk/page_format.h"
#include "runtime/files/wmk/record_kinds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  mivo::wmk::Page page;
  if (!mivo::wmk::ParsePageRecords(data + 1, size - 1, data[0], &page).ok()) return 0;
  for (const mivo::wmk::PageRecord& r : page.records) {
    mivo::wmk::ParsedRecord parsed;
    (void)mivo::wmk::ParseRecord(r.Key(), r.Data(), true, &parsed);
    (void)mivo::wmk::ParseRecord(r.Key(), r.Data(), false, &parsed);
  }
  return 0;
}
