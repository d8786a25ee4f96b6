// Fuzzes run expansion: the first two bytes give the expanded size, the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/files/wmk/page_compression.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t outSize = size_t(data[0]) | (size_t(data[1]) << 8);
  std::vector<uint8_t> out(outSize);
  (void)mivo::wmk::ExpandRuns(data + 2, size - 2, out.data(), out.size());
  // Whatever comes in also compresses and expands back to itself.
  std::vector<uint8_t> packed;
  if (mivo::wmk::CompressRuns(data, size, &packed)) {
    std::vector<uint8_t> back(size);
    if (!mivo::wmk::ExpandRuns(packed.data(), packed.size(), back.data(), back.size()).ok() ||
        !std::equal(back.begin(), back.end(), data)) {
      __builtin_trap();
    }
  }
  return 0;
}
