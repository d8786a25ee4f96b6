// The file manager: the framework's wrapper around one record file.
//
// Every procedure reaches a file through its FileManager: opening and closing with a nesting
// count per thread (and a late, "lazy" physical open), reading, inserting and updating with
// uniform error handling, automatic numbering of new records, copies of the record buffer and
// of the file position, and the description of the file's keys as expression names.
// FilesManager is the single global companion that maps files to their managers and notes,
// per thread, file and procedure, how a file is used.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/files/file_descriptor.h"
#include "runtime/values/field.h"

namespace mivo {

class ErrorClass;
class RelationManager;

// One thread's state of a file (row 1 for a file that is not threaded).
struct FileThreadState {
  int32_t Id = 0;
  uint8_t Used = 0;         // the physical file is open
  uint16_t Opened = 0;      // open nesting count
  uint8_t AtEOF = 0;        // the last Next/Previous ran off the end
  uint8_t AutoIncDone = 0;  // the buffer's auto-number has been reserved
  uint8_t LastError = 0;    // the message id SetError chose last
};

// One component of a key.
struct KeyComponent {
  int FieldNumber = 0;    // the field in the record (the thread's own buffer is used)
  std::string FieldName;  // label, or "UPPER(" label ")" for a case-blind string component
  uint8_t Ascend = 1;
};

// One key of the file, in the order the keys were added.
struct FileKey {
  files::KeyDescriptor* Key = nullptr;
  std::string Description;  // up to 80 characters, named by the duplicate-key message
  std::unique_ptr<std::vector<KeyComponent>> Fields;
  uint8_t AutoInc = 0;  // number of the auto-numbered component, 0 if none
  uint8_t Dups = 0;
  uint8_t NoCase = 0;
};

// A saved copy of the record buffer or of one memo.
struct SavedBuffer {
  int32_t Id = 0;
  std::unique_ptr<std::vector<uint8_t>> Buffer;
};

// A saved file state (SaveFile).
struct SavedFileState {
  uint16_t Buffer = 0;  // handle of the saved buffer
  uint16_t Id = 0;      // the handle returned
  uint8_t WHeld = 0;
  uint8_t WWatch = 0;
  uint8_t AutoIncDone = 0;
  std::string Pos;      // position text (up to 512 characters)
  uint8_t Key = 0;      // key that drove sequential access, 0 = file order
};

// The record buffer a manager works on: a declared buffer (the file's own record when left
// unset; a THREAD file's record is the running thread's copy).
struct RecordBufferRef {
  uint8_t* address = nullptr;
  uint32_t size = 0;
};

class FileManager {
 public:
  static constexpr size_t kDescriptionWidth = 80;
  static constexpr size_t kNameWidth = 256;
  static constexpr size_t kPositionWidth = 512;
  static constexpr size_t kOrderWidth = 512;

  FileManager() = default;
  FileManager(const FileManager&) = delete;
  FileManager& operator=(const FileManager&) = delete;

  // --- Set-up ------------------------------------------------------------------------------
  void Init(files::FileDescriptor& file, ErrorClass& errors);
  void AddKey(files::KeyDescriptor& key, std::string_view description, uint8_t autoInc = 0);
  // Unregisters and disposes of every queue; a second call does nothing.
  void Kill();

  // --- Virtual operations, in slot order ---------------------------------------------------
  // Binds every field of the thread's record under its label for filters and orders.
  virtual void BindFields();
  // Removes a record added by priming (through the relation manager when given).
  virtual uint8_t CancelAutoInc(RelationManager* relations = nullptr);
  virtual uint8_t Close();
  virtual uint8_t EqualBuffer(uint16_t& handle);
  // TryFetch; clears the record buffer when the record is not found.
  virtual uint8_t Fetch(files::KeyDescriptor& key);
  virtual uint8_t Insert();
  virtual uint8_t Next();
  virtual uint8_t Open();
  virtual uint8_t Previous();
  virtual uint8_t PrimeAutoInc();
  virtual void PrimeFields();
  virtual uint8_t PrimeRecord(uint8_t suppressClear = 0);
  virtual uint8_t Throw(uint16_t id);
  virtual uint8_t Throw();
  virtual uint8_t ThrowMessage(uint16_t id, std::string_view text);
  virtual uint8_t TryFetch(files::KeyDescriptor& key);
  virtual uint8_t TryInsert();
  virtual uint8_t TryNext();
  virtual uint8_t TryOpen();
  virtual uint8_t TryPrevious();
  virtual uint8_t TryPrimeAutoInc();
  virtual uint8_t TryUpdate();
  virtual uint8_t Update();
  virtual uint8_t ValidateField(int32_t id);
  virtual uint8_t ValidateFields(int32_t low, int32_t high, int32_t* failed = nullptr);
  virtual uint8_t ValidateRecord(int32_t* failed = nullptr);
  virtual ~FileManager();

  // --- Opening and use ---------------------------------------------------------------------
  // Called first by every operation that touches the file (levels 1-2 ordinary use, 3 use by
  // a browse list, 4 use that is not noted). Opens a lazily opened file.
  uint8_t UseFile(uint8_t level = 2);
  uint8_t TryReget(std::string_view position);
  std::string Position();
  uint8_t GetEOF();
  // Starts sequential access in a key's order (null: file order). Returns the error code of
  // the SET.
  int SetSequence(files::KeyDescriptor* key);

