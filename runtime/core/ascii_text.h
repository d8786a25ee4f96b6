// Letter case, comparison and blanks of plain ASCII text: names, labels, keywords, settings and
// placeholders. Letters outside A-Z and a-z are left as they are; text a person typed into a
// field is cased through the environment's tables instead (runtime/values).
#pragma once

#include <string>
#include <string_view>

namespace mivo::ascii {

constexpr char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Upper(c);
  return out;
}

inline std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Lower(c);
  return out;
}

// True when the texts differ at most in the letter case of A-Z.
constexpr bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

// The text without the characters of `blanks` at either end (by default spaces, tabs and
// carriage returns, which a file written on another system leaves at line ends).
constexpr std::string_view Trim(std::string_view text, std::string_view blanks = " \t\r") {
  const size_t begin = text.find_first_not_of(blanks);
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

// The text without the characters of `blanks` at its end.
constexpr std::string_view TrimRight(std::string_view text, std::string_view blanks = " ") {
  const size_t end = text.find_last_not_of(blanks);
  return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

}  // namespace mivo::ascii
