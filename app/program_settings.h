// The program's settings in "mivo.INI": the INI manager of the program with the entries that
// are the program's own.
//
//   [Options] HidePasswords=0|1   passwords shown as a mask in the list and on the form
//   [Data]    Folder=DIR          the data folder (see file_locations.h); read, never written
#pragma once

#include <atomic>
#include <string>

#include "framework/ini_file.h"

namespace mivo::app {

constexpr const char* kOptionsSection = "Options";
constexpr const char* kHidePasswordsKey = "HidePasswords";

class ProgramSettings : public INIClass {
 public:
  using INIClass::Fetch;
  using INIClass::Update;

  // Reads the program's entries (Init calls it).
  void Fetch() override;
  // Writes the program's entries (the entry calls it when the frame has closed).
  void Update() override;

  // Off unless the user chose it. Read by every browse and form thread.
  std::atomic<bool> HidePasswords{false};
  // The data folder named in the settings; empty when none is.
  std::string DataFolder;
};

// The program's INI manager.
extern ProgramSettings INIMgr;

}  // namespace mivo::app
