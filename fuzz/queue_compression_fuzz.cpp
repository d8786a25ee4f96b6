// Record compression under arbitrary input: any text must expand safely or be refused, and
// any record must come back unchanged after compression.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/queue/record_compression.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes give the expected record size; the rest is the compressed text.
  size_t recordSize = data[0] | (static_cast<size_t>(data[1]) << 8);
  std::vector<uint8_t> out(recordSize + 1);
  mivo::DecompressRecord(data + 2, size - 2, out.data(), recordSize);
  mivo::DecompressRecordPrefix(data + 2, size - 2, out.data(), recordSize);

  // The whole input as a record: compressed with room to spare, it must round-trip.
  std::vector<uint8_t> packed(size + size / 32 + 16);
  size_t length = mivo::CompressRecord(data, size, packed.data(), packed.size());
  if (length == 0) std::abort();
  std::vector<uint8_t> back(size);
  if (!mivo::DecompressRecord(packed.data(), length, back.data(), size)) std::abort();
  if (std::memcmp(back.data(), data, size) != 0) std::abort();
  return 0;
}
