// The WMK record-file driver: its entry function and its installation into the driver
// register. Call InstallWmkDriver() once at start-up (it may be called again); from then on
// every file declared with DRIVER('WMK') or DRIVER('WENDMARK') runs through it.
#pragma once

#include "runtime/files/wmk/trace_settings.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/files/driver.h"

namespace mivo::wmk {

int32_t WmkEntry(files::OpCode op, files::FileDescriptor* file, files::ArgBlock* args);

// Plugs the driver into its registered descriptor ("WENDMARK"). Idempotent.
void InstallWmkDriver();

// --- Trace hook ------------------------------------------------------------------------------
// The trace settings of a file's instance, read from the system profile, section
// "QWWENDMARK", when the instance is created.
using TraceSettings = trace::TraceSettings;

// One traced operation.
struct TraceEvent {
  files::OpCode op;
  const files::FileDescriptor* file = nullptr;
  const files::KeyDescriptor* key = nullptr;  // key operations
  int keyNumber = 0;
  int32_t number = 0;               // the operation's record number or count
  int error = 0;
  std::string_view driverErrorText;  // error 90
  std::chrono::steady_clock::duration elapsed{};
  const TraceSettings* settings = nullptr;
  bool firstLine = false;            // the first line written for this instance
  // With details on: the record buffer after a record operation, the key value of
  // SETkeykey / SETkeykeyptr.
  std::string_view recordImage;
  std::string_view keyImage;
};

// Called for every operation of a traced file (settings.on); one hook for the program.
using TraceHook = void (*)(const TraceEvent& event);
void SetTraceHook(TraceHook hook);

}  // namespace mivo::wmk
