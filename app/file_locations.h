// Where the program keeps its files: the data folder that holds the accounts file ("data",
// on disk data.WMK) and the settings folder that holds "mivo.INI" beside the system profile.
//
// The data folder is, first found: the --data-dir option, the "Folder" entry of the "Data"
// section of "mivo.INI", $XDG_DATA_HOME/mivo, ~/.local/share/mivo. Several machines share
// one accounts file by pointing their data folder at one shared folder.
#pragma once

#include <string>

namespace mivo::app {

// The section and key of "mivo.INI" that name another data folder.
constexpr const char* kDataSection = "Data";
constexpr const char* kDataFolderKey = "Folder";

// $XDG_DATA_HOME/mivo when XDG_DATA_HOME is an absolute path, else ~/.local/share/mivo.
std::string DefaultDataFolder();

// The data folder to use. `fromCommandLine` (relative: to the current folder) wins over
// `fromSettings` (a leading "~/" is the home folder; relative: to the home folder); both
// empty give DefaultDataFolder(). The result is absolute, without a trailing slash.
std::string ChooseDataFolder(const std::string& fromCommandLine, const std::string& fromSettings);

// Creates the folder when it is missing and checks that the program can write there. On
// failure returns false and puts into `message` a text for the user that names the folder,
// says what went wrong and what to do.
bool PrepareDataFolder(const std::string& folder, std::string* message);

// The home folder ($HOME, else the password database, else "/").
std::string HomeFolder();

}  // namespace mivo::app
