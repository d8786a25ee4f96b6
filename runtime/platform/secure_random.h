// Random numbers for secrets: drawn from the kernel's secure source, never from a seeded
// generator, so that nothing the program does or stores lets anyone predict them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace mivo::platform {

// Fills `size` bytes at `bytes`; false when the kernel's source cannot be read (the bytes
// are then not to be used).
bool SecureRandomBytes(uint8_t* bytes, size_t size);

// A number in [0, bound), every value equally likely (draws that would favour the low values
// are thrown away and drawn again). None when bound is 0 or the source cannot be read.
std::optional<uint32_t> SecureRandomBelow(uint32_t bound);

}  // namespace mivo::platform
