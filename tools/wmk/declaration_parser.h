// Reads a table declaration in the form the declaration dump prints (one FILE line, KEY /
// INDEX, MEMO and BLOB lines, RECORD, one line per field, END, END), so that what
// `wmk dump` prints can be given back to `wmk create`.
#pragma once

#include <string>
#include <string_view>

#include "tools/wmk/table_layout.h"

namespace wmk {

// Parses `text`. Returns false with `*error` naming the line ("line 4: ...") on a fault.
// Blank lines are skipped; a line whose first non-blank character is "!" is a comment.
// Whatever follows the declaration's final END (the records of a dump) is not read.
bool ParseDeclaration(std::string_view text, TableLayout* layout, std::string* error);

// Reads and parses the declaration file at `path` (--declare PATH). False when it cannot be
// read or parsed; the fault is reported on standard error ("wmk: PATH: ...").
bool LoadDeclaration(const std::string& path, TableLayout* layout);

}  // namespace wmk
