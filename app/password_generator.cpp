// Building the alphabet from the rules, drawing the characters and keeping the rules.
#include "app/password_generator.h"

#include <algorithm>
#include <cstring>

#include "app/program_settings.h"
#include "framework/popup.h"
#include "runtime/platform/secure_random.h"
#include "runtime/window/engine.h"

namespace mivo::app {
namespace {

constexpr const char* kSection = "PasswordGenerator";
constexpr const char* kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr const char* kDigits = "0123456789";
constexpr const char* kSymbols = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";

// Keeps the order of the characters; with leaveOutAmbiguous, kDigits yields 23456789.
void Append(std::string& alphabet, const char* characters, bool leaveOutAmbiguous) {
  for (const char* c = characters; *c != '\0'; ++c) {
    if (leaveOutAmbiguous && std::strchr(kAmbiguousCharacters, *c) != nullptr) continue;
    alphabet += *c;
  }
}

// An empty or missing entry keeps the default; any value but "0" turns the class on, so "yes"
// counts as on.
bool Flag(const std::string& text, bool otherwise) {
  return text.empty() ? otherwise : text != "0";
}

}  // namespace

// With every class on and nothing left out, the alphabet has 52 letters, 10 digits and 32 symbols,
// 94 characters in all; leaving out look-alikes drops 13 of them, which leaves 81.
std::string PasswordAlphabet(const PasswordRules& rules) {
  std::string alphabet;
  if (rules.letters) Append(alphabet, kLetters, rules.leaveOutAmbiguous);
  if (rules.digits) Append(alphabet, kDigits, rules.leaveOutAmbiguous);
  if (rules.symbols) Append(alphabet, kSymbols, rules.leaveOutAmbiguous);
  return alphabet;
}

std::optional<std::string> GeneratePassword(const PasswordRules& rules, size_t fieldWidth) {
  std::string alphabet = PasswordAlphabet(rules);
  // With every class off the alphabet falls back to letters, so it is never empty and the draw
  // below never gets a bound of 0.
  if (alphabet.empty()) {
    PasswordRules lettersOnly = rules;
    lettersOnly.letters = true;
    alphabet = PasswordAlphabet(lettersOnly);
  }
  // A length below 1 becomes 1 and one above the field width is cut to it, with a width of 0 taken
  // as 1: length 20 in a 16-wide field gives 16 characters.
  const size_t length =
      std::clamp<size_t>(static_cast<size_t>(std::max(rules.length, 1)), 1, std::max<size_t>(fieldWidth, 1));
  std::string password;
  password.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    const std::optional<uint32_t> pick =
        platform::SecureRandomBelow(static_cast<uint32_t>(alphabet.size()));
    // One failed draw discards the whole password rather than returning a shorter one.
    if (!pick) return std::nullopt;
    password += alphabet[*pick];
  }
  return password;
}

PasswordRules LoadPasswordRules() {
  PasswordRules rules;
  const std::string length = INIMgr.TryFetch(kSection, "Length");
  // Only one to three digits are taken, so stoi cannot throw or overflow; "0" becomes 1, while
  // "abc" or "1000" leave the default 16.
  if (!length.empty() && length.find_first_not_of("0123456789") == std::string::npos &&
      length.size() < 4) {
    rules.length = std::max(std::stoi(length), 1);
  }
  rules.letters = Flag(INIMgr.TryFetch(kSection, "Letters"), rules.letters);
  rules.digits = Flag(INIMgr.TryFetch(kSection, "Digits"), rules.digits);
  rules.symbols = Flag(INIMgr.TryFetch(kSection, "Symbols"), rules.symbols);
  rules.leaveOutAmbiguous =
      Flag(INIMgr.TryFetch(kSection, "LeaveOutAmbiguous"), rules.leaveOutAmbiguous);
  return rules;
}

