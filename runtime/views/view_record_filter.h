// The expression language as the files library's record-filter compiler: a driver building a
// dynamic INDEX with a filter evaluates it through this.
#pragma once

namespace mivo::views {

// Registers the compiler with the files library. Runs at static initialisation of every
// program that links the expression language; calling it again does no harm.
void InstallRecordFilterCompiler();

}  // namespace mivo::views