  // --- Buffers and saved states ------------------------------------------------------------
  uint16_t SaveBuffer();
  void RestoreBuffer(uint16_t& handle, FileManager* from = nullptr, uint8_t doRestore = 1);
  uint16_t SaveFile();
  void RestoreFile(uint16_t& handle, FileManager* from = nullptr, uint8_t doRestore = 1);

  // --- Keys ---------------------------------------------------------------------------------
  void SetKey(const files::KeyDescriptor& key);
  int32_t GetComponents(const files::KeyDescriptor& key);
  FieldRef GetField(const files::KeyDescriptor& key, int32_t component);
  std::string GetFieldName(const files::KeyDescriptor& key, int32_t component);
  std::string KeyToOrder(const files::KeyDescriptor* key, uint8_t start = 1);
  void ClearKey(const files::KeyDescriptor& key, uint8_t lowComp = 1, uint8_t highComp = 255,
                uint8_t high = 0);

  // --- Names and errors ---------------------------------------------------------------------
  std::string GetName() const;
  void SetThread();
  void SetError(uint16_t id);

  // The thread's record buffer and its size.
  uint8_t* RecordAddress();
  uint32_t RecordSize() const;
  // The running thread's descriptor of the file.
  files::FileDescriptor& Current() { return File->Current(); }
  // The calling thread's state row (after SetThread).
  FileThreadState& State();

  // --- Fields, in declaration order --------------------------------------------------------
  FileManager* AliasedFile = nullptr;
  RecordBufferRef Buffer;
  std::unique_ptr<std::vector<SavedBuffer>> Buffers;
  uint8_t Create = 1;
  ErrorClass* Errors = nullptr;
  files::FileDescriptor* File = nullptr;
  std::string FileName;       // when set, the file's name
  std::string FileNameValue;  // the name as declared
  uint8_t HasAutoInc = 0;
  std::unique_ptr<std::map<int32_t, FileThreadState>> Info;
  std::unique_ptr<std::vector<FileKey>> Keys;
  uint8_t LazyOpen = 1;
  int16_t LockRecover = 10;
  uint8_t OpenMode = 0x42;
  uint8_t PrimaryKey = 0;
  std::unique_ptr<std::vector<SavedFileState>> Saved;
  uint8_t SkipHeldRecords = 0;

 protected:
  // The servers behind each plain/Try pair.
  uint8_t OpenServer(bool handleError, bool force);
  uint8_t OpenFile(bool handleError);
  uint8_t NextServer(bool handleError, bool backwards);
  uint8_t InsertServer(bool handleError);
  uint8_t UpdateServer(bool handleError);
  uint8_t PrimeAutoIncServer(bool handleError);

 private:
  FileKey& KeyRow(const files::KeyDescriptor& key);
  const KeyComponent& Component(const files::KeyDescriptor& key, int32_t component);
  // Sets `field` to the value that sorts first (high = false) or last.
  static void SetExtreme(const FieldRef& field, bool highest);
  // The key's number among the file's keys.
  uint8_t KeyNumber(const files::KeyDescriptor* key) const;
  files::KeyDescriptor* KeyByNumber(uint8_t number) const;
  // Reads the highest auto-number; 0 with the new value, or the failing level.
  uint8_t NextAutoNumber(const FileKey& key, bool handleError, double* value);
  uint8_t ValidateThroughAlias(int32_t low, int32_t high, int32_t* failed);
  void UnbindFields();

  FileThreadState* current_ = nullptr;
  int currentKey_ = -1;  // row of Keys made current by SetKey
};

// One row of the file map.
struct FileMapping {
  const files::FileDescriptor* FileLabel = nullptr;  // the file's identity
  FileManager* Manager = nullptr;
};

// One row of the usage status (a stack per thread and file, by ScopeLevel).
struct FileUsage {
  int32_t Thread = 0;
  std::string Proc;
  const files::FileDescriptor* Id = nullptr;
  uint8_t UStat = 0;
  uint16_t Hold = 0;
  uint16_t ScopeLevel = 0;
  uint16_t NestedOpen = 0;
};

class FilesManager {
 public:
  void AddFileMapping(FileManager& manager);
  void RemoveFileMapping(FileManager& manager);
  void RemoveFileMapping(const files::FileDescriptor* fileId);
  // The manager of a file (the declared file or a thread's copy), or null.
  FileManager* GetFileMapping(const files::FileDescriptor* fileId);
  static const files::FileDescriptor* GetFileID(const files::FileDescriptor& file);
  void NoteUsage(FileManager& manager, uint8_t level);
  void NoteOpen(FileManager& manager);
  void NoteClose(FileManager& manager);
  // Makes the top usage row of the running thread and the file current: 0, else 5.
  uint8_t FindRecord(FileManager& manager);
  // The top usage row found by FindRecord.
  FileUsage* CurrentUsage() { return current_; }

  ErrorClass* Errs = nullptr;
  std::vector<FileMapping> Map;      // ordered by FileLabel
  std::vector<FileUsage> Usage;      // ordered by (Thread, Id, ScopeLevel)

 private:
  FileUsage* current_ = nullptr;
};

// The program's one FilesManager.
FilesManager& GlobalFilesManager();

// The thread number a THREAD file's state is kept under: the runtime thread's number, or a
// number of its own for a thread the window engine does not know.
int32_t FileThreadNumber();

}  // namespace mivo
