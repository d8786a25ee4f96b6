// The primary file's key collation and write access, asked of the WMK driver's instance.
#include "runtime/views/view_collation.h"

#include "runtime/files/file_descriptor.h"
#include "runtime/files/wmk/driver_instance.h"

namespace mivo::views {

namespace {

// Null when the current instance is not a WMK instance, or when there is no instance at all.
const wmk::WmkInstance* WmkOf(files::FileDescriptor& file) {
  return dynamic_cast<const wmk::WmkInstance*>(file.Current().instance.get());
}

}  // namespace

// Each byte value is collated alone through the file's tables, and the byte it turns into becomes
// its weight. Without an open WMK file the weights stay the identity.
TextCollation PrimaryTextCollation(files::FileDescriptor& file) {
  TextCollation collation = TextCollation::Identity();
  if (const wmk::WmkInstance* wmk = WmkOf(file); wmk != nullptr && wmk->IsOpen()) {
    for (int b = 0; b < 256; ++b) {
      uint8_t byte = static_cast<uint8_t>(b);
      wmk->Tables().Collate(&byte, 1);
      collation.weight[static_cast<size_t>(b)] = byte;
    }
  }
  return collation;
}

// A file of another driver, or one that is not open, is assumed to be writable.
bool PrimaryMayWrite(files::FileDescriptor& file) {
  if (const wmk::WmkInstance* wmk = WmkOf(file); wmk != nullptr && wmk->IsOpen()) {
    return wmk->MayWrite();
  }
  return true;
}

}  // namespace mivo::views
