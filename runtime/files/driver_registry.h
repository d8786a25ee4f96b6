// The register of file drivers: looked up by the name a declaration gives in DRIVER(...).
#pragma once

#include <string_view>

#include "runtime/files/driver.h"

namespace mivo::files {

// Adds a driver (the descriptor must live as long as the program). A driver of the same name
// already registered is replaced.
void RegisterDriver(DriverDescriptor* driver);
// Plugs a driver's implementation into its registered descriptor: entry and instance factory.
// Returns false when no driver of that name is registered.
bool InstallDriver(std::string_view name, DriverEntry entry, FileDriver* driver);
// The driver registered under this name or short name (letter case ignored), or null.
DriverDescriptor* FindDriver(std::string_view name);

// The WMK record-file driver's descriptor: name "WENDMARK", short name "WMK", its 70 operation
// codes and 17 field types. Registered from the start; the driver installs its entry into it.
DriverDescriptor& WmkDriverDescriptor();

}  // namespace mivo::files
