// File descriptors: field and key lookup, record clearing, owner, and the per-thread copies of
// THREAD files.
#include "runtime/files/file_descriptor.h"

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "runtime/files/driver.h"
#include "runtime/files/label_text.h"

namespace mivo::files {

namespace detail {
thread_local constinit FileDescriptor** t_threadCopies = nullptr;
thread_local constinit uint32_t t_threadCopyCount = 0;
}  // namespace detail

namespace {

// Slots are never reused, so a stale copy can never be taken for another file's.
std::atomic<uint32_t> g_nextSlot{0};

// Owns the running thread's copies; its destructor runs when the thread ends.
struct ThreadCopyTable {
  std::vector<FileDescriptor*> copies;

  ~ThreadCopyTable() { Release(); }

  void Release() {
    // Copies may be made again while one is destroyed (a driver closing files); take them
    // out of the table first.
    std::vector<FileDescriptor*> dropping;
    dropping.swap(copies);
    detail::t_threadCopies = nullptr;
    detail::t_threadCopyCount = 0;
    for (FileDescriptor* copy : dropping) delete copy;
  }

  void Put(uint32_t slot, FileDescriptor* copy) {
    if (slot >= copies.size()) copies.resize(slot + 1, nullptr);
    copies[slot] = copy;
    detail::t_threadCopies = copies.data();
    detail::t_threadCopyCount = static_cast<uint32_t>(copies.size());
  }

};

thread_local ThreadCopyTable t_copyTable;

}  // namespace

// --- ExternalName ---------------------------------------------------------------------------

ExternalName ExternalName::Fixed(std::string text) {
  ExternalName n;
  n.kind_ = Kind::Fixed;
  n.fixed_ = std::move(text);
  return n;
}

ExternalName ExternalName::Variable(const std::string* variable) {
  ExternalName n;
  if (variable == nullptr) return n;
  n.kind_ = Kind::Variable;
  n.variable_ = variable;
  return n;
}

ExternalName ExternalName::Buffer(const char* buffer, size_t size) {
  ExternalName n;
  if (buffer == nullptr) return n;
  n.kind_ = Kind::Buffer;
  n.buffer_ = buffer;
  n.bufferSize_ = size;
  return n;
}

std::string ExternalName::Text() const {
  switch (kind_) {
    case Kind::None:
      return {};
    case Kind::Fixed:
      return fixed_;
    case Kind::Variable:
      return *variable_;
    case Kind::Buffer: {
      size_t length = 0;
      while (length < bufferSize_ && buffer_[length] != '\0') ++length;
      while (length > 0 && buffer_[length - 1] == ' ') --length;
      return std::string(buffer_, length);
    }
  }
  return {};
}

// --- RecordType -----------------------------------------------------------------------------

int RecordType::FieldNumber(std::string_view label) const {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (SameTextIgnoringCase(fields[i].label, label)) return static_cast<int>(i + 1);
  }
  return 0;
}

// --- FileDescriptor -------------------------------------------------------------------------

FileDescriptor::FileDescriptor(DeclaredParts parts)
    : label(std::move(parts.label)),
      name(std::move(parts.name)),
      attributes(parts.attributes),
      keyCount(static_cast<uint8_t>(parts.keys.size())),
      memoCount(static_cast<uint8_t>(parts.memos.size())),
      recordSize(parts.recordType->size),
      recordType(std::move(parts.recordType)),
      prefix(std::move(parts.prefix)),
      driverName(std::move(parts.driverName)),
      driverString(std::move(parts.driverString)),
      slot_(g_nextSlot.fetch_add(1, std::memory_order_relaxed)),
      owner_(std::make_shared<Secret>()),
      keyStore_(std::move(parts.keys)),
      memoStore_(std::make_shared<const std::vector<MemoDescriptor>>(std::move(parts.memos))) {
  for (KeyDescriptor& key : keyStore_) key.owner = this;
  keys = keyStore_.empty() ? nullptr : keyStore_.data();
  memos = memoStore_->empty() ? nullptr : memoStore_->data();
  AllocateBuffers();
}

FileDescriptor::FileDescriptor(CopyTag, FileDescriptor& declared)
    : driver(declared.driver),
      entry(declared.entry),
      label(declared.label),
      name(declared.name),
      attributes(declared.attributes),
      keyCount(declared.keyCount),
      memoCount(declared.memoCount),
      recordSize(declared.recordSize),
      recordType(declared.recordType),
      keys(declared.keys),
      runtimeFlags((declared.runtimeFlags & ~RuntimeFlag::Remote) | RuntimeFlag::NewThreadCopy),
      prefix(declared.prefix),
      driverName(declared.driverName),
      driverString(declared.driverString),
      memos(declared.memos),
      master_(&declared),
      slot_(declared.slot_),
      owner_(declared.owner_),
      memoStore_(declared.memoStore_) {
  AllocateBuffers();
}

