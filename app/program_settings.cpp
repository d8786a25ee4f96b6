// The program's own entries of "mivo.INI".
#include "app/program_settings.h"

#include "app/file_locations.h"

namespace mivo::app {

ProgramSettings INIMgr;

void ProgramSettings::Fetch() {
  const std::string hide = TryFetch(kOptionsSection, kHidePasswordsKey);
  // Any value but an empty one or "0" turns hiding on.
  HidePasswords = !hide.empty() && hide != "0";
  DataFolder = TryFetch(kDataSection, kDataFolderKey);
}

void ProgramSettings::Update() {
  // Only HidePasswords is written; the data folder is read but never saved.
  Update(kOptionsSection, kHidePasswordsKey, HidePasswords ? "1" : "0");
}

}  // namespace mivo::app
