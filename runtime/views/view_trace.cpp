// View trace settings and lines.
#include "runtime/views/view_trace.h"

#include <cinttypes>
#include <cstdio>

#include "runtime/core/error_state.h"
#include "runtime/platform/profile.h"

namespace mivo::views {

// Each setting falls back to the default passed to the profile reader: tracing off, "VIEW.LOG" and
// TraceIntoFiles off. A TraceFile entry that is present but empty also becomes "VIEW.LOG", and a
// longer name is cut to its first 260 characters rather than refused.
ViewTraceSettings ReadViewTraceSettings() {
  ViewTraceSettings settings;
  settings.on = platform::GetProfileInt("QWVIEW", "Profile", 0) != 0;
  settings.fileName = platform::GetProfileString("QWVIEW", "TraceFile", "VIEW.LOG");
  if (settings.fileName.empty()) settings.fileName = "VIEW.LOG";
  if (settings.fileName.size() > kMaxTraceFileName) settings.fileName.resize(kMaxTraceFileName);
  settings.traceIntoFiles = platform::GetProfileInt("QWVIEW", "TraceIntoFiles", 0) != 0;
  return settings;
}

std::string FormatViewTraceLine(const void* view, const char* operation, const std::string& label,
                                int error, long reads, std::chrono::steady_clock::duration elapsed) {
  char prefix[40];
  std::snprintf(prefix, sizeof prefix, "VIEW:%lX:",
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(view)));
  std::string line = prefix;
  const std::string call = std::string(operation) + "(" + label + ")";
  char field[300];
  // "%-18s" pads a short call text to 18 characters but never cuts a longer one; only text past
  // the 299 bytes the buffer holds is lost.
  std::snprintf(field, sizeof field, "%-18s", call.c_str());
  line += field;
  // Codes 0 and -1 both leave the error part out of the line.
  if (error != 0 && error != -1) {
    line += "Error: ";
    line += ErrorText(error);
    line += " ";
  }
  if (reads >= 0) {
    line += "Reads: ";
    line += std::to_string(reads);
    line += " ";
  }
  // The elapsed time is cut down, not rounded, to whole hundredths: 1234 ms gives 123 hundredths,
  // printed "1.23 secs", and 9 ms prints "0.00 secs".
  const long hundredths = static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 10);
  char time[64];
  std::snprintf(time, sizeof time, "Time Taken: %ld.%02ld secs\r\n", hundredths / 100,
                hundredths % 100);
  line += time;
  return line;
}

bool AppendViewTraceLine(const std::string& fileName, const std::string& line) {
  FILE* file = std::fopen(fileName.c_str(), "ab");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(line.data(), 1, line.size(), file) == line.size();
  // fclose runs even after a short write, so the file is closed on every path; the result is true
  // only when both the write and the close succeed.
  return std::fclose(file) == 0 && ok;
}

}  // namespace mivo::views
