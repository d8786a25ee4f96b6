// The primary file's key collation and write access, asked of the WMK driver's instance.
#include "runtime/views/view_collation.h"

#include "runtime/files/file_descriptor.h"

#ifdef MIVO_VIEWS_WMK
#include "runtime/files/wmk/driver_instance.h"
#endif

namespace mivo::views {

namespace {

#ifdef MIVO_VIEWS_WMK
const wmk::WmkInstance* WmkOf(files::FileDescriptor& file) {
  return dynamic_cast<const wmk::WmkInstance*>(file.Current().instance.get());
}
#endif

}  // namespace

TextCollation PrimaryTextCollation(files::FileDescriptor& file) {
  TextCollation collation = TextCollation::Identity();
#ifdef MIVO_VIEWS_WMK
  if (const wmk::WmkInstance* wmk = WmkOf(file); wmk != nullptr && wmk->IsOpen()) {
    for (int b = 0; b < 256; ++b) {
      uint8_t byte = static_cast<uint8_t>(b);
      wmk->Tables().Collate(&byte, 1);
      collation.weight[static_cast<size_t>(b)] = byte;
    }
  }
#else
  (void)file;
#endif
  return collation;
}

bool PrimaryMayWrite(files::FileDescriptor& file) {
#ifdef MIVO_VIEWS_WMK
  if (const wmk::WmkInstance* wmk = WmkOf(file); wmk != nullptr && wmk->IsOpen()) {
    return wmk->MayWrite();
  }
#else
  (void)file;
#endif
  return true;
}

}  // namespace mivo::views
