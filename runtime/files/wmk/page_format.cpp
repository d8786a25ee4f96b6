// Page serialisation and parsing.
#include "runtime/files/wmk/page_format.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "runtime/files/wmk/byte_order.h"
#include "runtime/files/wmk/file_header.h"
#include "runtime/files/wmk/page_compression.h"

namespace mivo::wmk {

// The stored size can be no larger than this. Each record costs at most its bytes plus a flag byte
// and two 2-byte lengths, with no sharing or compression assumed. For example, a leaf with two
// 10-byte records gives 13 + 15 + 15 = 43.
size_t Page::SizeBound() const {
  size_t bound = kPageHeaderSize + (level ? 4 * records.size() : 0);
  for (const PageRecord& r : records) bound += r.bytes.size() + 5;
  return bound;
}

namespace {

// The first eight bytes at `p` as a number that orders like the bytes.
inline uint64_t Leading8(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  // On little-endian hosts the bytes are reversed, so that comparing the integers gives the same
  // order as memcmp on the bytes.
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

// memcmp's sign over `n` bytes; most keys already differ within the first eight.
inline int CompareBytes(const char* a, const char* b, size_t n) {
  if (n >= 8) {
    uint64_t x = Leading8(a), y = Leading8(b);
    if (x != y) return x < y ? -1 : 1;
    return n == 8 ? 0 : std::memcmp(a + 8, b + 8, n - 8);
  }
  return n ? std::memcmp(a, b, n) : 0;
}

// The binary search of both bounds over the records in place, comparing key bytes directly.
template <bool kUpper>
size_t SearchRecords(const std::vector<PageRecord>& records, std::string_view key) {
  const PageRecord* base = records.data();
  size_t count = records.size();
  if (count == 0) return 0;
  const char* k = key.data();
  size_t kLength = key.size();
  const PageRecord* first = base;
  while (count > 0) {
    size_t half = count / 2;
    const PageRecord& r = first[half];
    // keyLength is capped at the bytes actually held.
    size_t rLength = std::min<size_t>(r.keyLength, r.bytes.size());
    size_t common = std::min(rLength, kLength);
    int order = CompareBytes(r.bytes.data(), k, common);
    // Lower bound: the record lies before when its key is below; upper: when not above.
    bool before = kUpper ? (order < 0 || (order == 0 && rLength <= kLength))
                         : (order < 0 || (order == 0 && rLength < kLength));
    if (before) {
      first += half + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  return size_t(first - base);
}

}  // namespace

size_t Page::LowerBound(std::string_view key) const { return SearchRecords<false>(records, key); }

size_t Page::UpperBound(std::string_view key) const { return SearchRecords<true>(records, key); }

namespace {

// Each record is written as one byte of flags plus a shared count, then the lengths that differ
// from the previous record's, then only the bytes not shared with the previous record. Bit 0x80
// means a record length follows, bit 0x40 means a key length follows, and the low six bits are the
// shared prefix.
void SerializeRecords(const Page& page, std::vector<uint8_t>* out) {
  const std::string* previous = nullptr;
  size_t previousKeyLength = 0;
  for (const PageRecord& r : page.records) {
    size_t length = r.bytes.size();
    size_t shared = 0;
    uint8_t flags = 0;
    if (previous) {
      // Capped at 63 so the count fits in the six bits below the flags.
      size_t limit = std::min({previous->size(), length, size_t(63)});
      while (shared < limit && (*previous)[shared] == r.bytes[shared]) ++shared;
    }
    // For example, after "abcd" with key length 2, the record "abxy" with key length 2 is written
    // as the single byte 0x02 followed by "xy".
    if (!previous || previous->size() != length) flags |= 0x80;
    if (!previous || previousKeyLength != r.keyLength) flags |= 0x40;
    out->push_back(uint8_t(flags | shared));
    uint8_t two[2];
    if (flags & 0x80) {
      Put16LE(two, uint16_t(length));
      out->insert(out->end(), two, two + 2);
    }
    if (flags & 0x40) {
      Put16LE(two, r.keyLength);
      out->insert(out->end(), two, two + 2);
    }
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(r.bytes.data());
    out->insert(out->end(), bytes + shared, bytes + length);
    previous = &r.bytes;
    previousKeyLength = r.keyLength;
  }
}

// Rounds up to whole units.
uint32_t UnitsFor(size_t bytes) { return uint32_t((bytes + kUnitSize - 1) / kUnitSize); }

}  // namespace

Status EncodePage(const Page& page, EncodedPage* encoded) {
  size_t bound = page.SizeBound();
  size_t prefix = kPageHeaderSize + (page.level ? 4 * page.records.size() : 0);
  std::vector<uint8_t> plain;
  plain.reserve(bound);
  SerializeRecords(page, &plain);
  size_t uncompressed = prefix + plain.size();
  // The sizes must fit the 16-bit fields of the header.
  if (uncompressed > bound || uncompressed > 0xFFFF) return Status::Corrupt(Check::PageWriteTooLarge);
  std::vector<uint8_t> packed;
  size_t stored = uncompressed;
  // The compressed body is kept only when it saves at least one whole unit. The plain form stores
  // stored == uncompressed, and ParsePage relies on that to tell the two forms apart.
  if (CompressRuns(plain.data(), plain.size(), &packed) &&
      UnitsFor(prefix + packed.size()) < UnitsFor(uncompressed)) {
    stored = prefix + packed.size();
    encoded->body = std::move(packed);
  } else {
    encoded->body = std::move(plain);
  }
  if (stored > kMaxPageBytes) return Status::Corrupt(Check::PageWriteTooLarge);
  encoded->storedSize = uint16_t(stored);
  encoded->uncompressedSize = uint16_t(uncompressed);
  encoded->sizeBound = uint16_t(std::min<size_t>(bound, 0xFFFF));
  encoded->units = UnitsFor(stored);
  return Status::Ok();
}

void ComposePageImage(const Page& page, const EncodedPage& encoded, uint32_t ownOffset,
                      std::vector<uint8_t>* image) {
  // The slot is filled with the padding byte first, so the bytes after the body are kPagePadding.
  image->assign(size_t(encoded.units) * kUnitSize, kPagePadding);
  uint8_t* p = image->data();
  // The header holds the page's own offset at 0, the stored size at 4, the uncompressed size at 6,
  // the size bound at 8, the record count at 10 and the level at 12. The child array follows it,
  // then the body.
  Put32LE(p + 0, ownOffset);
  Put16LE(p + 4, encoded.storedSize);
  Put16LE(p + 6, encoded.uncompressedSize);
  Put16LE(p + 8, encoded.sizeBound);
  Put16LE(p + 10, uint16_t(page.records.size()));
  p[12] = page.level;
  size_t at = kPageHeaderSize;
  if (page.level) {
    for (const PageRecord& r : page.records) {
      Put32LE(p + at, r.child);
      at += 4;
    }
  }
  if (!encoded.body.empty()) std::memcpy(p + at, encoded.body.data(), encoded.body.size());
}

// Reverses SerializeRecords. A length whose flag is absent carries over from the previous record,
// and every length is checked against the bytes left before anything is read.
Status ParsePageRecords(const uint8_t* data, size_t length, size_t count, Page* page) {
  page->records.clear();
  page->records.reserve(count);
  size_t at = 0;
  size_t previousLength = 0, previousKeyLength = 0;
  const std::string* previous = nullptr;
  for (size_t i = 0; i < count; ++i) {
    if (at >= length) return Status::Corrupt(Check::PageRecordTruncated);
    uint8_t flags = data[at++];
    size_t shared = flags & 0x3F;
    size_t recordLength = previousLength, keyLength = previousKeyLength;
    if (flags & 0x80) {
      if (length - at < 2) return Status::Corrupt(Check::PageRecordTruncated);
      recordLength = Get16LE(data + at);
      at += 2;
    }
    if (flags & 0x40) {
      if (length - at < 2) return Status::Corrupt(Check::PageRecordTruncated);
      keyLength = Get16LE(data + at);
      at += 2;
    }
    if (recordLength > kMaxRecordSize) return Status::Corrupt(Check::PageRecordTooLong);
    // For the first record previousLength is 0, so its shared count must be 0, and the copy from
    // `previous` only happens when a previous record exists.
    if (shared > previousLength || shared > recordLength) return Status::Corrupt(Check::PageRecordShared);
    if (keyLength > recordLength) return Status::Corrupt(Check::PageRecordKeyLength);
    size_t own = recordLength - shared;
    if (length - at < own) return Status::Corrupt(Check::PageRecordTruncated);
    PageRecord record;
    record.bytes.reserve(recordLength);
    if (shared) record.bytes.assign(*previous, 0, shared);
    record.bytes.append(reinterpret_cast<const char*>(data + at), own);
    record.keyLength = uint16_t(keyLength);
    at += own;
    // Keys must be strictly ascending, so duplicates are corrupt.
    if (!page->records.empty() && !(page->records.back().Key() < record.Key())) {
      return Status::Corrupt(Check::PageOrder);
    }
    page->records.push_back(std::move(record));
    // reserve(count) means push_back never reallocates within this loop, so the pointer to the
    // last record stays valid.
    previous = &page->records.back().bytes;
    previousLength = recordLength;
    previousKeyLength = keyLength;
  }
  // Every byte of the body must be used up by exactly `count` records.
  if (at != length) return Status::Corrupt(Check::PageRecordCount);
  return Status::Ok();
}

Status ParsePage(const uint8_t* image, size_t slotLength, uint32_t expectedOffset, Page* page) {
  if (slotLength < kUnitSize || slotLength % kUnitSize) return Status::Corrupt(Check::PageShortRead);
  if (Get32LE(image) != expectedOffset) return Status::Corrupt(Check::PageOffsetMismatch);
  size_t stored = Get16LE(image + 4);
  size_t uncompressed = Get16LE(image + 6);
  size_t bound = Get16LE(image + 8);
  size_t count = Get16LE(image + 10);
  uint8_t level = image[12];
  // The stored size must round up to exactly this slot. For example, 300 bytes fits a 512-byte
  // slot but not a 768-byte one.
  if (UnitsFor(stored) * kUnitSize != slotLength || stored > kMaxPageBytes) {
    return Status::Corrupt(Check::PageStoredSize);
  }
  // An index page needs at least one record, since every child hangs off a record.
  if (level > kMaxPageLevel || (level && count == 0)) return Status::Corrupt(Check::PageLevel);
  size_t prefix = kPageHeaderSize + (level ? 4 * count : 0);
  if (stored < prefix || uncompressed < stored || uncompressed > bound) {
    return Status::Corrupt(Check::PageSizes);
  }
  page->level = level;
  Status status;
  if (stored < uncompressed) {
    // Only the body is compressed; the header and child array come before it uncompressed.
    std::vector<uint8_t> plain(uncompressed - prefix);
    status = ExpandRuns(image + prefix, stored - prefix, plain.data(), plain.size());
    if (status.ok()) status = ParsePageRecords(plain.data(), plain.size(), count, page);
  } else {
    status = ParsePageRecords(image + prefix, stored - prefix, count, page);
  }
  if (!status.ok()) return status;
  // The bound computed from the parsed records must equal the stored bound.
  if (page->SizeBound() != bound) return Status::Corrupt(Check::PageSizeBound);
  if (level) {
    // Children are filled in only after ParsePageRecords has built the records.
    for (size_t i = 0; i < count; ++i) page->records[i].child = Get32LE(image + kPageHeaderSize + 4 * i);
  }
  return Status::Ok();
}

}  // namespace mivo::wmk
