// The register of the remote-access component (one at most).
#include "runtime/files/remote_access.h"

#include <mutex>

namespace mivo::files {

namespace {
std::mutex g_mutex;
std::string g_driverName;
}  // namespace

void RegisterRemoteAccess(std::string_view driverName) {
  std::lock_guard lock(g_mutex);
  g_driverName.assign(driverName.data(), driverName.size());
}

void UnregisterRemoteAccess() {
  std::lock_guard lock(g_mutex);
  g_driverName.clear();
}

std::string RemoteAccessDriverName() {
  std::lock_guard lock(g_mutex);
  return g_driverName;
}

}  // namespace mivo::files
