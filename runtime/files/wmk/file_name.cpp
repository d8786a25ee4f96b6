// File name splitting.
#include "runtime/files/wmk/file_name.h"

#include "runtime/files/wmk/character_tables.h"

namespace mivo::wmk {

namespace {

bool HasExtension(std::string_view file) {
  size_t slash = file.find_last_of("\\/");
  size_t base = slash == std::string_view::npos ? 0 : slash + 1;
  size_t dot = file.rfind('.');
  // The dot must lie after the last slash or backslash: "dir.v2\file" has no extension, while
  // "dir\file.dat" has one.
  return dot != std::string_view::npos && dot >= base;
}

}  // namespace

SplitName SplitTableName(std::string_view name, const std::function<bool(const std::string&)>& isDirectory) {
  SplitName out;
  std::string_view file = name;
  std::string_view table;
  bool found = false;
  // Each "\!" is tried in turn; one whose preceding text is an existing directory is taken as part
  // of the path, and the search goes on.
  for (size_t at = name.find("\\!"); at != std::string_view::npos; at = name.find("\\!", at + 1)) {
    std::string before(name.substr(0, at));
    if (!isDirectory(before)) {
      file = name.substr(0, at);
      table = name.substr(at + 2);
      found = true;
      break;
    }
  }
  out.diskFile = std::string(file);
  if (!HasExtension(file)) out.diskFile += ".WMK";
  // No "\!" found, or an empty text after it, gives the table name UNNAMED; "DATA\!cust" with no
  // DATA directory gives DATA.WMK and CUST.
  if (found && !table.empty()) {
    // Upper case of the ANSI set, as the record file's own tables give it.
    static const CharacterTables tables = CharacterTables::Default(false);
    out.table.assign(table);
    tables.UpperCase(reinterpret_cast<uint8_t*>(out.table.data()), out.table.size());
  } else {
    out.table = "UNNAMED";
  }
  return out;
}

}  // namespace mivo::wmk
