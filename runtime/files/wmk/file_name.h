// Splitting a table's file name "path[\!table]" into the disk file and the table name.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace mivo::wmk {

struct SplitName {
  std::string diskFile;  // with ".WMK" added when the file part has no extension
  std::string table;     // upper case; "UNNAMED" without a table part
};

// The disk file's name ends at the first "\!" whose preceding text is not an existing
// directory (`isDirectory` tells); the text after it names the table.
SplitName SplitTableName(std::string_view name, const std::function<bool(const std::string&)>& isDirectory);

}  // namespace mivo::wmk
