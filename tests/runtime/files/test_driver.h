// An in-memory driver ("TESTDRV") for exercising the common path of the driver interface:
// tables of records kept by file name, every call recorded, failures injectable.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/files/driver.h"

namespace mivo::files::testing {

// One call that reached the driver's Run (or was refused by its pre-check).
struct RecordedCall {
  OpCode op{};
  FileDescriptor* file = nullptr;
  const DriverInstance* instance = nullptr;
  bool wasOpen = false;  // the instance's state when the call came
  int keyNumber = 0;
  int secondKeyNumber = 0;
  int32_t mode = 0, pointer = 0, seconds = 0, count = 0, property = 0, index = 0, blob = 0;
  uint32_t length = 0;
  std::string text, filter;
};

struct TestDriverState {
  std::mutex mutex;
  std::map<std::string, std::vector<std::string>> tables;  // file name -> records
  std::vector<RecordedCall> calls;
  std::map<OpCode, int> failRun;       // the next Run of the op gives this error
  int failCreate = 0;                  // the next instance creation gives this error
  OpCode postStepOp = OpCode::Unused0; // PostStep of this op gives postStepError
  int postStepError = 0;
  bool tracing = false;
  std::vector<std::string> traceLines;  // "NAME(label) error"
  int instancesCreated = 0;
  int instancesDiscarded = 0;

  std::vector<RecordedCall> Calls();
  std::vector<RecordedCall> CallsOf(OpCode op);
};

TestDriverState& TestState();
// Clears the state between tests.
void ResetTestDriver();
// The driver, registered as "TESTDRV" on first use. It supports every code but PACK, STREAM,
// CLEAR and the view operations.
DriverDescriptor& TestDriver();

}  // namespace mivo::files::testing
