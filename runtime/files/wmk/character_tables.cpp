// The character-table block of a record file and its default contents.
#include "runtime/files/wmk/character_tables.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/platform/charset.h"

namespace mivo::wmk {

namespace {

// Windows-1252 letters outside ASCII: (upper, lower, base letter).
struct Accented {
  // Default uses each entry both to make upper and lower a case pair and to give both the same
  // base letter. AnsiOrder ranks each pair directly after its base letter.
  uint8_t upper, lower;
  char base;
};
constexpr Accented kAccented[] = {
    {0xC0, 0xE0, 'A'}, {0xC1, 0xE1, 'A'}, {0xC2, 0xE2, 'A'}, {0xC3, 0xE3, 'A'}, {0xC4, 0xE4, 'A'},
    {0xC5, 0xE5, 'A'}, {0xC6, 0xE6, 'A'}, {0xC7, 0xE7, 'C'}, {0xD0, 0xF0, 'D'}, {0xC8, 0xE8, 'E'},
    {0xC9, 0xE9, 'E'}, {0xCA, 0xEA, 'E'}, {0xCB, 0xEB, 'E'}, {0xCC, 0xEC, 'I'}, {0xCD, 0xED, 'I'},
    {0xCE, 0xEE, 'I'}, {0xCF, 0xEF, 'I'}, {0xD1, 0xF1, 'N'}, {0xD2, 0xF2, 'O'}, {0xD3, 0xF3, 'O'},
    {0xD4, 0xF4, 'O'}, {0xD5, 0xF5, 'O'}, {0xD6, 0xF6, 'O'}, {0xD8, 0xF8, 'O'}, {0x8C, 0x9C, 'O'},
    {0x8A, 0x9A, 'S'}, {0xDE, 0xFE, 'T'}, {0xD9, 0xF9, 'U'}, {0xDA, 0xFA, 'U'}, {0xDB, 0xFB, 'U'},
    {0xDC, 0xFC, 'U'}, {0xDD, 0xFD, 'Y'}, {0x9F, 0xFF, 'Y'}, {0x8E, 0x9E, 'Z'},
};
constexpr uint8_t kSharpS = 0xDF;  // lower-case, no upper form, sorts after "s"
constexpr uint8_t kFHook = 0x83;   // lower-case f with hook, sorts after "f"

// Every byte in the order users expect of names: controls, blanks, other symbols, digits,
// then each letter in upper and lower case followed by its accented forms.
std::vector<uint8_t> AnsiOrder(const uint8_t* base) {
  // `order` receives each byte once. `placed` marks bytes already added, so later groups and the
  // final sweep skip them.
  std::vector<uint8_t> order;
  std::vector<bool> placed(256, false);
  auto put = [&](int c) {
    if (!placed[c]) {
      placed[c] = true;
      order.push_back(uint8_t(c));
    }
  };
  for (int c = 0; c < 0x20; ++c) put(c);
  put(0x7F);
  put(0x20);
  put(0xA0);
  // A byte counts as a letter or digit when it is ASCII alphanumeric, has a base letter in the
  // table, or is one of the three bytes ranked after the digits 1, 2 and 3. Every other byte from
  // 0x21 up is placed first, as a symbol.
  auto isLetterOrDigit = [&](int c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           (c >= 0x80 && base[c - 0x80] != 0) || c == 0xB2 || c == 0xB3 || c == 0xB9;
  };
  for (int c = 0x21; c < 256; ++c) {
    if (!isLetterOrDigit(c)) put(c);
  }
  for (int d = '0'; d <= '9'; ++d) {
    put(d);
    if (d == '1') put(0xB9);
    if (d == '2') put(0xB2);
    if (d == '3') put(0xB3);
  }
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    put(letter);
    // `letter + 32` is the ASCII lower-case form of the upper-case letter just placed.
    put(letter + 32);
    for (const Accented& a : kAccented) {
      if (a.base != letter) continue;
      put(a.upper);
      put(a.lower);
    }
    if (letter == 'F') put(kFHook);
    if (letter == 'S') put(kSharpS);
  }
  // The final sweep guarantees all 256 bytes appear, so the weights built from positions form a
  // permutation, which FromBlock checks for.
  for (int c = 0; c < 256; ++c) put(c);  // nothing is left out
  return order;
}

}  // namespace

