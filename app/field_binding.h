// Entries bound to the fields of the running thread's DAT:Record: the engine moves values
// between the screen and the record through these bindings (Display and Update).
#pragma once

#include <cstdint>
#include <string>

#include "app/dictionary.h"

namespace mivo::app {

// Binds `control` of the calling thread's top window to field `field` of DAT:Record, shown
// through `picture` ("@s20"). Trailing blanks of the stored text are not shown.
void BindDataField(int32_t control, DataField field, const std::string& picture);

}  // namespace mivo::app
