// A copy in memory of a record file as it was at one moment, read through the same File
// interface as the disk. The tool's readers (info, check, stats, salvage) copy the file under a
// reader slot and let the slot go at once, so that stations commit while they walk it, and
// still see one consistent state: every commit wholly or not at all.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/platform/file.h"

namespace wmk {

// Files up to this size are copied; a larger one is read in place under the reader slot for
// as long as it is open (stations wait for their commits meanwhile).
constexpr uint64_t kMaxSnapshotBytes = uint64_t(1) << 30;

// Reads the first `size` bytes of `file` into a snapshot. Call it while holding a reader slot
// of `file`. Returns 0 or the read's error; a file that turns out shorter gives 30 (read fault).
mivo::platform::IoError TakeSnapshot(mivo::platform::File& file, uint64_t size,
                                     std::unique_ptr<mivo::platform::File>* snapshot);

}  // namespace wmk
