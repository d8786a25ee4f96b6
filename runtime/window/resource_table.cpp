// The module list of the resource table and the search through it.
#include "runtime/window/resource_table.h"

#include "runtime/core/ascii_text.h"

#include <algorithm>
#include <mutex>

namespace mivo {

namespace {

using ascii::Lower;

// These function-local statics are built on first use. So a module registered from another file's
// static initialiser still finds the mutex and the list constructed, whatever the initialisation
// order.
std::mutex& ModulesMutex() {
  static std::mutex mutex;
  return mutex;
}

// The search list. It holds pointers to modules it never frees, and is only touched under
// ModulesMutex().
std::vector<const ResourceModule*>& ModuleList() {
  static std::vector<const ResourceModule*> modules;
  return modules;
}


}  // namespace

// Names of different lengths never match. Equal lengths compare character by character after
// lower-casing, so "Image" matches "IMAGE" but not "IMAGE ".
bool SameResourceName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

void RegisterResourceModule(const ResourceModule* module, bool first) {
  if (!module) return;
  std::lock_guard lock(ModulesMutex());
  auto& modules = ModuleList();
  // A module already in the list keeps its place, even when this call asks for `first`.
  if (std::find(modules.begin(), modules.end(), module) != modules.end()) return;
  if (first) {
    modules.insert(modules.begin(), module);
  } else {
    modules.push_back(module);
  }
}

void UnregisterResourceModule(const ResourceModule* module) {
  std::lock_guard lock(ModulesMutex());
  auto& modules = ModuleList();
  // Removes every occurrence; a module that was never registered leaves the list unchanged.
  modules.erase(std::remove(modules.begin(), modules.end(), module), modules.end());
}

std::vector<const ResourceModule*> ResourceModules() {
  std::lock_guard lock(ModulesMutex());
  // Returns a copy taken under the lock, so a search can walk it while other threads register or
  // unregister modules.
  return ModuleList();
}

const ResourceEntry* FindResourceEntry(const ResourceModule& module, std::string_view type,
                                       std::string_view name, uint16_t language) {
  const ResourceEntry* neutral = nullptr;
  const ResourceEntry* other = nullptr;
  for (size_t i = 0; i < module.count; ++i) {
    const ResourceEntry& entry = module.entries[i];
    // Entries without a type or name are skipped.
    if (!entry.type || !entry.name) continue;
    if (!SameResourceName(entry.type, type) || !SameResourceName(entry.name, name)) continue;
    // An exact language match returns at once. Otherwise the first neutral entry beats the first
    // entry of another language, whatever their order. With entries in languages 1031, 0 and 1033,
    // a search for 1033 takes the third, and a search for 2057 takes the neutral one.
    if (entry.language == language) return &entry;
    if (entry.language == kLanguageNeutral) {
      if (!neutral) neutral = &entry;
    } else if (!other) {
      other = &entry;
    }
  }
  return neutral ? neutral : other;
}

const ResourceEntry* FindResourceEntry(std::string_view type, std::string_view name,
                                       uint16_t language, const ResourceModule** foundIn) {
  // Each module's search already falls back to other languages. So an earlier module with only a
  // different-language entry wins over a later module with an exact match.
  for (const ResourceModule* module : ResourceModules()) {
    if (const ResourceEntry* entry = FindResourceEntry(*module, type, name, language)) {
      if (foundIn) *foundIn = module;
      return entry;
    }
  }
  // `foundIn` is also cleared on a miss, so the caller never keeps a stale module.
  if (foundIn) *foundIn = nullptr;
  return nullptr;
}

}  // namespace mivo
