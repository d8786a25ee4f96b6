// What the view knows of its primary file's driver: the collation its text keys use (so an
// ordered buffer puts texts in the sequence a key over the same fields gives) and whether
// the file is open for writing. Files of other drivers order texts by their bytes.
#pragma once

#include "runtime/views/order_buffer_key.h"

namespace mivo::files {
class FileDescriptor;
}

namespace mivo::views {

// The map from a text byte to its key weight: for a WMK file the conversion to OEM (when the
// file keeps OEM texts) followed by the weights of the file's own character tables.
TextCollation PrimaryTextCollation(files::FileDescriptor& file);

// True unless the file is known to be open for reading only.
bool PrimaryMayWrite(files::FileDescriptor& file);

}  // namespace mivo::views
