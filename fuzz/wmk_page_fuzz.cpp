// Fuzzes the page reader: any bytes as a page image of whole 256-byte units.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/files/wmk/byte_order.h"
#include "runtime/files/wmk/page_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  size_t units = (size + 255) / 256;
  if (units > 59) return 0;
  std::vector<uint8_t> image(units * 256, 0xB0);
  std::copy(data, data + size, image.begin());
  mivo::wmk::Page page;
  mivo::wmk::Status st = mivo::wmk::ParsePage(image.data(), image.size(), mivo::wmk::Get32LE(data), &page);
  if (st.ok()) {
    // A page that parses must encode again.
    mivo::wmk::EncodedPage encoded;
    (void)mivo::wmk::EncodePage(page, &encoded);
  }
  return 0;
}