void SavePasswordRules(const PasswordRules& rules) {
  // The length is stored as chosen, not cut to a field width; the cut happens when a password is
  // made.
  INIMgr.Update(kSection, "Length", std::to_string(rules.length));
  INIMgr.Update(kSection, "Letters", rules.letters ? "1" : "0");
  INIMgr.Update(kSection, "Digits", rules.digits ? "1" : "0");
  INIMgr.Update(kSection, "Symbols", rules.symbols ? "1" : "0");
  INIMgr.Update(kSection, "LeaveOutAmbiguous", rules.leaveOutAmbiguous ? "1" : "0");
}

}  // namespace mivo::app

// --- The form's buttons ---------------------------------------------------------------------------

namespace mivo::app {
namespace {

constexpr int kLengthChoices[] = {8, 12, 16, 20};
constexpr const char* kLengthMenu = "Length";
constexpr const char* kLettersItem = "Letters (a-z, A-Z)";
constexpr const char* kDigitsItem = "Digits (0-9)";
constexpr const char* kSymbolsItem = "Symbols (!#$%...)";
constexpr const char* kAmbiguousItem = "Leave out look-alike characters (0 O 1 l I ...)";

}  // namespace

// Returns false for any other control so the form handles it.
bool PasswordGeneratorButtons::TakeAccepted(int32_t accepted) {
  if (accepted == generate_) {
    Generate();
    return true;
  }
  if (accepted == rules_) {
    AskRules();
    return true;
  }
  return false;
}

void PasswordGeneratorButtons::Generate() {
  WindowEngine& engine = *WindowEngine::Current();
  // The rules are read from the settings on every click, so a change made on another form applies
  // at once.
  const std::optional<std::string> password = GeneratePassword(LoadPasswordRules(), fieldWidth_);
  if (!password) {
    engine.Beep();
    return;
  }
  engine.SetText(entry_, *password);
  engine.Update(entry_);  // into the record, as if typed
  engine.Select(entry_);
}

void PasswordGeneratorButtons::AskRules() {
  PasswordRules rules = LoadPasswordRules();
  PopupClass menu;
  menu.Init();
  std::string lengths;
  // Builds "8|12|16|20", the items of the length submenu.
  for (int length : kLengthChoices) lengths += (lengths.empty() ? "" : "|") + std::to_string(length);
  menu.AddSubMenu(kLengthMenu, lengths);
  for (int length : kLengthChoices) {
    // The check goes on the length this field would get: a stored 20 in a 16-wide field checks 16,
    // and a stored 10 checks none.
    menu.SetItemCheck(std::to_string(length), std::min<size_t>(rules.length, fieldWidth_) == size_t(length));
  }
  menu.AddItem("-");
  menu.AddItem(kLettersItem);
  menu.AddItem(kDigitsItem);
  menu.AddItem(kSymbolsItem);
  menu.AddItem("-");
  menu.AddItem(kAmbiguousItem);
  menu.SetItemCheck(kLettersItem, rules.letters);
  menu.SetItemCheck(kDigitsItem, rules.digits);
  menu.SetItemCheck(kSymbolsItem, rules.symbols);
  menu.SetItemCheck(kAmbiguousItem, rules.leaveOutAmbiguous);
  const std::string chosen = menu.Ask();
  // An empty answer means the menu was dismissed; nothing is saved.
  if (chosen.empty()) return;
  // Ask returns one item, so each answer toggles one setting or sets one length.
  if (chosen == kLettersItem) rules.letters = !rules.letters;
  if (chosen == kDigitsItem) rules.digits = !rules.digits;
  if (chosen == kSymbolsItem) rules.symbols = !rules.symbols;
  if (chosen == kAmbiguousItem) rules.leaveOutAmbiguous = !rules.leaveOutAmbiguous;
  for (int length : kLengthChoices) {
    if (chosen == std::to_string(length)) rules.length = length;
  }
  // At least one class stays on.
  if (!rules.letters && !rules.digits && !rules.symbols) rules.letters = true;
  // Saved after every answer, even one that only changed the length.
  SavePasswordRules(rules);
}

}  // namespace mivo::app
