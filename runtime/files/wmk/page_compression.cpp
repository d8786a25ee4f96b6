// Byte-run coding of page bodies.
#include "runtime/files/wmk/page_compression.h"

#include <cstring>

namespace mivo::wmk {

namespace {

void PutCount(size_t count, std::vector<uint8_t>* out) {
  while (count >= 0x80) {
    out->push_back(uint8_t(count | 0x80));
    count >>= 7;
  }
  out->push_back(uint8_t(count));
}

// Reads one count; false when the stream ends inside it or it does not fit 32 bits.
bool GetCount(const uint8_t* in, size_t inLength, size_t* at, size_t* count) {
  size_t value = 0;
  for (int shift = 0; shift < 35; shift += 7) {
    if (*at >= inLength) return false;
    uint8_t b = in[(*at)++];
    value |= size_t(b & 0x7F) << shift;
    if (!(b & 0x80)) {
      *count = value;
      return true;
    }
  }
  return false;
}

}  // namespace

bool CompressRuns(const uint8_t* data, size_t length, std::vector<uint8_t>* out) {
  out->clear();
  size_t literalStart = 0;
  bool anyRun = false;
  size_t i = 0;
  while (i < length) {
    size_t j = i + 1;
    while (j < length && data[j] == data[i]) ++j;
    size_t run = j - i;
    if (run >= 4) {
      // A literal run ending with the run's first byte, then the repeat of the rest.
      size_t literal = i + 1 - literalStart;
      PutCount(literal, out);
      out->insert(out->end(), data + literalStart, data + i + 1);
      PutCount(run - 1, out);
      literalStart = j;
      anyRun = true;
    }
    i = j;
  }
  if (!anyRun) return false;
  if (literalStart < length) {
    PutCount(length - literalStart, out);
    out->insert(out->end(), data + literalStart, data + length);
  }
  return true;
}

Status ExpandRuns(const uint8_t* in, size_t inLength, uint8_t* out, size_t outLength) {
  size_t at = 0, written = 0;
  bool literal = true;
  while (written < outLength) {
    size_t count;
    if (!GetCount(in, inLength, &at, &count)) return Status::Corrupt(Check::PageExpandShort);
    if (count > outLength - written) return Status::Corrupt(Check::PageExpandOverrun);
    if (literal) {
      if (count > inLength - at) return Status::Corrupt(Check::PageExpandShort);
      std::memcpy(out + written, in + at, count);
      at += count;
    } else {
      if (count > 0 && written == 0) return Status::Corrupt(Check::PageExpandOverrun);
      std::memset(out + written, count ? out[written - 1] : 0, count);
    }
    written += count;
    literal = !literal;
  }
  // Whatever follows a complete page may only be empty runs.
  for (; at < inLength; ++at) {
    if (in[at] != 0) return Status::Corrupt(Check::PageExpandTrailing);
  }
  return Status::Ok();
}

}  // namespace mivo::wmk
