// The password generator of the update form: a new password of a chosen length from the
// chosen character classes, each character drawn from the kernel's secure random source
// with every character of the alphabet equally likely.
//
// Its settings are kept in "mivo.INI":
//   [PasswordGenerator] Length=16 Letters=1 Digits=1 Symbols=1 LeaveOutAmbiguous=0
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace mivo::app {

struct PasswordRules {
  static constexpr int kDefaultLength = 16;

  int length = kDefaultLength;
  bool letters = true;           // a-z and A-Z
  bool digits = true;            // 0-9
  bool symbols = true;           // printable punctuation
  bool leaveOutAmbiguous = false;  // characters easily taken for one another ("0" and "O" ...)
};

// The characters look-alike-minded users leave out.
inline constexpr const char* kAmbiguousCharacters = "0O1lI|`'\".,;:";

// Every character the rules allow, each once, in a fixed order; empty when no class is on.
std::string PasswordAlphabet(const PasswordRules& rules);

// A new password: `rules.length` characters (at least 1, at most `fieldWidth`, the width of
// the field that will hold it). Letters are used when no class is on. None when the secure
// source cannot be read; the program then leaves the field as it was.
std::optional<std::string> GeneratePassword(const PasswordRules& rules, size_t fieldWidth);

// The rules as the user chose them last (defaults when the settings hold none).
PasswordRules LoadPasswordRules();
void SavePasswordRules(const PasswordRules& rules);

}  // namespace mivo::app

namespace mivo::app {

// The generator's two buttons beside a form's password entry: one fills the entry with a
// new password at once, the other shows the rules as a menu (length, classes, look-alike
// characters) and keeps the choice. The new password goes only into the entry (and from
// there into the record), masked when the user hides passwords.
class PasswordGeneratorButtons {
 public:
  PasswordGeneratorButtons(int32_t entry, int32_t generate, int32_t rules, size_t fieldWidth)
      : entry_(entry), generate_(generate), rules_(rules), fieldWidth_(fieldWidth) {}
  // True when the accepted control was one of the buttons (the event is then handled).
  bool TakeAccepted(int32_t accepted);

 private:
  void Generate();
  void AskRules();

  int32_t entry_;
  int32_t generate_;
  int32_t rules_;
  size_t fieldWidth_;
};

}  // namespace mivo::app
