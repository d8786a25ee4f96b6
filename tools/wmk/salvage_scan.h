// Reading what can still be read from a damaged record file, page by page and without the
// tree: every page slot of every size block is read and parsed on its own, so a page that
// does not read (bad size, compressed stream or records) costs only its own records. When
// the header itself is damaged, the file is searched for pages by the offset each page
// carries in its first field. The records kept are those a copy of the file needs: table
// names, definitions, character tables, statistics, data records and memo chunks; of key
// entries only the record numbers they name.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace wmk {

class StoreReader;

struct SalvageScan {
  bool headerUsable = true;     // false: pages were searched by their own offsets
  uint64_t pagesRead = 0;       // pages that parsed
  std::vector<uint32_t> unreadablePages;  // references of slots whose page did not read
  uint64_t duplicateCopies = 0;  // a record found again on another page (the first is kept)
  // The records kept: key -> data.
  std::map<std::string, std::string> records;
  // Per table number: the record numbers that key entries name.
  std::map<uint32_t, std::set<uint32_t>> namedByKeys;
};

// Scans the store opened with StoreReader::OpenDamaged. `progress` (may be null) is called
// with the bytes of the file covered so far.
void ScanForSalvage(StoreReader& store, bool headerUsable, SalvageScan* scan,
                    void (*progress)(void*, uint64_t) = nullptr, void* context = nullptr);

}  // namespace wmk
