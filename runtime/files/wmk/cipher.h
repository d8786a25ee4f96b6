// The record file's block cipher: a 64-byte key derived from the owner password, and the
// enciphering of every 64-byte block of the file as sixteen 32-bit words.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace mivo::wmk {

constexpr size_t kCipherBlock = 64;

class Cipher {
 public:
  // Derives the key from the password (its bytes up to the first NUL). The password itself is
  // not kept.
  explicit Cipher(std::string_view password);

  // Enciphers / deciphers `length` bytes in place; `length` must be a multiple of 64.
  void Encipher(uint8_t* data, size_t length) const;
  void Decipher(uint8_t* data, size_t length) const;

  // One 64-byte block with an explicit key (used for the key derivation itself).
  static void EncipherBlock(uint8_t* block, const uint32_t* key);
  static void DecipherBlock(uint8_t* block, const uint32_t* key);

  const std::array<uint32_t, 16>& KeyWords() const { return key_; }

 private:
  std::array<uint32_t, 16> key_{};
};

}  // namespace mivo::wmk
