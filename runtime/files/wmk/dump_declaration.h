// The readable copy of a file's declaration that the driver trace writes before the first
// line it receives for the file (with details on). Lines end with CR LF; the owner password
// is shown as "******", never as itself.
#pragma once

#include <string>
#include <string_view>

namespace mivo::files {
class FileDescriptor;
}

namespace mivo::wmk {

// Appends the declaration block of `file` (ending with an empty line). `driverName` is the
// name written in DRIVER('...').
void AppendDeclarationDump(std::string* out, const files::FileDescriptor& file,
                           std::string_view driverName);

// The name of a field type code as the dump writes it ("STRING"; "(17)"; "UNKNOWN" beyond the
// table).
std::string DumpTypeName(uint8_t code);

}  // namespace mivo::wmk
