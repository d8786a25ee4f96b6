// Run-length compression of record images: how queues keep large records, and a compact
// form for any other block of bytes that is mostly blanks or zeros.
//
// The compressed text is a sequence of tokens. A token's header gives its kind (bit 7 of
// the first byte set: a literal run of n bytes follows as they are; clear: one byte follows,
// repeated n times) and its length n:
//   n <= 63     one byte:    kind | n
//   n <= 8191   two bytes:   kind | 0x40 | (n >> 8), n & 0xFF
//   n <= 65535  three bytes: kind | 0x7F, n as 16-bit little-endian
//   larger      five bytes:  kind | 0x70, n as 32-bit little-endian
// Runs of four or more equal bytes become repeat runs; all else is gathered into literals.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mivo {

// Compresses `size` bytes of `data` into `out`, which has room for `capacity` bytes.
// Returns the compressed length, or 0 when the result would not fit (or `size` is 0).
size_t CompressRecord(const uint8_t* data, size_t size, uint8_t* out, size_t capacity);

// Expands a compressed text of `length` bytes into exactly `size` bytes at `out`. Returns
// false when the text is damaged or does not expand to exactly `size` bytes; `out` may then
// hold part of the result.
bool DecompressRecord(const uint8_t* in, size_t length, uint8_t* out, size_t size);

// Expands only the first `limit` bytes of a compressed text (a record's leading fields).
// Returns false when the text is damaged or ends before `limit` bytes.
bool DecompressRecordPrefix(const uint8_t* in, size_t length, uint8_t* out, size_t limit);

}  // namespace mivo
