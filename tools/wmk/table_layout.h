// A table's declaration as plain data, between its sources (a declaration text given to
// `wmk create`, or the definition stored in a file) and the file descriptor the statements
// work on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/files/file_declaration.h"
#include "runtime/files/file_descriptor.h"

namespace mivo::wmk {
struct TableDefinition;
}

namespace wmk {

struct LayoutField {
  mivo::FieldType type = mivo::FieldType::End;
  std::string label;            // "PRE:NAME"
  uint32_t size = 0;            // bytes of one element (texts, other types: their size)
  std::vector<uint32_t> dims;   // DIM, empty for a single value
  std::string over;             // label of the field it lies over, empty for none
  std::string picture;
  std::string externalName;
  uint8_t digits = 0, places = 0;  // DECIMAL
  bool groupEnd = false;        // the END of a GROUP (no field)
};

struct LayoutMemo {
  std::string label;
  std::string externalName;
  uint32_t size = 0;
  bool blob = false;
  bool binary = false;
};

struct LayoutKey {
  std::string label;
  std::string externalName;
  uint16_t attributes = 0;               // KeyAttr bits
  std::vector<std::string> components;   // field labels, each with "+" or "-" in front
};

struct TableLayout {
  std::string label = "UNNAMED";  // the file's label
  uint8_t attributes = 0;         // FileAttr bits
  std::vector<LayoutField> fields;
  std::vector<LayoutMemo> memos;
  std::vector<LayoutKey> keys;
};

// A file descriptor and the declaration it was built from.
struct BuiltFile {
  explicit BuiltFile(const mivo::files::FileDeclaration& declaration) : file(declaration.Build()) {}
  mivo::files::FileDescriptor file;
};

// Builds the descriptor of `layout` for the driver: DRIVER('WMK'), NAME(`name`), and the
// owner password when `password` is not empty (the file is then encrypted). Throws
// std::invalid_argument with a readable text for a faulty layout.
std::unique_ptr<BuiltFile> BuildFile(const TableLayout& layout, const std::string& name,
                                     const std::string& password);

// The layout of a stored table definition (a table whose declaration is only in the file).
// Throws std::invalid_argument when the definition cannot be expressed as a declaration.
TableLayout LayoutFromDefinition(const mivo::wmk::TableDefinition& definition,
                                 const std::string& tableName);

}  // namespace wmk