CharacterTables CharacterTables::Default(bool oem) {
  CharacterTables t;
  t.oem_ = oem;
  uint8_t* b = t.block_.data();
  // Both maps start as identity, so bytes without a case pair map to themselves.
  for (int c = 0; c < 256; ++c) {
    b[kLowerAt + c] = uint8_t(c);
    b[kUpperAt + c] = uint8_t(c);
  }
  auto setPair = [&](uint8_t upper, uint8_t lower) {
    b[kUpperAt + lower] = upper;
    b[kLowerAt + upper] = lower;
    b[kClassesAt + lower] |= kClassLower;
    b[kClassesAt + upper] |= kClassUpper;
  };
  for (int c = 'a'; c <= 'z'; ++c) setPair(uint8_t(c - 32), uint8_t(c));
  for (const Accented& a : kAccented) {
    setPair(a.upper, a.lower);
    // Base letters are stored only for 0x80..0xFF, hence the offset. The lower form gets the
    // lower-case base letter, e.g. 'a' for 'A'.
    b[kBaseAt + a.upper - 0x80] = uint8_t(a.base);
    b[kBaseAt + a.lower - 0x80] = uint8_t(a.base + 32);
  }
  b[kBaseAt + kSharpS - 0x80] = 's';
  b[kBaseAt + kFHook - 0x80] = 'f';
  for (int c = '0'; c <= '9'; ++c) b[kClassesAt + c] |= kClassDigit;
  for (int c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0xA0}) b[kClassesAt + c] |= kClassSpace;

  // Called only after the base letters are set, because AnsiOrder decides from them which high
  // bytes are letters. kSharpS and kFHook therefore count as letters rather than symbols.
  std::vector<uint8_t> order = AnsiOrder(b + kBaseAt);
  uint8_t ansiWeight[256];
  // A byte's weight is its position in the order; for example, 0x00 comes first and gets weight 0.
  for (size_t i = 0; i < order.size(); ++i) ansiWeight[order[i]] = uint8_t(i);
  if (!oem) {
    std::memcpy(b + kWeightsAt, ansiWeight, 256);
  } else {
    // Rank the OEM code points by the weight of the ANSI character each stands for.
    std::vector<uint8_t> codes(256);
    for (int c = 0; c < 256; ++c) codes[c] = uint8_t(c);
    // Assigning each code its rank after sorting yields a permutation for any mapping. The stable
    // sort resolves ties in code order, so the result is always the same.
    std::stable_sort(codes.begin(), codes.end(), [&](uint8_t x, uint8_t y) {
      return ansiWeight[platform::OemToAnsiChar(x)] < ansiWeight[platform::OemToAnsiChar(y)];
    });
    for (size_t i = 0; i < 256; ++i) b[kWeightsAt + codes[i]] = uint8_t(i);
  }
  return t;
}

Status CharacterTables::FromBlock(bool oem, std::string_view block, CharacterTables* tables) {
  // A block of any other size is rejected before anything is copied.
  if (block.size() != kCharacterTablesSize) return Status::Corrupt(Check::CharacterTables);
  CharacterTables t;
  t.oem_ = oem;
  std::memcpy(t.block_.data(), block.data(), kCharacterTablesSize);
  bool seen[256] = {};
  // With 256 weights and 256 possible values, finding no repeat proves every value occurs exactly
  // once.
  for (int c = 0; c < 256; ++c) {
    uint8_t w = t.block_[kWeightsAt + c];
    if (seen[w]) return Status::Corrupt(Check::CharacterTables);
    seen[w] = true;
  }
  *tables = t;
  return Status::Ok();
}

void CharacterTables::UpperCase(uint8_t* text, size_t length) const {
  for (size_t i = 0; i < length; ++i) {
    // Only bytes carrying the lower-class bit change, whatever the upper map holds for the rest.
    if (IsLower(text[i])) text[i] = Upper(text[i]);
  }
}

void CharacterTables::Collate(uint8_t* text, size_t length) const {
  if (oem_) {
    // The conversion runs in place before weighting, because OEM tables hold weights indexed by
    // OEM code points.
    platform::AnsiToOem(reinterpret_cast<const char*>(text), reinterpret_cast<char*>(text), length);
  }
  for (size_t i = 0; i < length; ++i) text[i] = Weight(text[i]);
}

}  // namespace mivo::wmk
