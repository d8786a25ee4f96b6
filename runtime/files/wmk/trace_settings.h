// The WMK driver's trace switches, read from the system profile (section "QWWENDMARK") when a
// file's driver instance is created.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mivo::files {
class FileDescriptor;
}

namespace mivo::wmk::trace {

struct TraceSettings {
  static constexpr const char* kSection = "QWWENDMARK";
  static constexpr const char* kDefaultFile = "WENDMARK.LOG";
  static constexpr size_t kMaxFileName = 260;

  bool on = false;                    // "Profile" nonzero
  std::string fileName = kDefaultFile;  // "TraceFile"; empty gives the default
  bool details = false;               // "Details" nonzero (see Read for ENCRYPT files)

  // Reads the switches for a file. `encrypted`: the file carries ENCRYPT; its "Details" count
  // only when `driverOptions` contains the word "ALLOWDETAILS" (letter case ignored).
  // A "TraceFile" longer than kMaxFileName characters is cut to that length.
  static TraceSettings Read(bool encrypted, std::string_view driverOptions);
  // The same for a declared file: its ENCRYPT bit and its driver string.
  static TraceSettings ForFile(const files::FileDescriptor& file);
};

// True when `options` contains "ALLOWDETAILS" as a word of its own (letter case ignored).
bool AllowsDetails(std::string_view options);

}  // namespace mivo::wmk::trace
