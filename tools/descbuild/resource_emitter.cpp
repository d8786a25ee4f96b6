// Generation of the embedded resource table source.
#include "tools/descbuild/resource_emitter.h"

namespace mivo::descbuild {

namespace {

// Turns bytes into a C++ string literal: quotes and backslashes are escaped, and control and
// non-ASCII bytes (each UTF-8 byte on its own) become two-digit hex escapes.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
      out += "\"\"";  // ends the escape before a following hex digit
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

std::string EmitResourceTable(const std::string& moduleName, const std::string& function,
                              const std::vector<EmbeddedResource>& resources) {
  std::string out;
  out += "// The program's embedded resources, written by the description builder.\n";
  out += "#include \"runtime/window/resource_table.h\"\n\nnamespace {\n\n";
  for (size_t i = 0; i < resources.size(); ++i) {
    out += "// " + resources[i].type + " " + resources[i].name + "\n";
    // Arrays are named by their position, which the entry table below refers to by the same index.
    out += "const unsigned char kResource" + std::to_string(i) + "[] = {";
    const std::vector<unsigned char>& data = resources[i].data;
    for (size_t j = 0; j < data.size(); ++j) {
      // Starts a new row every 16 bytes.
      if (j % 16 == 0) out += "\n   ";
      out += " " + std::to_string(data[j]) + ",";
    }
    // C++ allows no zero-length array, so an empty resource gets a single 0 byte, while its entry
    // still records size 0.
    if (data.empty()) out += "0";
    out += "\n};\n\n";
  }
  out += "const mivo::ResourceEntry kEntries[] = {\n";
  for (size_t i = 0; i < resources.size(); ++i) {
    out += "    {" + Quoted(resources[i].type) + ", " + Quoted(resources[i].name) + ", " +
           std::to_string(resources[i].language) + ", kResource" + std::to_string(i) + ", " +
           std::to_string(resources[i].data.size()) + "},\n";
  }
  // For the same reason the entry table gets a null placeholder, while the module's count stays 0.
  if (resources.empty()) out += "    {nullptr, nullptr, 0, nullptr, 0},\n";
  out += "};\n\nconst mivo::ResourceModule kModule = {" + Quoted(moduleName) + ", kEntries, " +
         std::to_string(resources.size()) + "};\n\n}  // namespace\n\n";
  // Splits at the last "::": "a::b::F" gives namespace "a::b", opened as one nested namespace
  // definition, and function "F"; a name without "::" is emitted at global scope.
  size_t split = function.rfind("::");
  std::string space = split == std::string::npos ? "" : function.substr(0, split);
  std::string name = split == std::string::npos ? function : function.substr(split + 2);
  if (!space.empty()) out += "namespace " + space + " {\n";
  out += "const mivo::ResourceModule& " + name + "();\nconst mivo::ResourceModule& " + name +
         "() { return kModule; }\n";
  if (!space.empty()) out += "}  // namespace " + space + "\n";
  return out;
}

}  // namespace mivo::descbuild
