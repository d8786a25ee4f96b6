// Locators: the step locator, the incremental locator and the filtering locator.
#include "framework/browse_locator.h"

#include <algorithm>

#include "framework/browse_manager.h"
#include "runtime/window/engine.h"
#include "runtime/window/event_codes.h"
#include "runtime/window/key_codes.h"

namespace mivo {
namespace {

// Only ASCII a–z are raised; digits, punctuation and any other byte come back unchanged.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// With noCase, 'a' and 'A' compare equal, while punctuation still matches only itself.
bool SameCharacter(char a, char b, bool noCase) { return noCase ? Upper(a) == Upper(b) : a == b; }

// Trailing spaces and NUL bytes are dropped, so "Smi  " becomes "Smi" and an all-blank text
// becomes empty.
std::string Clipped(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

// Punctuation keys of the main keyboard: key number, plain and shifted character.
struct PunctuationKey {
  int32_t number;
  char plain;
  char shifted;
};
// Searched by base key number; a key absent from this table gives no character.
constexpr PunctuationKey kPunctuation[] = {
    {186, ';', ':'}, {187, '=', '+'}, {188, ',', '<'}, {189, '-', '_'},  {190, '.', '>'},
    {191, '/', '?'}, {192, '`', '~'}, {219, '[', '{'}, {220, '\\', '|'}, {221, ']', '}'},
    {222, '\'', '"'},
};
// Indexed by digit, so Shift with the 1 key gives '!' and Shift with the 0 key gives ')'.
constexpr char kShiftedDigits[] = ")!@#$%^&*(";

}  // namespace

char LocatorClass::KeyCharacter(int32_t keyCode) {
  // A key with Ctrl or Alt held has no character, so a locator leaves such shortcuts to other
  // handlers.
  if (keyCode & (key::CtrlBit | key::AltBit)) return 0;
  const bool shift = key::HasShift(keyCode);
  // Modifier bits are stripped so the range checks below compare the bare key number.
  const int32_t number = key::Base(keyCode);
  if (number >= key::LetterA && number < key::LetterA + 26) {
    // For example LetterA + 2 gives 'c', or 'C' with Shift.
    const char letter = static_cast<char>('a' + (number - key::LetterA));
    return shift ? Upper(letter) : letter;
  }
  if (number >= key::Digit0 && number < key::Digit0 + 10) {
    return shift ? kShiftedDigits[number - key::Digit0] : static_cast<char>('0' + (number - key::Digit0));
  }
  if (number == key::Space) return ' ';
  for (const PunctuationKey& p : kPunctuation) {
    if (p.number == number) return shift ? p.shifted : p.plain;
  }
  return 0;
}

// The browse is kept by pointer, so it must outlive the locator; StepLocatorClass::TakeKey
// dereferences it.
void LocatorClass::Init(int32_t control, const FieldRef& freeElement, uint8_t noCase,
                        BrowseClass& browse) {
  Control = control;
  FreeElement = freeElement;
  NoCase = noCase;
  ViewManager = &browse;
}

// Leaves FreeElement empty; the key handlers test its address before writing and return 0 once it
// is cleared.
void LocatorClass::Destruct() { FreeElement = FieldRef{}; }

void LocatorClass::SetEnabled(bool enable) {
  WindowEngine* engine = WindowEngine::Current();
  // Control 0 means there is no entry control; without an engine or that control the call does
  // nothing.
  if (Control != 0 && engine != nullptr && engine->HasControl(Control)) engine->Enable(Control, enable);
}

// --- StepLocatorClass ------------------------------------------------------------------------------

uint8_t StepLocatorClass::TakeKey() {
  const char c = KeyCharacter(CurrentKeycode());
  if (c == 0 || FreeElement.address == nullptr) return 0;
  uint8_t handled = 0;
  // The highlight first moves one row down and UpdateBuffer copies that row into the record, so
  // FreeElement holds the next row's value; typing 'a' on "Adams" with "Allen" below keeps
  // "Allen", the step.
  if (ViewManager->Records() != 0) {
    ViewManager->ScrollOne(event::ScrollDown);
    ViewManager->UpdateBuffer();
    handled = 1;
  }
  const std::string value = FieldToText(FreeElement);
  // When the row's first character differs (e.g. the next row is "Baker" and 'a' was typed), or
  // the value is empty, the free element becomes the single typed character and the browse
  // repositions from it.
  if (value.empty() || !SameCharacter(value.front(), c, NoCase != 0)) {
    FieldFromText(FreeElement, std::string(1, c));
    handled = 1;
  }
  return handled;
}

// --- IncrementalLocatorClass --------------------------------------------------------------------

uint8_t IncrementalLocatorClass::TakeKey() {
  const int32_t code = CurrentKeycode();
  if (FreeElement.address == nullptr) return 0;
  if (code == key::Backspace) {
    // Backspace on an empty text is not taken, leaving the key to the list.
    if (Shadow.empty()) return 0;
    Shadow.pop_back();
  } else {
    const char c = KeyCharacter(code);
    // A leading space is refused so the search text never starts blank; later spaces are kept.
    if (c == 0 || (c == ' ' && Shadow.empty())) return 0;
    // At min(255, field size) characters further keys are swallowed without change; a 10-character
    // free element stops at 10.
    if (Shadow.size() >= std::min<size_t>(kShadowWidth, FreeElement.size)) return 1;
    Shadow += c;
  }
  // The whole text is written each time, so Backspace shortens the search value as well.
  FieldFromText(FreeElement, Shadow);
  UpdateWindow();
  return 1;
}

void IncrementalLocatorClass::Set() { Shadow.clear(); }

// Unlike the base version, this does not call Set, so showing the text does not clear it.
void IncrementalLocatorClass::UpdateWindow() {
  WindowEngine* engine = WindowEngine::Current();
  if (Control != 0 && engine != nullptr && engine->HasControl(Control)) engine->SetText(Control, Shadow);
}

uint8_t IncrementalLocatorClass::TakeAccepted() {
  WindowEngine* engine = WindowEngine::Current();
  if (Control == 0 || engine == nullptr || !engine->HasControl(Control) || FreeElement.address == nullptr) {
    return 0;
  }
  // The control text is clipped and cut to 255 characters, so a 300-character entry keeps its
  // first 255.
  Shadow = Clipped(engine->Text(Control)).substr(0, kShadowWidth);
  FieldFromText(FreeElement, Shadow);
  return 1;
}

// --- FilterLocatorClass ------------------------------------------------------------------------------

bool FilterLocatorClass::Matches(std::string_view value) const {
  // Prefix test: with NoCase, "ab" matches "Abbot" but not "A", which is shorter than the text.
  if (value.size() < Shadow.size()) return false;
  for (size_t i = 0; i < Shadow.size(); ++i) {
    if (!SameCharacter(value[i], Shadow[i], NoCase != 0)) return false;
  }
  return true;
}

uint8_t FilterLocatorClass::ValidateRecord() {
  // An empty search text filters nothing, so every record belongs in the list.
  if (Shadow.empty() || FreeElement.address == nullptr) return 0;
  // The list runs in key order, so the first record that does not match in a direction is
  // past every record that does.
  return Matches(FieldToText(FreeElement)) ? 0 : 1;
}

bool FilterLocatorClass::SetLimitValue(bool first) {
  if (Shadow.empty() || FreeElement.address == nullptr) return false;
  std::string limit = Shadow;
  // For the last limit, the text is padded with '\xFF' to the field size: text "AB" in a
  // 5-character field gives "AB" plus three '\xFF'; the first limit is "AB" itself.
  if (!first) limit.append(FreeElement.size > limit.size() ? FreeElement.size - limit.size() : 0, '\xFF');
  FieldFromText(FreeElement, limit);
  return true;
}

}  // namespace mivo
