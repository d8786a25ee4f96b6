// Thumb steps: the fixed tables, the run-time table between two limits, and the mapping
// between percentiles and values.
#include "framework/browse_step.h"

#include <algorithm>

#include "runtime/core/runtime_errors.h"

namespace mivo {
namespace {

constexpr const char* kModule = "abbrowse";
// kMiddle is what the base step answers for any value.
constexpr uint8_t kMiddle = 50;

bool IsUpperLetter(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool IsLowerLetter(unsigned char c) { return c >= 'a' && c <= 'z'; }
// Only ASCII letters change case; any other byte comes back as it is.
char UpperOf(char c) { return IsLowerLetter(static_cast<unsigned char>(c)) ? static_cast<char>(c - 'a' + 'A') : c; }

// Cuts the text to width, then drops trailing blanks and NULs; for example, AB followed by two
// blanks, with width 10, gives AB.
std::string WithoutTrailingBlanks(std::string_view text, size_t width) {
  text = text.substr(0, std::min(text.size(), width));
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
  return std::string(text);
}

// The text a field holds, as the step tables compare it.
std::string TextOf(const FieldRef& value) { return FieldToText(value); }

}  // namespace

// The punctuation a step counts when Punctuation is on; Init looks each byte up here.
std::string_view StepOverrideCharacters() {
  static const std::string characters = std::string("`!\"") + '\xA3' + "$%%^&*()'-=_+][#;~@:/.,?\\| ";
  return characters;
}

const std::string& StepNameTable() {
  // Fixed table for Names lookup: entries of three characters read side by side, the first one
  // blank.
  static const std::string table =
      "   ALBAMEARNBAKBATBENBIABOBBRABROBUACACCARCENCHRCOECONCORCRUDASDELDIADONDURELDEVEFELFIS"
      "FLOFREFUTGARGIBGOLGOSGREGUTHAMHEMHOBHOTINGJASJONKAGKEAKIRKORKYOLATLEOLIGLOUMACMAQMAR"
      "MAUMCKMERMILMONMORNATNOLOKEPAGPAUPETPINPORPULRAUREYROBROSRUBSALSCASCHSCRSHASIGSKISNA"
      "SOUSTESTISUNTAYTIRTUCVANWACWASWEIWIEWIMWOLYOR";
  return table;
}

const std::string& StepAlphabetTable() {
  // Built once: a blank entry, then each letter with its endings, two characters per entry. A gets
  // three endings, Q and Z two, and every other letter four, so 1 + 3 + 2 + 2 + 23 * 4 = 100
  // entries.
  static const std::string table = [] {
    std::string t = "  ";
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      std::string endings = " FNT";
      if (letter == 'A') endings = "FNT";  // the blank entry stands for "A "
      if (letter == 'Q' || letter == 'Z') endings = " N";
      for (char ending : endings) {
        t += letter;
        t += ending;
      }
    }
    return t;
  }();
  return table;
}

// --- StepClass ---------------------------------------------------------------------------------

uint8_t StepClass::GetPercentile(const FieldRef&) { return kMiddle; }
// The base step knows no values: GetPercentile answers 50, GetValue an empty text, and SetLimit
// ignores its limits.
std::string StepClass::GetValue(uint8_t) { return {}; }
void StepClass::SetLimit(const FieldRef&, const FieldRef&) {}

// --- StepStringClass ---------------------------------------------------------------------------

void StepStringClass::Init(uint8_t controls, uint8_t lookupMode) {
  // Init clears Root and SortChars, so a step can be set up again. Names and Alphabet point Ref at
  // the shared fixed tables; any other mode builds a blank runtime table of kEntries entries,
  // which SetLimit fills.
  StepClass::Init(controls);
  LookupMode = lookupMode;
  Root.clear();
  SortChars.clear();
  switch (lookupMode) {
    case step_lookup::Names:
      Ref = &StepNameTable();
      TestLen = 3;
      break;
    case step_lookup::Alphabet:
      Ref = &StepAlphabetTable();
      TestLen = 2;
      break;
    default:
      runtimeTable_.assign(kEntries * kRuntimeEntryWidth, ' ');
      Ref = &runtimeTable_;
      TestLen = kRuntimeEntryWidth;
      break;
  }
  const std::string_view overrides = StepOverrideCharacters();
  // SortChars lists the counted bytes in ascending code order. With Alpha but not CaseSensitive
  // only capitals count, which is why texts are uppercased before lookup.
  for (int code = 1; code <= 255; ++code) {
    const unsigned char c = static_cast<unsigned char>(code);
    const bool counts =
        ((controls & step_control::Punctuation) && overrides.find(static_cast<char>(c)) != std::string_view::npos) ||
        ((controls & step_control::Digits) && c >= '0' && c <= '9') ||
        ((controls & step_control::Alpha) &&
         (IsUpperLetter(c) || ((controls & step_control::CaseSensitive) && IsLowerLetter(c))));
    if (counts) SortChars += static_cast<char>(c);
  }
  // A space is always appended last, so SortChars.back() is the space that SetLimit pads high
  // tails with.
  SortChars += ' ';
}

void StepStringClass::Kill() {
  runtimeTable_.clear();
  runtimeTable_.shrink_to_fit();
  // Only the runtime table belongs to the step; a Ref to a fixed table stays valid.
  if (LookupMode == step_lookup::Runtime) Ref = nullptr;
  SortChars.clear();
}

std::string StepStringClass::UpperUnlessCaseSensitive(std::string_view text) const {
  std::string result(text);
  if (!(Controls & step_control::CaseSensitive)) {
    for (char& c : result) c = UpperOf(c);
  }
  return result;
}

int32_t StepStringClass::Hash(std::string_view four) {
  // Reads up to four characters as digits in base SortChars.size(), the first most significant; a
  // missing or uncounted character is digit 0. Example: with A to Z and space (27), B alone gives
  // 1 * 27^3 = 19683.
  const std::string s = UpperUnlessCaseSensitive(four.substr(0, std::min<size_t>(four.size(), 4)));
  const int64_t base = static_cast<int64_t>(SortChars.size());
  int64_t value = 0;
  for (size_t i = 0; i < 4; ++i) {
    int64_t p = 0;
    if (i < s.size()) {
      const size_t at = SortChars.find(s[i]);
      if (at != std::string::npos) p = static_cast<int64_t>(at);
    }
    value = value * base + p;
  }
  return static_cast<int32_t>(value);
}

std::string StepStringClass::Unhash(int32_t value) {
  MIVO_ASSERT(kModule, !SortChars.empty(), "The step class has no sort characters");
  const int64_t base = static_cast<int64_t>(SortChars.size());
  int64_t rest = value;
  std::string four(4, ' ');
  for (size_t i = 4; i-- > 0;) {
    // The double modulo keeps the digit index non-negative even for a negative value. Digits are
    // filled from the last character back.
    const int64_t index = ((rest % base) + base) % base;
    four[i] = SortChars[static_cast<size_t>(index)];
    rest /= base;
  }
  return four;
}

void StepStringClass::SetLimit(const FieldRef& low, const FieldRef& high) {
  SetLimit(TextOf(low), TextOf(high));
}

void StepStringClass::SetLimit(std::string_view low, std::string_view high) {
  // Only a runtime step builds a table, and only after Init has filled SortChars.
  if (LookupMode != step_lookup::Runtime || SortChars.empty()) return;
  const std::string lowS = WithoutTrailingBlanks(low, kLimitWidth);
  const std::string highS = WithoutTrailingBlanks(high, kLimitWidth);
  // Over a case-blind key the first and last values may differ in case alone; the common
  // prefix is found as the key sees them.
  const bool caseSensitive = (Controls & step_control::CaseSensitive) != 0;
  const size_t shorter = std::min(lowS.size(), highS.size());
  size_t same = 0;
  while (same < shorter &&
         (caseSensitive ? lowS[same] == highS[same] : UpperOf(lowS[same]) == UpperOf(highS[same]))) {
    ++same;
  }
  // Root keeps at most kRootWidth characters of the common prefix. Example: SMITH and SMYTHE share
  // SM, so the tails are ITH and YTHE.
  Root = lowS.substr(0, std::min(same, kRootWidth));
  const size_t from = same;  // the tails start past the common part, kept or not
  // Short tails are padded, the low one with the first sort character and the high one with the
  // last, so the pair spans the widest range.
  std::string lowTail(4, SortChars.front());
  std::string highTail(4, SortChars.back());
  for (size_t i = 0; i < 4; ++i) {
    if (from + i < lowS.size()) lowTail[i] = lowS[from + i];
    if (from + i < highS.size()) highTail[i] = highS[from + i];
  }
  const int64_t lowHash = Hash(lowTail);
  // The hash range is split into kEntries equal steps. Entry k is the value k steps above the low
  // tail, stored from the end of the table when Descending is set.
  const int64_t step = (static_cast<int64_t>(Hash(highTail)) - lowHash) / static_cast<int64_t>(kEntries);
  for (size_t k = 0; k < kEntries; ++k) {
    const std::string entry = Unhash(static_cast<int32_t>(lowHash + static_cast<int64_t>(k) * step));
    const size_t slot = (Controls & step_control::Descending) ? kEntries - 1 - k : k;
    runtimeTable_.replace(slot * kRuntimeEntryWidth, kRuntimeEntryWidth, entry);
  }
}

std::string_view StepStringClass::Entry(size_t oneBased) const {
  if (Ref == nullptr || TestLen == 0) return {};
  // Out-of-range positions are clamped to the first or last entry; each entry is TestLen
  // characters of Ref.
  const size_t index = std::clamp<size_t>(oneBased, 1, kEntries) - 1;
  return std::string_view(*Ref).substr(index * TestLen, TestLen);
}

std::string StepStringClass::GetValue(uint8_t percentile) {
  // Percentiles over 100 count as 100, and descending steps read the table from the other end. 0
  // becomes 1, so a descending 30 gives entry 70.
  int p = std::min<int>(percentile, 100);
  if (Controls & step_control::Descending) p = 100 - p;
  if (p == 0) p = 1;
  // The value is the common root followed by the entry.
  return Root + std::string(Entry(static_cast<size_t>(p)));
}

uint8_t StepStringClass::GetPercentile(const FieldRef& value) { return GetPercentile(TextOf(value)); }

uint8_t StepStringClass::GetPercentile(std::string_view value) {
  std::string_view part = value;
  if (!Root.empty()) {
    const bool caseSensitive = (Controls & step_control::CaseSensitive) != 0;
    const std::string head = caseSensitive ? std::string(value.substr(0, std::min(value.size(), Root.size())))
                                           : UpperUnlessCaseSensitive(value.substr(0, std::min(value.size(), Root.size())));
    const std::string root = caseSensitive ? Root : UpperUnlessCaseSensitive(Root);
    // Example: ascending with Root SM, SA gives 1 and ST gives 100.
    if (head != root) {
      // A value outside the limits the table was built for (another station added it since):
      // it lies before the first entry or beyond the last.
      const bool below = head < root;
      const bool descending = (Controls & step_control::Descending) != 0;
      return below != descending ? 1 : 100;
    }
    part = value.substr(Root.size());
  }
  // The rest of the value is uppercased unless case-sensitive, cut to TestLen + 1 characters and
  // compared with each entry in turn. count is how many entries do not exceed it.
  const std::string compared = UpperUnlessCaseSensitive(part.substr(0, std::min<size_t>(part.size(), TestLen + 1u)));
  int count = 0;
  for (size_t k = 1; k <= kEntries; ++k) {
    if (Entry(k) > std::string_view(compared)) break;
    ++count;
  }
  // Descending counts from the top, and a count of 0 is returned as 1.
  if (Controls & step_control::Descending) count = 100 - count;
  return static_cast<uint8_t>(count == 0 ? 1 : count);
}

}  // namespace mivo
