// Key values built from a record buffer so that comparing key entries byte by byte gives the
// key's order, and the OEM conversion of a record's text fields.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/files/wmk/character_tables.h"
#include "runtime/files/wmk/status.h"
#include "runtime/files/wmk/table_definition.h"

namespace mivo::wmk {

// Encodes one field value (`size` bytes at `value`) of type `type` into `out`.
void EncodeKeyComponent(uint8_t type, const uint8_t* value, size_t size, uint16_t elements,
                        bool noCase, bool descending, const CharacterTables& tables, std::string* out);

// The key value of key `key` of `definition` for `record` (recordSize bytes). Fails with
// TooLarge when a component lies outside the record.
Status EncodeKeyValue(const TableDefinition& definition, const KeyDef& key, const uint8_t* record,
                      size_t recordSize, const CharacterTables& tables, std::string* out);

// Converts the text fields (STRING, CSTRING up to its NUL, PSTRING's counted characters) that
// are not declared OVER another field, from ANSI to OEM before writing or back after reading.
void ConvertRecordText(const TableDefinition& definition, uint8_t* record, size_t recordSize, bool toOem);

}  // namespace mivo::wmk
