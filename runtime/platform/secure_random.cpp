// The kernel's secure random source through getrandom(2), and uniform draws from it.
#include "runtime/platform/secure_random.h"

#include <sys/random.h>

#include <cerrno>

namespace mivo::platform {

bool SecureRandomBytes(uint8_t* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    // Blocks only until the kernel's pool was first seeded at boot.
    const ssize_t got = ::getrandom(bytes + done, size - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(got);
  }
  return true;
}

std::optional<uint32_t> SecureRandomBelow(uint32_t bound) {
  if (bound == 0) return std::nullopt;
  // The largest multiple of bound that fits in 32 bits: draws at or above it are redrawn,
  // so each remainder is reached by the same number of draws.
  const uint64_t range = uint64_t{1} << 32;
  const uint64_t limit = range - range % bound;
  for (;;) {
    uint32_t draw = 0;
    if (!SecureRandomBytes(reinterpret_cast<uint8_t*>(&draw), sizeof draw)) return std::nullopt;
    if (draw < limit) return static_cast<uint32_t>(draw % bound);
  }
}

}  // namespace mivo::platform
