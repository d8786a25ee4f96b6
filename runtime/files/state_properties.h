// File properties that tell how a file's sequential access stands, answered by a driver to
// GET_PROPERTY (as decimal text) and never set: the file manager saves and restores a file's
// state from them, so that what it saves is what the file is doing, whoever set it.
#pragma once

#include <cstdint>

namespace mivo::files {

// The number (from 1) of the key that drives sequential access, "0" in record order.
constexpr int32_t kPropSequenceKey = 0x7350;
// "1" when the current record is held by this file, else "0".
constexpr int32_t kPropCurrentHeld = 0x7351;
// "1" when the current record is watched (its next PUT or DELETE checks it), else "0".
constexpr int32_t kPropCurrentWatched = 0x7352;

}  // namespace mivo::files
