// Profiles: the system profile (the user's "win.ini") and private profile files (INI files).
//
// Section and key names compare without regard to case. A missing file, section or key
// gives the default. Blanks around names and values do not count; a value in a pair of
// quotes is read without them (writing quotes a value that needs it, so that every value
// reads back as written). Writing one entry keeps every other line of the file as it was,
// creates the file when needed (but not a missing folder of a private profile) and replaces
// the file atomically (temporary file, then rename), through a symbolic link to its target.
// Writers in the threads of one process and in several processes do not lose each other's
// entries.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace mivo::platform {

// Where the system profile lives: $MIVO_WIN_INI when set, else
// $XDG_CONFIG_HOME/mivo/win.ini (or ~/.config/mivo/win.ini).
std::string SystemProfilePath();

// The program's settings folder: the folder of the system profile
// ($XDG_CONFIG_HOME/mivo, or the folder of $MIVO_WIN_INI when that is set).
std::string SettingsFolder();

// Where a private profile named without a folder goes: the settings folder, which writing
// such a profile creates when it is missing. A name with a folder is taken as it is.
std::string PrivateProfilePath(const std::string& name);

// Reads one entry of a profile file; `def` when file, section or key is missing.
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& def, const std::string& file);
int GetPrivateProfileInt(const std::string& section, const std::string& key, int def,
                         const std::string& file);
// The names of the keys of a section, in file order (empty when missing).
std::vector<std::string> GetPrivateProfileKeys(const std::string& section,
                                               const std::string& file);
// Writes one entry. A value of std::nullopt deletes the key; an empty `key` deletes the
// whole section. Line breaks in a value are replaced by blanks, so that a value can never
// create further entries. Returns false when the file cannot be written, and for a section or
// key name that could not be read back (empty, or with a line break, "]" in a section, "=" in
// a key, a key beginning with ";" or "[").
bool WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::optional<std::string>& value,
                               const std::string& file);

// The same over the system profile.
std::string GetProfileString(const std::string& section, const std::string& key,
                             const std::string& def);
int GetProfileInt(const std::string& section, const std::string& key, int def);
bool WriteProfileString(const std::string& section, const std::string& key,
                        const std::optional<std::string>& value);

}  // namespace mivo::platform
