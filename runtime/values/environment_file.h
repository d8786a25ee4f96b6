// The environment file: "<program>.ENV" beside the program, read once at start-up. It can
// change the character set of stored texts, the collation and upper-case tables, and the
// month and day names that pictures show. Its syntax is described in
// docs/environment-file.md.
#pragma once

#include <cstdint>
#include <string>

namespace mivo {

enum class CharacterSet : uint8_t {
  Ansi,  // the system's own set (the default, also chosen by "WINDOWS")
  Oem,
};

struct Environment {
  CharacterSet characterSet = CharacterSet::Ansi;
  // Sort weight of every character; texts compare weight by weight.
  uint8_t collation[256] = {};
  // Upper-case form of every character.
  uint8_t upper[256] = {};
  std::string monthNames[12];
  std::string monthAbbreviations[12];
  std::string dayNames[7];          // Sunday first
  std::string dayAbbreviations[7];
  // Lines that could not be understood, for the trace ("line 3: unknown key FOO").
  std::string problems;
};

// The settings of the system alone: byte-order collation, the upper-case rules of the
// ANSI set, English month and day names.
Environment SystemEnvironment();

// Reads an environment file over the system settings; a missing file gives them unchanged.
Environment ReadEnvironmentFile(const std::string& path);

// Where the program's file lives: the program's folder and name with the extension ".ENV".
std::string EnvironmentFilePath();

// The program's environment, read at first use.
const Environment& CurrentEnvironment();
// Reads `path` (empty: the program's file) and makes it the current environment. For
// start-up code and tests; earlier references stay valid.
void LoadEnvironment(const std::string& path = "");

}  // namespace mivo
