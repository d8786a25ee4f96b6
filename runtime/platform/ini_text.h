// The text of an INI file: finding entries and editing them while every other line stays as it
// was, byte for byte. No file access here; profile.cpp reads and writes the files.
//
// Syntax: "[Section]" lines open sections; "key=value" lines are entries; lines whose first
// non-blank is ';' are comments; other lines are kept and otherwise ignored. Section and key
// names compare without regard to (ASCII) case, blanks and tabs around names and values are
// not part of them, and the first matching entry wins when a key appears more than once
// (sections of the same name count as one). A value enclosed in a pair of double or single
// quotes is read without them, so that a value can keep blanks at its ends.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivo::platform {

class IniText {
 public:
  explicit IniText(std::string_view text);

  // The value of the first matching entry.
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;
  // The keys of a section in file order, each once (first spelling).
  std::vector<std::string> Keys(std::string_view section) const;

  // Edits; each returns true when the text changed.
  bool Set(std::string_view section, std::string_view key, std::string_view value);
  bool RemoveKey(std::string_view section, std::string_view key);
  bool RemoveSection(std::string_view section);

  std::string Text() const;

  // Whether a name can be written as a section or key name (it would read back the same).
  static bool IsValidSectionName(std::string_view name);
  static bool IsValidKeyName(std::string_view name);
  // The text to store for a value: line breaks (and NULs) become blanks, and the value is
  // quoted when it would otherwise not read back the same.
  static std::string EncodeValue(std::string_view value);

 private:
  enum class Kind { Other, Blank, Comment, Section, Entry };
  struct Line {
    std::string body;  // without its line break
    std::string eol;   // "\n", "\r\n" or "" (last line without a break)
    Kind kind = Kind::Other;
    std::string name;  // Section: the section's name; Entry: the key
  };
  static Line Parse(std::string body, std::string eol);
  // For each line: whether it lies in a section named `section` (headers included).
  std::vector<bool> InSection(std::string_view section) const;
  std::string LineBreak() const;

  std::string bom_;  // a UTF-8 byte order mark before the first line, kept
  std::vector<Line> lines_;
};

}  // namespace mivo::platform
