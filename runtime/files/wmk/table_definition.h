// A table's definition as the record file stores it: fields, memos and keys, written as a
// byte stream cut into 512-byte chunks, read back and compared with a declaration.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/files/wmk/status.h"

namespace mivo::wmk {

constexpr size_t kDefinitionChunkSize = 512;

// Field flags written in the definition.
constexpr uint16_t kFieldOver = 0x0001;  // declared OVER another field: no OEM conversion

// Memo flags.
constexpr uint16_t kMemoBinary = 0x0002;
constexpr uint16_t kMemoBlob = 0x0004;

// Key component flags.
constexpr uint16_t kComponentDescending = 0x0001;

// Key attribute bits (the low byte of the key's attribute word).
constexpr uint8_t kKeyDup = 0x01;
constexpr uint8_t kKeyOpt = 0x02;
constexpr uint8_t kKeyNoCase = 0x04;
constexpr uint8_t kKeyPrimary = 0x10;

// A string item: absent (written 00 01), empty (00 00) or a text.
using DefinitionText = std::optional<std::string>;

struct FieldDef {
  uint8_t type = 0;          // field type code
  uint16_t offset = 0;       // in the record
  DefinitionText label;
  uint16_t elements = 1;     // 1 for a scalar
  uint16_t size = 0;         // bytes of the whole field
  uint16_t flags = 0;
  uint16_t index = 0;        // the field's number in the record, from 1
  uint8_t digits = 0;        // DECIMAL, PDECIMAL
  uint8_t places = 0;
  uint16_t stringSize = 0;   // STRING, CSTRING, PSTRING
  DefinitionText picture;

  bool operator==(const FieldDef&) const = default;
};

struct MemoDef {
  DefinitionText externalName;
  DefinitionText label;
  uint16_t size = 0;
  uint16_t flags = 0;  // kMemoBinary, kMemoBlob

  bool IsBlob() const { return flags & kMemoBlob; }
  bool IsBinary() const { return flags & (kMemoBinary | kMemoBlob); }
  bool operator==(const MemoDef&) const = default;
};

struct KeyComponent {
  uint16_t field = 0;  // position in the field list, from 0
  uint16_t flags = 0;  // kComponentDescending

  bool operator==(const KeyComponent&) const = default;
};

struct KeyDef {
  DefinitionText externalName;
  DefinitionText label;
  uint8_t attributes = 0;
  std::vector<KeyComponent> components;

  bool Dup() const { return attributes & kKeyDup; }
  bool NoCase() const { return attributes & kKeyNoCase; }
  bool operator==(const KeyDef&) const = default;
};

struct TableDefinition {
  uint16_t recordSize = 0;
  std::vector<FieldDef> fields;
  std::vector<MemoDef> memos;
  std::vector<KeyDef> keys;

  // 1, or 2 when the table has a BLOB.
  uint16_t Version() const;
  bool operator==(const TableDefinition&) const = default;
};

// The definition as a byte stream, and back. Reading fails (DefinitionMalformed) on a stream
// that ends early, has bytes left over, names a wrong version or a component outside the
// field list.
std::string WriteDefinition(const TableDefinition& definition);
Status ReadDefinition(std::string_view stream, TableDefinition* definition);

// The stream cut into chunks of 512 bytes (the last one shorter), chunk numbers from 0.
std::vector<std::string> DefinitionChunks(std::string_view stream);

}  // namespace mivo::wmk
