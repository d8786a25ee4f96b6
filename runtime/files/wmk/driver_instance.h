// The WMK driver's per-file instance: the table it has open in its physical file, the
// sequential position, holds and watches, and the operations themselves (implemented across
// the driver_*.cpp files by theme).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "runtime/files/driver.h"
#include "runtime/files/wmk/character_tables.h"
#include "runtime/files/wmk/physical_file.h"
#include "runtime/files/wmk/record_tree.h"
#include "runtime/files/wmk/table_definition.h"
#include "runtime/files/wmk/wmk_driver.h"

namespace mivo::wmk {

// The undo of one operation's changes to the record tree, so that a failed ADD, PUT or BUILD
// leaves nothing behind even inside a transaction.
class ChangeLog {
 public:
  explicit ChangeLog(RecordTree* tree) : tree_(tree) {}
  Status Insert(std::string_view key, std::string_view data);
  Status Replace(std::string_view key, std::string_view data);
  Status Erase(std::string_view key);
  // Insert or replace.
  Status Put(std::string_view key, std::string_view data);
  // Takes every change back, newest first.
  Status Undo();

 private:
  RecordTree* tree_;
  std::vector<std::pair<std::string, std::optional<std::string>>> undo_;  // key, old data
};

class WmkInstance final : public files::DriverInstance {
 public:
  explicit WmkInstance(files::FileDescriptor& file) : file_(file) {}
  ~WmkInstance() override;

  // Builds the instance's view of the declaration; 47 over the limits.
  int Build();

  bool IsOpen() const override { return open_; }
  int PreCheck(files::OpCode op, files::ArgBlock& args) override;
  int Run(files::OpCode op, files::ArgBlock& args) override;
  bool Tracing() const override;
  void Trace(files::OpCode op, const files::ArgBlock& args, int error,
             std::chrono::steady_clock::duration elapsed) override;

  // For the transaction commit across files.
  PhysicalFile* Physical() const { return physical_.get(); }
  bool InTransaction() const { return inTransaction_; }
  // For views that order texts as this file's keys do: the character tables of its text keys,
  // and whether the file is open for writing.
  const CharacterTables& Tables() const { return tables_; }
  bool MayWrite() const { return mayWrite_; }

 private:
  friend int CommitTransaction(WmkInstance& caller, files::ArgBlock& args);
  enum class Order : uint8_t { Records, Key };
  enum class Start : uint8_t { None, FromEnd, Seek, Current };

  // --- wmk_driver.cpp
  int RunOpen(files::OpCode op, files::ArgBlock& args);
  int StatusError(const Status& st, files::ArgBlock& args, int notFound = 33);
  void MarkCorrupt(Check check);
  // Runs `body` inside an operation on the physical file (locks, refresh) and commits its
  // changes unless a transaction or STREAM keeps them.
  int Operate(files::ArgBlock& args, bool writing, const std::function<int()>& body);

  // --- driver_open.cpp
  int Open(files::ArgBlock& args);
  int CreateFile(files::ArgBlock& args);
  int Close();
  int FindTable(files::ArgBlock& args);
  int CreateTable(RecordTree& tree, ChangeLog& log);
  std::string DiskPath(std::string* table) const;
  TableDefinition DeclaredDefinition() const;

  // --- driver_read.cpp
  int SetOp(files::OpCode op, files::ArgBlock& args);
  int Step(bool forward, files::ArgBlock& args);
  int Skip(files::ArgBlock& args);
  int GetByKey(files::ArgBlock& args);
  int GetByPointer(uint32_t record, files::ArgBlock& args, int notFound);
  int Reget(files::OpCode op, files::ArgBlock& args);
  int Reset(files::OpCode op, files::ArgBlock& args);
  int PositionOp(files::OpCode op, files::ArgBlock& args);
  int Records(files::OpCode op, files::ArgBlock& args);
  int Duplicate(files::OpCode op, files::ArgBlock& args);
  int AtEdge(bool end, files::ArgBlock& args);
  // Reads data record `record` into the buffer (and memos); NotFound when gone.
  Status FetchRecord(uint32_t record, bool forHold, int* lockError);
  Status ReadStored(uint32_t record, std::string* image);
  Status ReadMemos(uint32_t record, std::vector<std::string>* memos);
  std::string OrderPrefix() const;
  std::string KeyValue(int keyNumber, const uint8_t* record) const;
  std::string EntryKey(int keyNumber, const std::string& value, uint32_t record) const;

