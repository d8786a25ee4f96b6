// Texts of stored definitions.
#include "tools/wmk/definition_text.h"

#include "runtime/values/field.h"

namespace wmk {

// Codes above the StdNum code give "UNKNOWN" and never reach FieldTypeName.
std::string TypeName(uint8_t code) {
  return code > static_cast<uint8_t>(mivo::FieldType::StdNum) ? "UNKNOWN" : mivo::FieldTypeName(code);
}

// Words come in the fixed order DUP, OPT, NOCASE, PRIMARY, whatever the bit layout; a key with
// none of these bits gives an empty vector.
std::vector<std::string> KeyAttributeNames(const mivo::wmk::KeyDef& key) {
  std::vector<std::string> out;
  if (key.attributes & mivo::wmk::kKeyDup) out.push_back("DUP");
  if (key.attributes & mivo::wmk::kKeyOpt) out.push_back("OPT");
  if (key.attributes & mivo::wmk::kKeyNoCase) out.push_back("NOCASE");
  if (key.attributes & mivo::wmk::kKeyPrimary) out.push_back("PRIMARY");
  return out;
}

std::vector<std::string> KeyComponentNames(const mivo::wmk::TableDefinition& definition,
                                           const mivo::wmk::KeyDef& key) {
  std::vector<std::string> out;
  for (const mivo::wmk::KeyComponent& c : key.components) {
    std::string name = (c.flags & mivo::wmk::kComponentDescending) ? "-" : "+";
    // A component whose field index lies past the definition's fields shows as its number in
    // parentheses, such as "+(7)", and the vector is not indexed out of range.
    name += c.field < definition.fields.size() ? Text(definition.fields[c.field].label)
                                               : "(" + std::to_string(c.field) + ")";
    out.push_back(std::move(name));
  }
  return out;
}

}  // namespace wmk
