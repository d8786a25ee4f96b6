// Damaging one page of a real (unencrypted) record file, as a failing disk would: the page is
// found by what it holds, walking the tree from the root, and its body is overwritten while
// its 13-byte header stays, so the slot keeps its size and the page no longer reads.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace mivo::wmk {
class Page;
}

namespace mivo::testing {

// What a page holds, by the kinds of its records.
enum class PageHolds : uint8_t {
  DataRecords,  // a leaf of data records only
  KeyEntries,   // a leaf of key entries only
  Definition,   // the leaf that holds a table definition chunk
  Memos,        // a leaf of memo chunks only
  Index,        // a page above the leaves
};

// The reference of the `nth` page (from 0, in the order of a walk from the root in key
// order) that holds what is asked; none when there is no such page.
std::optional<uint32_t> FindPage(const std::string& diskPath, PageHolds holds, size_t nth = 0);

// Overwrites the body of page `ref`. Returns the number of records the page held.
size_t DamagePage(const std::string& diskPath, uint32_t ref);

}  // namespace mivo::testing
