// Read-only access to a record file through the format layer, for info, check and stats and
// for reading a table's stored definition: opens the disk file for reading, copies it under a
// reader slot of the lock region and lets the slot go (so that stations commit while it reads
// one consistent state; a file too large to copy keeps the slot while it is open), deciphers an encrypted file with the owner password, and reads the header, pages
// and records. It never writes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/files/wmk/status.h"

namespace mivo::platform {
class File;
}
namespace mivo::wmk {
class Cipher;
class Pager;
class RecordTree;
struct TableDefinition;
}

namespace wmk {

// An error as wmk reports it: the runtime's error number and text (and for a corrupt file
// the check number in the text).
struct StoreError {
  int code = 0;
  std::string text;    // the error's text ("Invalid Data File")
  std::string detail;  // more, when there is more to say
  bool ok() const { return code == 0; }
};

// Turns a format-layer status into a reported error.
StoreError ErrorFromStatus(const mivo::wmk::Status& status);

struct StoredTable {
  std::string name;     // upper case
  uint32_t number = 0;  // table number
};

class StoreReader {
 public:
  StoreReader();
  ~StoreReader();
  StoreReader(const StoreReader&) = delete;
  StoreReader& operator=(const StoreReader&) = delete;

  // Opens `diskPath` (the name as the driver would split it: ".WMK" already added). An empty
  // `password` reads a plain file only.
  StoreError Open(const std::string& diskPath, const std::string& password);
  // Opens a damaged file for salvage: as Open, but a header that does not read (magic,
  // blocks) is no failure; `*headerUsable` tells whether Header() and the tree can be used.
  // Pages can always be read raw through Pages().ReadBlocks.
  StoreError OpenDamaged(const std::string& diskPath, const std::string& password,
                         bool* headerUsable);
  // Releases the reader slot (if still held) and closes the file.
  void Close();

  bool Encrypted() const { return cipher_ != nullptr; }
  // The file's size in bytes.
  uint64_t FileSize() const { return size_; }
  // True when an unfinished commit is waiting for recovery (the lengths in the header differ).
  // The reader then shows the state recovery leads to: the commit's pages when it is whole and
  // not part of a transaction still listed, else the state before it.
  bool PendingCommit() const;

  mivo::wmk::Pager& Pages() { return *pager_; }
  mivo::wmk::RecordTree& Tree() { return *tree_; }

  // The tables of the file, by name.
  mivo::wmk::Status Tables(std::vector<StoredTable>* tables);
  // A table's definition, from its 0xFA chunks.
  mivo::wmk::Status ReadDefinition(uint32_t table, mivo::wmk::TableDefinition* definition);
  // A statistics count (kind 0xF3 for records, a key number for a key); `*present` false when
  // the table has no such record.
  mivo::wmk::Status ReadCount(uint32_t table, uint8_t kind, uint32_t* count, bool* present);
  // Calls `visit(key, data)` for every record whose key starts with `prefix`, in order, until
  // it returns false.
  mivo::wmk::Status Scan(std::string_view prefix,
                         const std::function<bool(std::string_view, std::string_view)>& visit);

 private:
  // Opens the disk file for reading and takes a reader slot, then copies the file and lets the
  // slot go; a file too short for a header is refused.
  StoreError OpenDisk(const std::string& diskPath);

  std::unique_ptr<mivo::platform::File> file_;
  std::unique_ptr<mivo::wmk::Cipher> cipher_;
  std::unique_ptr<mivo::wmk::Pager> pager_;
  std::unique_ptr<mivo::wmk::RecordTree> tree_;
  uint64_t size_ = 0;
  bool pendingCommit_ = false;
  bool locked_ = false;
  uint32_t slot_ = 0;
};

}  // namespace wmk
