// The in-memory description of a declared file: its fields, keys, memos, record buffer and
// the link to its driver instance.
//
// A FileDeclaration (file_declaration.h) builds the descriptor once per FILE declaration.
// A file declared THREAD has, besides that declared descriptor, one copy per thread with its
// own record buffer, memo buffers and driver instance; Current() finds the running thread's
// copy (made on first use, its instance link cleared) and Record() its buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/files/secret.h"
#include "runtime/values/field.h"

namespace mivo::files {

class DriverInstance;
class FileDescriptor;
struct ArgBlock;
struct DriverDescriptor;
enum class OpCode : int32_t;

// A driver's entry: one function per driver, called for every operation.
using DriverEntry = int32_t (*)(OpCode op, FileDescriptor* file, ArgBlock* args);

// Attribute byte of a file.
struct FileAttr {
  static constexpr uint8_t Encrypt = 0x02;
  static constexpr uint8_t Create = 0x04;
  static constexpr uint8_t Reclaim = 0x08;
  static constexpr uint8_t Thread = 0x10;
  static constexpr uint8_t Oem = 0x20;           // texts stored in the OEM character set
  static constexpr uint8_t DriverOption = 0x40;  // a further option for the driver
};

// Attribute word of a key.
struct KeyAttr {
  static constexpr uint16_t Dup = 0x0001;
  static constexpr uint16_t Opt = 0x0002;
  static constexpr uint16_t NoCase = 0x0004;
  static constexpr uint16_t Primary = 0x0010;
  static constexpr uint16_t Index = 0x4000;  // an INDEX rather than a KEY
};

// Runtime flag bits of a descriptor.
struct RuntimeFlag {
  static constexpr uint32_t Remote = 0x0001;         // operations go to a remote-access component
  static constexpr uint32_t SkipPreCheck = 0x0002;   // the driver's pre-check is not run
  static constexpr uint32_t NewThreadCopy = 0x0004;  // a thread's copy not yet used
};

// Flags of a MEMO or BLOB.
struct MemoFlag {
  static constexpr uint8_t Binary = 0x01;
  static constexpr uint8_t Blob = 0x02;
};

// One field of the record (a GROUP's members follow the GROUP entry).
struct FieldDescriptor {
  FieldType type = FieldType::End;
  uint32_t offset = 0;       // from the start of the record buffer
  uint32_t size = 0;         // bytes of the whole field, all elements of an array
  uint32_t elementSize = 0;  // bytes of one element (equal to size without DIM)
  std::vector<uint32_t> dims;  // DIM dimensions, empty for a single value
  uint32_t over = 0;         // number of the field this one lies over (OVER), 0 for none
  std::string label;         // "PRE:NAME"
  std::string externalName;  // NAME attribute, empty for none
  std::string picture;       // as declared, e.g. "@s20"; empty for none
  uint8_t digits = 0;        // DECIMAL, PDECIMAL: total digits
  uint8_t places = 0;        // DECIMAL, PDECIMAL: digits after the point
  uint16_t level = 0;        // depth inside GROUPs, 0 for the record's own fields
  uint32_t groupEnd = 0;     // GROUP: number of its last member (members follow the GROUP)
  bool secret = false;       // run-time mark: record dumps show a mask instead of the value

  uint32_t Elements() const { return elementSize == 0 ? 0 : size / elementSize; }
};

// The record: a GROUP of fields laid back to back in declaration order, without padding.
struct RecordType {
  std::vector<FieldDescriptor> fields;  // field number n is fields[n - 1]
  uint32_t size = 0;

  // The number (from 1) of the field with this label ("DAT:COMPANY"; letter case ignored),
  // or 0.
  int FieldNumber(std::string_view label) const;
};

// One KEY or INDEX.
struct KeyDescriptor {
  std::string externalName;  // NAME attribute, empty for none
  std::string label;         // "DAT:KeyCompany"
  uint16_t attributes = 0;   // KeyAttr bits
  std::vector<int32_t> components;  // field numbers from 1; negative: descending
  FileDescriptor* owner = nullptr;  // the declared file (THREAD files: see Current())
  uint8_t number = 0;        // position among the file's keys, from 1

  size_t ComponentCount() const { return components.size(); }
  bool Has(uint16_t attribute) const { return (attributes & attribute) != 0; }
  bool IsIndex() const { return Has(KeyAttr::Index); }
};

// One MEMO or BLOB: declared with the file, stored beside the record, with a buffer of its own.
struct MemoDescriptor {
  std::string label;
  std::string externalName;
  uint32_t size = 0;  // MEMO: its declared size; BLOB: 0 (grows as needed)
  uint8_t flags = 0;  // MemoFlag bits

  bool IsBlob() const { return (flags & MemoFlag::Blob) != 0; }
  bool IsBinary() const { return (flags & MemoFlag::Binary) != 0; }
  // The byte an empty memo is filled with: blanks for a text memo, zero otherwise.
  uint8_t FillByte() const { return IsBlob() || IsBinary() ? 0 : ' '; }
};

// The NAME attribute: a fixed text or a variable whose text is read at run time.
class ExternalName {
 public:
  ExternalName() = default;
  static ExternalName Fixed(std::string text);
  static ExternalName Variable(const std::string* variable);
  // A fixed-length text variable (STRING): read up to a zero byte, trailing blanks dropped.
  static ExternalName Buffer(const char* buffer, size_t size);

  bool Present() const { return kind_ != Kind::None; }
  bool IsVariable() const { return kind_ == Kind::Variable || kind_ == Kind::Buffer; }
  std::string Text() const;

