// The number of the running program thread, as the program sees it.
//
// The window engine runs program code on at most 64 threads, numbered from 1; it records the
// number here when a thread starts running program code and clears it (0) when it stops. Code
// below the window engine (the framework's per-thread state, procedure names) reads it here, so
// it needs no window engine to ask.
#pragma once

namespace mivo {

// The calling thread's number: 1..64 on a thread that runs program code, 0 on any other.
int RunningThreadNumber();

// Records the calling thread's number (0 = not a program thread). Called by the window engine.
void SetRunningThreadNumber(int number);

}  // namespace mivo
