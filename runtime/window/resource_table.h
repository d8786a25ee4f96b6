// The program's resource table: read-only data embedded in the executable (compiled window
// and report descriptions, the message string table, pictures), grouped in modules and found
// by type, name and language.
//
// The program's own module is registered first (the build generates it); further modules,
// for instance of a library, are searched after it in the order they were registered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mivo {

constexpr uint16_t kLanguageNeutral = 0;
constexpr uint16_t kLanguageEnglishUs = 1033;

struct ResourceEntry {
  const char* type;       // "DABDUMP", "MESSAGES", "IMAGE" ...
  const char* name;       // "MIVO001_RSC"
  uint16_t language;
  const unsigned char* data;
  size_t size;
};

struct ResourceModule {
  const char* name;  // the module's own name, for diagnostics
  const ResourceEntry* entries;
  size_t count;
};

// Adds a module to the search list: `first` puts it in front (the program's own module),
// otherwise it goes behind the modules already there. Registering a module twice does nothing.
void RegisterResourceModule(const ResourceModule* module, bool first = false);
void UnregisterResourceModule(const ResourceModule* module);

// The modules in search order.
std::vector<const ResourceModule*> ResourceModules();

// Finds a resource in one module. Type and name compare without regard to case. The
// language must match; when it does not, a language-neutral entry is taken, then any.
// Returns null when the module has no such resource.
const ResourceEntry* FindResourceEntry(const ResourceModule& module, std::string_view type,
                                       std::string_view name, uint16_t language);

// The same over all modules in search order; `foundIn` receives the module.
const ResourceEntry* FindResourceEntry(std::string_view type, std::string_view name,
                                       uint16_t language,
                                       const ResourceModule** foundIn = nullptr);

inline std::span<const unsigned char> ResourceBytes(const ResourceEntry& entry) {
  return {entry.data, entry.size};
}

// Case-insensitive comparison of names as the resource search uses it.
bool SameResourceName(std::string_view a, std::string_view b);

}  // namespace mivo