  // --- driver_write.cpp
  int Add(files::ArgBlock& args, bool withKeys);
  int Put(files::ArgBlock& args, uint32_t record);
  int Delete(files::ArgBlock& args);
  Status AdjustCount(ChangeLog& log, uint8_t kind, int delta);
  Status ReadCount(uint8_t kind, uint32_t* count);
  Status WriteMemos(ChangeLog& log, uint32_t record);
  Status EraseMemos(ChangeLog& log, uint32_t record);
  std::string StoredImage() const;
  int CheckWatch(uint32_t record);
  // Locks the record's byte for a change until its commit or roll-back; 5 when another holds it.
  int LockForChange(uint32_t record);
  // PUT and DELETE: locks the record, reads its stored image into `old`, checks the watch.
  int BeginChange(files::ArgBlock& args, uint32_t record, std::string* old);

  // --- driver_locks.cpp
  int Hold(files::ArgBlock& args, bool withTime);
  int Release();
  int LockTable(files::ArgBlock& args, bool withTime);
  int UnlockTable();
  int TakeRecordLock(uint32_t record);
  void DropRecordLock(uint32_t record);
  void ReleaseAllLocks();

  // --- transaction_commit.cpp
  int Logout(files::ArgBlock& args);
  int CommitOp(files::ArgBlock& args);
  int RollbackOp(files::ArgBlock& args);
  void EndTransaction();

  // --- driver_admin.cpp
  int BuildKeys(files::OpCode op, files::ArgBlock& args);
  // GET_PROPERTY of the change stamp (runtime/files/change_stamp.h).
  int ChangeStamp(files::ArgBlock& args);
  Status RebuildKey(ChangeLog& log, int keyNumber, int* error);
  int Empty(files::ArgBlock& args);
  int Pack(files::ArgBlock& args);
  int CopyFile(files::ArgBlock& args);
  int RenameFile(files::ArgBlock& args);
  int RemoveFile(files::ArgBlock& args);
  int Send(files::ArgBlock& args);
  int Property(files::OpCode op, files::ArgBlock& args);
  int Blob(files::OpCode op, files::ArgBlock& args);
  int FlushOp(files::ArgBlock& args);
  int StreamOp(files::ArgBlock& args);
  int NameOp(files::ArgBlock& args);
  int BytesOp(files::ArgBlock& args);

  files::FileDescriptor& file_;
  TableDefinition definition_;
  CharacterTables tables_;
  std::shared_ptr<PhysicalFile> physical_;
  std::string diskPath_;
  std::string tableName_;
  uint32_t table_ = 0;
  bool open_ = false;
  int mode_ = 0;
  bool mayWrite_ = false;
  bool exclusive_ = false;
  bool counted_ = false;  // registered as an opener of the physical file
  files::OpCode lastOp_ = files::OpCode::Unused0;

  // The current record and the sequential position.
  uint32_t current_ = 0;
  std::string currentImage_;  // the record buffer as last read or written
  Order order_ = Order::Records;
  int orderKey_ = 0;          // key order: the key's number
  Start start_ = Start::None;
  std::string seekNext_, seekPrev_;  // Start::Seek: where the first NEXT / PREVIOUS looks
  bool seekExact_ = false;           // SET(key, key, pointer), RESET: inclusive both ways
  std::string position_;             // Start::Current: the tree key of the current entry
  bool pastEnd_ = false;             // a read ran off the end of the order
  // The leaf page and index of the current entry, valid while the file's epoch is unchanged:
  // the next step in the same leaf needs no descent from the root.
  uint32_t leafRef_ = 0;
  uint32_t leafIndex_ = 0;
  uint64_t leafEpoch_ = 0;
  bool leafValid_ = false;
  // Finds the leaf holding `key` and remembers it (nothing when it is not there).
  void NoteLeaf(std::string_view key);
  // The entry next to the current one within its leaf, if the remembered leaf is still good.
  bool StepInLeaf(bool forward, TreeCursor* cursor);

  // Holds and watches.
  bool holdNext_ = false;
  int32_t holdSeconds_ = 0;
  uint32_t held_ = 0;
  bool watchNext_ = false;
  bool watched_ = false;
  uint32_t watchRecord_ = 0;
  std::string watchImage_;
  std::vector<std::string> watchMemos_;
  bool tableLocked_ = false;

  bool noMemo_ = false;
  bool inTransaction_ = false;
  bool streaming_ = false;
  bool fullBuild_ = false;
  uint32_t driverFlags_ = 0;
  Check corrupt_ = Check::None;
  TraceSettings trace_;
  bool traced_ = false;
  std::map<std::pair<int32_t, int32_t>, std::string> properties_;
};

// The transaction control file's name for the program: empty for the default.
std::string& ControlFileSetting();
std::string ControlFileName();
// Sets the name (empty: the default) and returns the one in force before.
std::string SwapControlFileName(const std::string& name);

}  // namespace mivo::wmk
