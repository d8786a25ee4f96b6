// The remote-access component: a driver that file operations can be forwarded to. When one is
// registered, an OPEN or CREATE that fails with error 90 "File System Error" is tried once more
// through it. This program registers none.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mivo::files {

// The driver property that names the remote-access driver for a file.
constexpr int32_t kRemoteDriverProperty = 29510;  // 0x7346

void RegisterRemoteAccess(std::string_view driverName);
void UnregisterRemoteAccess();
// The registered component's driver name, empty when none is registered.
std::string RemoteAccessDriverName();

}  // namespace mivo::files
