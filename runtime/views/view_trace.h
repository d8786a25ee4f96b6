// The view trace: its settings from the system profile (section "QWVIEW") and the line each
// traced view operation appends to the trace file.
//
//   [QWVIEW]
//   Profile=1              ; nonzero: trace every view operation
//   TraceFile=VIEW.LOG     ; the trace file (at most 260 characters; empty: "VIEW.LOG")
//   TraceIntoFiles=1       ; the view's TraceIntoFiles flag
//
// A line names the view as "VIEW:%lX:" (its identity in hexadecimal), then the operation and
// the primary file's label left-justified in 18 characters, the error if any, the file reads
// the operation made when TraceIntoFiles is on, and the elapsed time:
//   VIEW:7F3A2C001234:NEXT(DATA)        Reads: 3 Time Taken: 0.00 secs
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace mivo::views {

struct ViewTraceSettings {
  bool on = false;             // "Profile"
  std::string fileName;        // "TraceFile"
  bool traceIntoFiles = false; // "TraceIntoFiles"
};

constexpr size_t kMaxTraceFileName = 260;

// Reads the settings from the system profile.
ViewTraceSettings ReadViewTraceSettings();

// The text of one trace line (with its CR LF). `reads` < 0 leaves the reads out.
std::string FormatViewTraceLine(const void* view, const char* operation, const std::string& label,
                                int error, long reads, std::chrono::steady_clock::duration elapsed);

// Appends a line to the trace file; false when the file cannot be written.
bool AppendViewTraceLine(const std::string& fileName, const std::string& line);

}  // namespace mivo::views
