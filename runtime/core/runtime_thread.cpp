// The running program thread's number, one per system thread.
#include "runtime/core/runtime_thread.h"

namespace mivo {
namespace {
thread_local int t_number = 0;
}  // namespace

int RunningThreadNumber() { return t_number; }
void SetRunningThreadNumber(int number) { t_number = number; }

}  // namespace mivo
