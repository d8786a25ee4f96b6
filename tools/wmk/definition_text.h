// Readable texts of a stored table definition, shared by info and check: type names with
// sizes, key attributes and components.
#pragma once

#include <string>
#include <vector>

#include "runtime/files/wmk/table_definition.h"

namespace wmk {

// "STRING", "DECIMAL" ... for a type code ("UNKNOWN" beyond the table).
std::string TypeName(uint8_t code);
// The key's attributes as words: "DUP", "OPT", "NOCASE", "PRIMARY".
std::vector<std::string> KeyAttributeNames(const mivo::wmk::KeyDef& key);
// "+DAT:COMPANY" per component.
std::vector<std::string> KeyComponentNames(const mivo::wmk::TableDefinition& definition,
                                           const mivo::wmk::KeyDef& key);
// A definition text (absent and empty alike) as a string.
inline std::string Text(const mivo::wmk::DefinitionText& text) { return text.value_or(std::string()); }

}  // namespace wmk
