// Reader of description sources: the readable, declarative text (one file per module) that
// the description builder compiles into description resources. The syntax is documented in
// docs/descriptions.md.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/window/description.h"

namespace mivo::descbuild {

struct DescriptionModule {
  std::string moduleName;  // "mivo$mivo001"
  std::vector<desc::StructureDesc> structures;
};

// Parses a source. Control numbers (1, 2, 3 ... in declaration order, nested controls right
// after their container) and menu numbers (-1, -2 ...) are assigned here. Errors are
// appended as "file:line: message"; the result is true when there were none.
bool ParseDescriptionSource(std::string_view text, const std::string& fileName,
                            DescriptionModule* out, std::vector<std::string>* errors);

}  // namespace mivo::descbuild
