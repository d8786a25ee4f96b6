// The lock region of a record file: where stations take the byte-range locks that share one
// file between them (reader slots, the update lock, the marks of stations waiting for them, and
// the lock byte of each record and table number). Every reader of the file, the driver and the
// tools alike, takes its locks at these offsets.
#pragma once

#include <cstdint>

namespace mivo::wmk {

// The lock region: byte-range locks far beyond any data.
constexpr uint64_t kLockBase = 0x80000000ull;
// Reader slots are the bytes kLockBase .. kLockBase + kReaderSlots - 1: a reader holds one
// shared; a commit (the writer lock) holds them all exclusively.
constexpr uint32_t kReaderSlots = 1023;
constexpr uint64_t kUpdateLockAt = kLockBase + 1023;
// Held shared by every station that waits for the update lock, so that a station about to
// take it can see that others wait and let them go first.
constexpr uint64_t kUpdateWaitAt = kLockBase + 1024;
// Held shared by every station that waits for all reader slots (to commit), so that readers
// let it go first; the byte of number 0, which is never issued.
constexpr uint64_t kWriterWaitAt = kLockBase + 1025;
// The lock byte of a record number (HOLD, PUT, DELETE) or of a table number (LOCK).
inline constexpr uint64_t NumberLockAt(uint32_t number) {
  return kLockBase + 1024 + uint64_t(number) + 1;
}

}  // namespace mivo::wmk