 private:
  enum class Kind : uint8_t { None, Fixed, Variable, Buffer };
  Kind kind_ = Kind::None;
  std::string fixed_;
  const std::string* variable_ = nullptr;
  const char* buffer_ = nullptr;
  size_t bufferSize_ = 0;
};

class FileDeclaration;

class FileDescriptor {
 public:
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();

  // 1. The driver: its descriptor and entry (found by driverName on the first operation).
  const DriverDescriptor* driver = nullptr;
  DriverEntry entry = nullptr;
  // 2. Label ("DATA").
  std::string label;
  // 3. External name (NAME), if any.
  ExternalName name;
  // 4. Owner password: see SetOwner() / Owner().
  // 5. Attribute byte (FileAttr).
  uint8_t attributes = 0;
  // 6, 7. Number of keys, of MEMO and BLOB fields.
  uint8_t keyCount = 0;
  uint8_t memoCount = 0;
  // 8. Record size in bytes.
  uint32_t recordSize = 0;
  // 9. The record's type description (shared by the declared file and its thread copies).
  std::shared_ptr<RecordType> recordType;
  // 10. The key descriptors, keyCount of them, in declaration order (owned by the declared file).
  KeyDescriptor* keys = nullptr;
  // 11. The record buffer.
  uint8_t* record = nullptr;
  // 12. A second buffer of the record's size, for the runtime's own use.
  uint8_t* secondBuffer = nullptr;
  // 13. The driver's instance for this file: null until the first operation.
  std::unique_ptr<DriverInstance> instance;
  // 14. RuntimeFlag bits.
  uint32_t runtimeFlags = 0;

  // The declaration's further details.
  std::string prefix;        // field prefix ("DAT")
  std::string driverName;    // as declared in DRIVER(...)
  std::string driverString;  // the driver's option string, empty for none
  const MemoDescriptor* memos = nullptr;  // memoCount of them
  std::vector<std::vector<uint8_t>> memoBuffers;  // one per memo, in declaration order

  // --- The running thread's copy -------------------------------------------------------
  // For a THREAD file the running thread's copy (made on first use), otherwise this file.
  FileDescriptor& Current();
  // The record buffer of Current().
  uint8_t* Record() { return Current().record; }
  bool IsThread() const { return (attributes & FileAttr::Thread) != 0; }
  bool IsThreadCopy() const { return master_ != this; }
  // The declared file this descriptor belongs to (itself unless it is a thread copy).
  FileDescriptor& Declared() const { return *master_; }

  // --- Fields, keys and memos -------------------------------------------------------------
  const FieldDescriptor& FieldAt(int number) const;  // number from 1
  // A reference to the field's value in this descriptor's buffer; for an array, `element`
  // (from 1) picks the element.
  FieldRef Field(int number, uint32_t element = 1);
  int FieldNumber(std::string_view label) const { return recordType->FieldNumber(label); }
  KeyDescriptor& Key(int number) const;  // number from 1
  KeyDescriptor* FindKey(std::string_view label) const;  // letter case ignored
  std::vector<uint8_t>& MemoBuffer(int number);  // number from 1

  // Clears the record: blanks in texts, zero in numbers; memos to their fill bytes.
  void ClearRecord();

  // --- Run-time attributes ------------------------------------------------------------------
  // The text of the NAME attribute now (empty without one).
  std::string NameText() const { return name.Text(); }
  // The name ERRORFILE() reports: the NAME text, else the label.
  std::string ErrorFileName() const;
  // OWNER: set at run time (never compiled into the program); shared by the thread copies.
  void SetOwner(std::string_view password);
  const Secret& Owner() const;
  bool HasOwner() const { return !Owner().Empty(); }
  // Marks a field whose value record dumps must not show.
  void MarkSecret(int number);

 private:
  friend class FileDeclaration;
  struct CopyTag {};
  // What a declaration hands over to make a declared file.
  struct DeclaredParts {
    std::string label, prefix, driverName, driverString;
    ExternalName name;
    uint8_t attributes = 0;
    std::shared_ptr<RecordType> recordType;
    std::vector<KeyDescriptor> keys;
    std::vector<MemoDescriptor> memos;
  };

  explicit FileDescriptor(DeclaredParts parts);
  FileDescriptor(CopyTag, FileDescriptor& declared);
  FileDescriptor& MakeThreadCopy();
  void AllocateBuffers();

  FileDescriptor* master_ = this;
  uint32_t slot_ = 0;  // index of THREAD copies in each thread's table
  std::shared_ptr<Secret> owner_;
  std::vector<KeyDescriptor> keyStore_;    // declared file only
  std::shared_ptr<const std::vector<MemoDescriptor>> memoStore_;
  std::unique_ptr<uint8_t[]> recordStore_;
  std::unique_ptr<uint8_t[]> secondStore_;
};

// Drops the running thread's copies of THREAD files (and with them their driver instances).
// Runs by itself when a thread ends; the window engine may call it when it recycles a thread.
void ReleaseThreadCopies();

namespace detail {
// The running thread's copies of THREAD files, indexed by the declared file's slot.
extern thread_local constinit FileDescriptor** t_threadCopies;
extern thread_local constinit uint32_t t_threadCopyCount;
}  // namespace detail

inline FileDescriptor& FileDescriptor::Current() {
  if ((attributes & FileAttr::Thread) == 0) return *this;
  if (slot_ < detail::t_threadCopyCount) {
    if (FileDescriptor* copy = detail::t_threadCopies[slot_]) return *copy;
  }
  return MakeThreadCopy();
}

}  // namespace mivo::files
