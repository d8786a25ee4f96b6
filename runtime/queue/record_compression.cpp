// Run-length compression of record images: the token writer and reader.
#include "runtime/queue/record_compression.h"

#include <cstring>

namespace mivo {
namespace {

// Bit 7 of a header's first byte marks a literal run; with it clear the token is a repeat run. The
// length bits are ORed into the same byte.
constexpr uint8_t kLiteral = 0x80;
// A repeat token costs a header plus one byte and splits the literal around it in two, so runs
// shorter than this stay inside the literal.
constexpr size_t kMinRepeat = 4;

// Appends tokens to a bounded output; once a write does not fit, the writer stays failed.
class TokenWriter {
 public:
  TokenWriter(uint8_t* out, size_t capacity) : out_(out), capacity_(capacity) {}

  void Literal(const uint8_t* bytes, size_t n) {
    if (n == 0) return;
    Header(kLiteral, n);
    Bytes(bytes, n);
  }
  void Repeat(uint8_t byte, size_t n) {
    Header(0, n);
    Bytes(&byte, 1);
  }
  bool failed() const { return failed_; }
  size_t length() const { return length_; }

 private:
  // The header is picked by size. For example, n = 300 (0x12C) as a repeat gives two bytes, 0x41
  // and 0x2C. The two-byte form tops out at 0x5F for n = 8191, so its first byte never collides
  // with the 0x70 or 0x7F markers.
  void Header(uint8_t kind, size_t n) {
    uint8_t h[5];
    size_t size;
    if (n <= 63) {
      h[0] = static_cast<uint8_t>(kind | n);
      size = 1;
    } else if (n <= 8191) {
      h[0] = static_cast<uint8_t>(kind | 0x40 | (n >> 8));
      h[1] = static_cast<uint8_t>(n & 0xFF);
      size = 2;
    } else if (n <= 65535) {
      h[0] = static_cast<uint8_t>(kind | 0x7F);
      h[1] = static_cast<uint8_t>(n & 0xFF);
      h[2] = static_cast<uint8_t>(n >> 8);
      size = 3;
    } else {
      h[0] = static_cast<uint8_t>(kind | 0x70);
      for (int i = 0; i < 4; ++i) h[1 + i] = static_cast<uint8_t>(n >> (8 * i));
      size = 5;
    }
    Bytes(h, size);
  }
  void Bytes(const uint8_t* bytes, size_t n) {
    // This subtraction cannot wrap, because length_ never exceeds capacity_. A refused write
    // copies nothing and sets failed_, and every later write is then refused as well.
    if (failed_ || n > capacity_ - length_) {
      failed_ = true;
      return;
    }
    std::memcpy(out_ + length_, bytes, n);
    length_ += n;
  }

  uint8_t* out_;
  size_t capacity_;
  size_t length_ = 0;
  bool failed_ = false;
};

// Reads one token header; false when the text ends inside it.
bool ReadHeader(const uint8_t* in, size_t length, size_t* at, bool* literal, size_t* n) {
  // For example, a first byte of 0x85 reads as a literal of 5. The pair 0x41 0x2C reads as a
  // repeat of 300. A header cut off by the end of the text returns false, with `at` already past
  // the first byte.
  if (*at >= length) return false;
  uint8_t first = in[(*at)++];
  *literal = (first & kLiteral) != 0;
  uint8_t low = first & 0x7F;
  if (low == 0x7F) {
    if (length - *at < 2) return false;
    *n = in[*at] | (static_cast<size_t>(in[*at + 1]) << 8);
    *at += 2;
  } else if (low == 0x70) {
    if (length - *at < 4) return false;
    *n = 0;
    for (int i = 0; i < 4; ++i) *n |= static_cast<size_t>(in[*at + i]) << (8 * i);
    *at += 4;
  } else if (low & 0x40) {
    if (length - *at < 1) return false;
    *n = (static_cast<size_t>(low & 0x3F) << 8) | in[(*at)++];
  } else {
    *n = low;
  }
  return true;
}

// Expands tokens until `limit` bytes are out. `exact` demands that the text ends there.
bool Expand(const uint8_t* in, size_t length, uint8_t* out, size_t limit, bool exact) {
  size_t at = 0;
  size_t produced = 0;
  while (produced < limit) {
    bool literal;
    size_t n;
    if (!ReadHeader(in, length, &at, &literal, &n)) return false;
    size_t room = limit - produced;
    // In exact mode a token running past `limit` is damage. A prefix read instead cuts the token
    // to the room that is left.
    if (exact && n > room) return false;
    size_t take = n < room ? n : room;
    if (literal) {
      // Every byte of a literal run must be present, even when only `take` of them are copied, so
      // a literal cut short by the end of the text fails in both modes.
      if (length - at < n) return false;
      std::memcpy(out + produced, in + at, take);
      at += n;
    } else {
      if (at >= length) return false;
      std::memset(out + produced, in[at++], take);
    }
    produced += take;
  }
  // An exact expansion fails if bytes remain after `limit` is reached. With `limit` 0 the loop
  // never runs, so an exact expansion then succeeds only on an empty text.
  return !exact || at == length;
}

}  // namespace

size_t CompressRecord(const uint8_t* data, size_t size, uint8_t* out, size_t capacity) {
  if (size == 0) return 0;
  TokenWriter writer(out, capacity);
  size_t literalStart = 0;
  size_t i = 0;
  // For example, "AAAAAB": i = 0 finds j = 5. The empty literal before it writes nothing, then a
  // repeat of 5 'A' is written and literalStart becomes 5. i = 5 finds a run of 1, and the final
  // literal writes "B". The output is 0x05 'A' 0x81 'B', four bytes.
  while (i < size && !writer.failed()) {
    size_t j = i + 1;
    while (j < size && data[j] == data[i]) ++j;
    if (j - i >= kMinRepeat) {
      writer.Literal(data + literalStart, i - literalStart);
      writer.Repeat(data[i], j - i);
      literalStart = j;
    }
    i = j;
  }
  // Whatever is left since the last repeat run goes out as one literal. A writer that has already
  // failed ignores it, and the call returns 0.
  writer.Literal(data + literalStart, size - literalStart);
  return writer.failed() ? 0 : writer.length();
}

bool DecompressRecord(const uint8_t* in, size_t length, uint8_t* out, size_t size) {
  return Expand(in, length, out, size, true);
}

bool DecompressRecordPrefix(const uint8_t* in, size_t length, uint8_t* out, size_t limit) {
  return Expand(in, length, out, limit, false);
}

}  // namespace mivo
