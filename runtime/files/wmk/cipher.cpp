// The record file's block cipher.
#include "runtime/files/wmk/cipher.h"

#include <cstring>

#include "runtime/files/wmk/byte_order.h"

namespace mivo::wmk {

namespace {

void LoadWords(const uint8_t* block, uint32_t* w) {
  for (int i = 0; i < 16; ++i) w[i] = Get32LE(block + 4 * i);
}
void StoreWords(const uint32_t* w, uint8_t* block) {
  for (int i = 0; i < 16; ++i) Put32LE(block + 4 * i, w[i]);
}

}  // namespace

Cipher::Cipher(std::string_view password) {
  // The password as a NUL-terminated text: the cursor wraps at its terminator.
  size_t length = password.size();
  if (const void* nul = std::memchr(password.data(), 0, length)) {
    length = static_cast<const char*>(nul) - password.data();
  }
  auto at = [&](size_t i) -> uint8_t { return i < length ? uint8_t(password[i]) : 0; };
  uint8_t keyBlock[kCipherBlock];
  size_t cursor = 0;
  for (unsigned n = 0; n < 64; ++n) {
    // Before each step: back to the first byte at the terminator, else one byte on.
    if (at(cursor) == 0) {
      cursor = 0;
    } else {
      ++cursor;
    }
    keyBlock[(n * 17) % 64] = uint8_t(at(cursor) + n);
  }
  uint32_t words[16];
  for (int round = 0; round < 2; ++round) {
    LoadWords(keyBlock, words);
    EncipherBlock(keyBlock, words);
  }
  LoadWords(keyBlock, key_.data());
  std::memset(keyBlock, 0, sizeof keyBlock);
}

void Cipher::EncipherBlock(uint8_t* block, const uint32_t* key) {
  uint32_t w[16];
  LoadWords(block, w);
  for (int i = 0; i < 16; ++i) {
    uint32_t k = key[i];
    unsigned j = k % 16;
    uint32_t a = w[i], b = w[j];
    w[j] = ((b & k) | (a & ~k)) + k;
    w[i] = ((a & k) | (b & ~k)) + k;
  }
  StoreWords(w, block);
}

void Cipher::DecipherBlock(uint8_t* block, const uint32_t* key) {
  uint32_t w[16];
  LoadWords(block, w);
  for (int i = 15; i >= 0; --i) {
    uint32_t k = key[i];
    unsigned j = k % 16;
    // After the step: w[j] = swapped-bits(b,a) + k, w[i] = swapped-bits(a,b) + k. Undo the
    // additions, then swap the masked bits back. When i == j the second assignment wins.
    uint32_t x = w[i] - k;
    if (j == unsigned(i)) {
      w[i] = x;  // ((a & k) | (a & ~k)) == a
      continue;
    }
    uint32_t y = w[j] - k;
    // x = (a & k) | (b & ~k), y = (b & k) | (a & ~k)
    uint32_t a = (x & k) | (y & ~k);
    uint32_t b = (y & k) | (x & ~k);
    w[i] = a;
    w[j] = b;
  }
  StoreWords(w, block);
}

void Cipher::Encipher(uint8_t* data, size_t length) const {
  for (size_t at = 0; at + kCipherBlock <= length; at += kCipherBlock) EncipherBlock(data + at, key_.data());
}

void Cipher::Decipher(uint8_t* data, size_t length) const {
  for (size_t at = 0; at + kCipherBlock <= length; at += kCipherBlock) DecipherBlock(data + at, key_.data());
}

}  // namespace mivo::wmk
