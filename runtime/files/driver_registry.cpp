// The register of file drivers and the driver descriptor's look-ups.
#include "runtime/files/driver_registry.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "runtime/files/label_text.h"

namespace mivo::files {

namespace {

// The mutex guards the list; the list holds descriptors it does not own, and nothing is ever
// removed from it.
struct Registry {
  std::mutex mutex;
  std::vector<DriverDescriptor*> drivers;
};

Registry& TheRegistry() {
  // Built once, on first use, with the WMK descriptor as its first entry; C++ runs this
  // initialiser only once, even when threads race to it.
  static Registry* registry = [] {
    auto* r = new Registry;  // lives as long as the program, used from static destructors too
    r->drivers.push_back(&WmkDriverDescriptor());
    return r;
  }();
  return *registry;
}

// The caller must hold the mutex. A search matches the full name or the short name, ignoring case,
// and the first match in list order wins.
DriverDescriptor* FindLocked(Registry& registry, std::string_view name) {
  for (DriverDescriptor* driver : registry.drivers) {
    if (SameTextIgnoringCase(driver->Name(), name)) return driver;
    if (!driver->shortName.empty() && SameTextIgnoringCase(driver->shortName, name)) return driver;
  }
  return nullptr;
}

}  // namespace

// --- DriverDescriptor -----------------------------------------------------------------------

DriverDescriptor DriverDescriptor::Make(std::string_view name, std::string description,
                                        std::string shortName, std::vector<OpCode> operations,
                                        std::vector<FieldType> fieldTypes) {
  DriverDescriptor d;
  // The name array starts zeroed, so a shorter name stays NUL-padded. A name of exactly 20 bytes
  // has no terminator, which is why Name() uses strnlen.
  std::memcpy(d.name, name.data(), std::min(name.size(), kNameSize));
  d.description = std::move(description);
  d.shortName = std::move(shortName);
  d.operations = std::move(operations);
  d.fieldTypes = std::move(fieldTypes);
  // Op codes outside 0..kOpCodeCount stay in `operations` but never set a bit, so Supports()
  // answers false for them.
  for (OpCode op : d.operations) {
    const auto code = static_cast<int32_t>(op);
    if (code >= 0 && code < kOpCodeCount) d.supported_.set(static_cast<size_t>(code));
  }
  return d;
}

std::string_view DriverDescriptor::Name() const {
  return std::string_view(name, strnlen(name, kNameSize));
}

bool DriverDescriptor::SupportsType(FieldType type) const {
  return std::find(fieldTypes.begin(), fieldTypes.end(), type) != fieldTypes.end();
}

int DriverDescriptor::CheckFieldTypes(const FileDescriptor& file) const {
  for (const FieldDescriptor& field : file.recordType->fields) {
    if (!SupportsType(field.type)) return 79;
    // An array field needs both its element type and Array.
    if (!field.dims.empty() && !SupportsType(FieldType::Array)) return 79;
  }
  for (int i = 0; i < file.memoCount; ++i) {
    if (!SupportsType(file.memos[i].IsBlob() ? FieldType::Blob : FieldType::Memo)) return 79;
  }
  return 0;
}

// --- Registry -------------------------------------------------------------------------------

void RegisterDriver(DriverDescriptor* driver) {
  if (driver == nullptr) return;
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  // Only full names are compared: a match is replaced where it stands, keeping its search order;
  // any other name is appended.
  for (DriverDescriptor*& known : registry.drivers) {
    if (SameTextIgnoringCase(known->Name(), driver->Name())) {
      known = driver;
      return;
    }
  }
  registry.drivers.push_back(driver);
}

bool InstallDriver(std::string_view name, DriverEntry entry, FileDriver* driver) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  DriverDescriptor* found = FindLocked(registry, name);
  // Installing never adds a driver; it only fills in one already registered.
  if (found == nullptr) return false;
  found->entry = entry;
  found->driver = driver;
  return true;
}

DriverDescriptor* FindDriver(std::string_view name) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  return FindLocked(registry, name);
}

}  // namespace mivo::files
