// Writes the C++ source of an embedded resource table: one byte array per resource and the
// module that lists them, returned by a function of the given qualified name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mivo::descbuild {

struct EmbeddedResource {
  std::string type;
  std::string name;
  uint16_t language = 0;
  std::vector<unsigned char> data;
};

// `function` is a qualified name such as "mivo::resources::ProgramResourceModule"; the
// generated function has the signature `const mivo::ResourceModule& function()`.
std::string EmitResourceTable(const std::string& moduleName, const std::string& function,
                              const std::vector<EmbeddedResource>& resources);

}  // namespace mivo::descbuild
