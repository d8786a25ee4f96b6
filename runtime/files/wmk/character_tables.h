// The 1152-byte character-table block with which a record file's text keys are encoded:
// lower-case map, collation weights, upper-case map, character classes and base letters.
// A file keeps its own copy (the 0xFB record), so keys on disk never depend on settings
// that can change between runs.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/files/wmk/status.h"

namespace mivo::wmk {

constexpr size_t kCharacterTablesSize = 1152;

// Character class bits (offset 768).
constexpr uint8_t kClassLower = 0x01;
constexpr uint8_t kClassUpper = 0x02;
constexpr uint8_t kClassDigit = 0x04;
constexpr uint8_t kClassSpace = 0x08;

class CharacterTables {
 public:
  static constexpr size_t kLowerAt = 0;       // lower-case map
  static constexpr size_t kWeightsAt = 256;   // collation weights (a permutation of 0..255)
  static constexpr size_t kUpperAt = 512;     // upper-case map
  static constexpr size_t kClassesAt = 768;   // character classes
  static constexpr size_t kBaseAt = 1024;     // for 0x80..0xFF: the base letter, 0 for none

  // The system's tables for the ANSI set (Windows-1252); with `oem` set, the weights are
  // given for OEM code points, since the collation step sees OEM text then.
  static CharacterTables Default(bool oem);
  // Takes a stored block; fails when it has the wrong size or its weights are no permutation.
  static Status FromBlock(bool oem, std::string_view block, CharacterTables* tables);

  bool Oem() const { return oem_; }
  const std::array<uint8_t, kCharacterTablesSize>& Block() const { return block_; }

  uint8_t Upper(uint8_t c) const { return block_[kUpperAt + c]; }
  bool IsLower(uint8_t c) const { return block_[kClassesAt + c] & kClassLower; }
  uint8_t Weight(uint8_t c) const { return block_[kWeightsAt + c]; }

  // NOCASE: every byte marked lower-case is replaced by its upper-case form.
  void UpperCase(uint8_t* text, size_t length) const;
  // The collation step: OEM conversion when the OEM flag is set, then the weights.
  void Collate(uint8_t* text, size_t length) const;

 private:
  bool oem_ = false;
  std::array<uint8_t, kCharacterTablesSize> block_{};
};

}  // namespace mivo::wmk
