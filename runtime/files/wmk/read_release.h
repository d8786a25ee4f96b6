// Lets go of the reader slots that a program keeps between reads once it stops reading.
//
// A station that reads keeps its reader slot from one read to the next (see
// PhysicalFile::LeaveKeepingRead), so that a scan pays neither the lock calls nor the header
// refresh per record. A program that stops reading must not keep it: every commit of another
// station waits for all slots. One thread per program, started by the first kept slot, looks at
// the files with a kept slot every couple of milliseconds and lets the slot of each file go
// once no read has come for that long.
#pragma once

#include <chrono>

namespace mivo::wmk {

class PhysicalFile;

// How long a kept slot outlives the last read.
constexpr std::chrono::milliseconds kKeptReadIdle{2};

// `file` keeps its slot now (called by it, its mutex held).
void NoteKeptRead(PhysicalFile* file);
// `file` is going away (its destructor).
void ForgetKeptRead(PhysicalFile* file);
// Changes in a child process after fork(): locks kept by the parent are not the child's.
uint64_t ForkGeneration();

}  // namespace mivo::wmk