FileDescriptor::~FileDescriptor() {
  // A declared THREAD file takes the running thread's copy with it; copies on other threads
  // must have ended before (declared files live as long as the program).
  // Works through the plain thread-local array only, so it is safe even after the table
  // itself has gone at the end of the thread (a static declared file at program exit).
  if (!IsThreadCopy() && IsThread() && slot_ < detail::t_threadCopyCount) {
    FileDescriptor* copy = detail::t_threadCopies[slot_];
    detail::t_threadCopies[slot_] = nullptr;
    delete copy;
  }
  instance.reset();
}

void FileDescriptor::AllocateBuffers() {
  const size_t size = recordSize == 0 ? 1 : recordSize;
  recordStore_ = std::make_unique<uint8_t[]>(size);
  secondStore_ = std::make_unique<uint8_t[]>(size);
  record = recordStore_.get();
  secondBuffer = secondStore_.get();
  memoBuffers.clear();
  memoBuffers.resize(memoCount);
  ClearRecord();
}

FileDescriptor& FileDescriptor::MakeThreadCopy() {
  FileDescriptor& declared = *master_;
  auto* copy = new FileDescriptor(CopyTag{}, declared);
  t_copyTable.Put(slot_, copy);
  return *copy;
}

void ReleaseThreadCopies() { t_copyTable.Release(); }

const FieldDescriptor& FileDescriptor::FieldAt(int number) const {
  if (number < 1 || static_cast<size_t>(number) > recordType->fields.size()) {
    throw std::out_of_range("no field " + std::to_string(number) + " in " + label);
  }
  return recordType->fields[static_cast<size_t>(number - 1)];
}

FieldRef FileDescriptor::Field(int number, uint32_t element) {
  const FieldDescriptor& field = FieldAt(number);
  if (element < 1 || element > field.Elements()) {
    throw std::out_of_range("no element " + std::to_string(element) + " in " + field.label);
  }
  FieldRef ref;
  ref.type = field.type;
  ref.address = record + field.offset + (element - 1) * field.elementSize;
  ref.size = field.elementSize;
  ref.digits = field.digits;
  ref.places = field.places;
  return ref;
}

KeyDescriptor& FileDescriptor::Key(int number) const {
  if (number < 1 || number > keyCount) {
    throw std::out_of_range("no key " + std::to_string(number) + " in " + label);
  }
  return keys[number - 1];
}

KeyDescriptor* FileDescriptor::FindKey(std::string_view keyLabel) const {
  for (int i = 0; i < keyCount; ++i) {
    if (SameTextIgnoringCase(keys[i].label, keyLabel)) return &keys[i];
  }
  return nullptr;
}

std::vector<uint8_t>& FileDescriptor::MemoBuffer(int number) {
  if (number < 1 || number > memoCount) {
    throw std::out_of_range("no memo " + std::to_string(number) + " in " + label);
  }
  return memoBuffers[static_cast<size_t>(number - 1)];
}

void FileDescriptor::ClearRecord() {
  std::memset(record, 0, recordSize);
  for (const FieldDescriptor& field : recordType->fields) {
    // Texts are blank-filled; every other type is zero in all bytes. A field lying over
    // another is cleared with it, as the bytes are the same.
    if (field.type != FieldType::String || field.over != 0) continue;
    std::memset(record + field.offset, ' ', field.size);
  }
  for (int i = 0; i < memoCount; ++i) {
    const MemoDescriptor& memo = memos[i];
    std::vector<uint8_t>& buffer = memoBuffers[static_cast<size_t>(i)];
    if (memo.IsBlob()) {
      buffer.clear();
    } else {
      buffer.assign(memo.size, memo.FillByte());
    }
  }
}

std::string FileDescriptor::ErrorFileName() const {
  std::string text = NameText();
  return text.empty() ? label : text;
}

void FileDescriptor::SetOwner(std::string_view password) { owner_->Set(password); }

const Secret& FileDescriptor::Owner() const { return *owner_; }

void FileDescriptor::MarkSecret(int number) {
  FieldAt(number);  // range check
  recordType->fields[static_cast<size_t>(number - 1)].secret = true;
}

}  // namespace mivo::files
