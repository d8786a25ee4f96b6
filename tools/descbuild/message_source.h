// Reader of the message string table source and its compiled form.
//
// Source: one message a line, "code<TAB or spaces>text"; blank lines and lines starting with
// "#" are skipped; a text keeps its spaces (trailing ones too) up to the line's end.
// Compiled: for each message, the code (32-bit little-endian), the text's length (16-bit)
// and the text, in ascending code order.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace mivo::descbuild {

bool ParseMessageSource(std::string_view text, const std::string& fileName,
                        std::map<int, std::string>* messages, std::vector<std::string>* errors);

std::vector<unsigned char> CompileMessageTable(const std::map<int, std::string>& messages);

}  // namespace mivo::descbuild
