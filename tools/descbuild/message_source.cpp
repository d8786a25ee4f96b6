// Message string table: source reader and compiler.
#include "tools/descbuild/message_source.h"

#include <cerrno>
#include <cstdlib>

namespace mivo::descbuild {

bool ParseMessageSource(std::string_view text, const std::string& fileName,
                        std::map<int, std::string>* messages, std::vector<std::string>* errors) {
  // Success is judged by the errors added during this call, so errors already in the list from
  // other files do not make it fail.
  size_t before = errors->size();
  int lineNumber = 0;
  size_t start = 0;
  // A last line without a newline is still read, and a final newline adds no empty extra line
  // because start then equals the size.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    start = end + 1;
    ++lineNumber;
    // Drops the carriage return of CRLF files so it does not become part of the text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    auto error = [&](const std::string& message) {
      errors->push_back(fileName + ":" + std::to_string(lineNumber) + ": " + message);
    };
    char* after = nullptr;
    // strtol sets errno only on overflow, so it is cleared first.
    errno = 0;
    long code = std::strtol(line.c_str() + first, &after, 10);
    // The code must be decimal, from 0 to 0x7FFFFFFF, and directly followed by a space or tab:
    // "12x hi", "-5 hi" and a bare "12" are rejected.
    if (after == line.c_str() + first || errno != 0 || code < 0 || code > 0x7FFFFFFF ||
        (*after != ' ' && *after != '\t')) {
      error("a message line begins with its code and a space");
      continue;
    }
    // Blanks between the code and the text are skipped, so the text's leading blanks are lost
    // while its trailing ones stay.
    size_t textStart = line.find_first_not_of(" \t", static_cast<size_t>(after - line.c_str()));
    if (textStart == std::string::npos) {
      error("message " + std::to_string(code) + " has no text");
      continue;
    }
    std::string message = line.substr(textStart);
    // The limit matches the 16-bit length field of the compiled form.
    if (message.size() > 0xFFFF) {
      error("message " + std::to_string(code) + " is too long");
      continue;
    }
    // On a duplicate code, the first text is kept and the repeat is reported.
    if (!messages->emplace(static_cast<int>(code), message).second) {
      error("message " + std::to_string(code) + " is given twice");
    }
  }
  return errors->size() == before;
}

// The map iterates in ascending code order; code 258 with "Hi" compiles to 02 01 00 00 02 00 'H'
// 'i'.
std::vector<unsigned char> CompileMessageTable(const std::map<int, std::string>& messages) {
  std::vector<unsigned char> out;
  for (const auto& [code, text] : messages) {
    uint32_t c = static_cast<uint32_t>(code);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(c >> (8 * i)));
    out.push_back(static_cast<unsigned char>(text.size()));
    out.push_back(static_cast<unsigned char>(text.size() >> 8));
    out.insert(out.end(), text.begin(), text.end());
  }
  return out;
}

}  // namespace mivo::descbuild
