// Byte-run coding of a page body: alternating literal and repeat runs with counts in 7-bit
// groups, least significant group first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/files/wmk/status.h"

namespace mivo::wmk {

// Codes `data`; returns false (leaving `out` unspecified) when the data holds no run of 4 or
// more equal bytes, in which case it is stored as it stands.
bool CompressRuns(const uint8_t* data, size_t length, std::vector<uint8_t>* out);

// Expands `in` into exactly `outLength` bytes at `out`. A count that would run past
// `outLength`, a stream that ends early, or anything but zero counts after the last byte
// is a corruption.
Status ExpandRuns(const uint8_t* in, size_t inLength, uint8_t* out, size_t outLength);

}  // namespace mivo::wmk
