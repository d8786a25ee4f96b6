// One page of the record tree in memory, and its on-disk form: the 13-byte page header, the
// child array of an index page, the prefix-shared records, compression and padding.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/files/wmk/status.h"

namespace mivo::wmk {

constexpr size_t kPageHeaderSize = 13;
constexpr size_t kMaxRecordSize = 15094;     // key + data of one record
constexpr size_t kMaxPageBytes = 15104;      // 59 units
constexpr uint8_t kPagePadding = 0xB0;
constexpr size_t kMaxPageLevel = 32;         // far beyond any real tree; guards cycles

// Key order: unsigned bytes over the shorter length, then the shorter first.
inline int CompareKeys(std::string_view a, std::string_view b) { return a.compare(b); }

struct PageRecord {
  std::string bytes;       // key followed by data
  uint16_t keyLength = 0;
  uint32_t child = 0;      // index pages: the child page's reference

  std::string_view Key() const { return std::string_view(bytes).substr(0, keyLength); }
  std::string_view Data() const { return std::string_view(bytes).substr(keyLength); }
};

class Page {
 public:
  uint8_t level = 0;       // 0 = leaf
  std::vector<PageRecord> records;

  bool IsLeaf() const { return level == 0; }
  // 13, plus 4 per record on an index page, plus every record's length + 5.
  size_t SizeBound() const;
  // The first record whose key is not below `key` (records.size() when none).
  size_t LowerBound(std::string_view key) const;
  // The first record whose key is above `key`.
  size_t UpperBound(std::string_view key) const;
};

// The descent rule of index pages: record i (i >= 1) carries a separator key that is not
// above any key of child i and above every key of child i - 1; the first record's key is
// not consulted. A search for `key` goes to the last child whose separator is not above it.
inline size_t ChildIndexFor(const Page& page, std::string_view key) {
  size_t upper = page.UpperBound(key);
  return upper == 0 ? 0 : upper - 1;
}

// The serialised page body (records, compressed or not) without the parts that only
// depend on the page's place (its offset and its children's references).
struct EncodedPage {
  std::vector<uint8_t> body;
  uint16_t storedSize = 0;        // header and child array included
  uint16_t uncompressedSize = 0;
  uint16_t sizeBound = 0;
  uint32_t units = 0;             // 256-byte units the page occupies
};

// Serialises and compresses; fails with PageWriteTooLarge when the page cannot be stored.
Status EncodePage(const Page& page, EncodedPage* encoded);

// Builds the page image of units × 256 bytes: header with `ownOffset`, child array from the
// page's records, body and padding.
void ComposePageImage(const Page& page, const EncodedPage& encoded, uint32_t ownOffset,
                      std::vector<uint8_t>* image);

// Parses a page image read from its slot of `slotLength` bytes. `expectedOffset` is the
// offset the page must carry in its first field.
Status ParsePage(const uint8_t* image, size_t slotLength, uint32_t expectedOffset, Page* page);

// Parses only the records part (uncompressed) of a page with `count` records; exposed for
// the record-parser fuzzer.
Status ParsePageRecords(const uint8_t* data, size_t length, size_t count, Page* page);

}  // namespace mivo::wmk
