// Writes structures into the byte layout of a description resource (module name, then the
// body with its structure, font, control, menu and extension records). The description
// builder uses it; the loader reads what it writes.
#pragma once

#include <string_view>
#include <vector>

#include "runtime/window/description.h"

namespace mivo::desc {

// The whole resource: the module name, NUL-terminated, then the body. Control and menu
// numbers are written as the structures carry them.
std::vector<unsigned char> WriteDescription(std::string_view moduleName,
                                            const std::vector<StructureDesc>& structures);

}  // namespace mivo::desc
