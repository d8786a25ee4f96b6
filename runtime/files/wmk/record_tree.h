// The sorted collection of variable-length records (key bytes + data) that a record file is:
// a tree of pages over the pager, with exact and range searches, cursors, insertion,
// replacement and deletion, splitting full pages and joining thin ones.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/files/wmk/pager.h"
#include "runtime/files/wmk/status.h"

namespace mivo::wmk {

// The largest key: two separators of this size still fit one index page.
constexpr size_t kMaxKeySize = 7000;
// The largest record (key + data) that fits a page of its own.
constexpr size_t kMaxStoredRecord = kMaxPageBytes - kPageHeaderSize - 5;

// A position in the tree: a copy of the record it stands on.
struct TreeCursor {
  bool valid = false;
  std::string record;
  uint16_t keyLength = 0;

  std::string_view Key() const { return std::string_view(record).substr(0, keyLength); }
  std::string_view Data() const { return std::string_view(record).substr(keyLength); }
};

class RecordTree {
 public:
  explicit RecordTree(Pager* pager) : pager_(pager) {}

  enum class Seek : uint8_t {
    AtOrAfter,   // the first record whose key is not below the given key
    After,       // the first record whose key is above it
    AtOrBefore,  // the last record whose key is not above it
    Before,      // the last record whose key is below it
  };

  // Positions the cursor; NotFound (cursor invalid) when there is no such record.
  Status Find(std::string_view key, Seek how, TreeCursor* cursor);
  // The record with exactly this key.
  Status Get(std::string_view key, TreeCursor* cursor);
  Status First(TreeCursor* cursor) { return Find({}, Seek::AtOrAfter, cursor); }
  Status Last(TreeCursor* cursor);
  Status Next(TreeCursor* cursor) { return Find(std::string(cursor->Key()), Seek::After, cursor); }
  Status Prev(TreeCursor* cursor) { return Find(std::string(cursor->Key()), Seek::Before, cursor); }

  // Inserts a record; Duplicate when the key exists, TooLarge over the limits.
  Status Insert(std::string_view key, std::string_view data);
  // Replaces the data of the record with this key; NotFound when there is none.
  Status Replace(std::string_view key, std::string_view data);
  // Removes the record with this key; NotFound when there is none.
  Status Erase(std::string_view key);

  // Walks every page and checks order, levels, separators and sizes; for tests and repair.
  Status Verify(size_t* records = nullptr);

 private:
  struct Step {
    CachedPage* page;
    size_t index;  // index pages: the child taken
  };
  Status Descend(std::string_view key, std::vector<Step>* path);
  // Descends to the leaf that holds `key` exactly; `*pos` is its index there (NotFound else).
  Status DescendToExact(std::string_view key, std::vector<Step>* path, size_t* pos);
  Status DescendEdge(CachedPage* from, bool last, std::vector<Step>* path);
  Status StepLeaf(std::vector<Step>* path, bool forward);
  Status Root(CachedPage** root);
  Status SplitUntilFits(CachedPage* parent, size_t index, CachedPage* child, size_t inserted);
  Status Rebalance(std::vector<Step>* path, size_t inserted);
  Status JoinAfterErase(std::vector<Step>* path);
  Status VerifyPage(uint32_t ref, int level, std::string_view low, const std::string* high,
                    size_t depth, size_t* records);
  void Done() { pager_->Trim(); }

  Pager* pager_;
};

}  // namespace mivo::wmk
