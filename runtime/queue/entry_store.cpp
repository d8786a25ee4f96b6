// The stored copies of a queue's records, plain or compressed.
#include "runtime/queue/entry_store.h"

#include <cstdlib>

#include "runtime/queue/record_compression.h"

namespace mivo {

// Each slot holds the QueueEntry header followed by either the record itself or, once records
// reach kCompressFrom bytes, a pointer to a separately allocated stored form; the pack buffer's
// recordSize - kMinSaving bytes are the most room a compressed body is given.
EntryStore::EntryStore(uint32_t recordSize)
    : recordSize_(recordSize),
      compressed_(recordSize >= kCompressFrom),
      slots_(sizeof(QueueEntry) + (recordSize >= kCompressFrom ? sizeof(uint8_t*) : recordSize)) {
  if (compressed_) packBuffer_.resize(recordSize - kMinSaving);
}

EntryStore::~EntryStore() { ReleaseAll(); }

// The stored form is a 4-byte length followed by the body: length 0 means the body is the record
// as it is, otherwise it is the compressed size. For a 1000-byte record compressing to 300 bytes,
// 304 bytes are allocated with length 300; without compression 1004 bytes with length 0.
uint8_t* EntryStore::Pack(const uint8_t* record) {
  size_t packed = CompressRecord(record, recordSize_, packBuffer_.data(), packBuffer_.size());
  const uint8_t* body = packed != 0 ? packBuffer_.data() : record;
  size_t bodySize = packed != 0 ? packed : recordSize_;
  auto* stored = static_cast<uint8_t*>(std::malloc(sizeof(uint32_t) + bodySize));
  if (stored == nullptr) return nullptr;
  auto length = static_cast<uint32_t>(packed);
  std::memcpy(stored, &length, sizeof length);
  std::memcpy(stored + sizeof length, body, bodySize);
  return stored;
}

// Returns null when no slot or stored form can be allocated; the slot is then given back.
QueueEntry* EntryStore::Create(const uint8_t* record, uint64_t sequence) {
  auto* entry = static_cast<QueueEntry*>(slots_.Allocate());
  if (entry == nullptr) return nullptr;
  entry->sequence = sequence;
  if (!compressed_) {
    if (recordSize_ != 0) std::memcpy(entry + 1, record, recordSize_);
    return entry;
  }
  uint8_t* stored = Pack(record);
  if (stored == nullptr) {
    slots_.Release(entry);
    return nullptr;
  }
  std::memcpy(entry + 1, &stored, sizeof stored);
  return entry;
}

// The new stored form is built before the old one is freed, so a failed allocation leaves the
// entry holding its old record.
bool EntryStore::Replace(QueueEntry* entry, const uint8_t* record) {
  if (!compressed_) {
    if (recordSize_ != 0) std::memmove(entry + 1, record, recordSize_);
    return true;
  }
  uint8_t* stored = Pack(record);
  if (stored == nullptr) return false;
  std::free(const_cast<uint8_t*>(StoredOf(entry)));
  std::memcpy(entry + 1, &stored, sizeof stored);
  return true;
}

void EntryStore::Release(QueueEntry* entry) {
  if (entry == nullptr) return;
  if (compressed_) std::free(const_cast<uint8_t*>(StoredOf(entry)));
  slots_.Release(entry);
}

void EntryStore::ReleaseAll() {
  // Compressed entries own their stored forms; the caller releases those one by one.
  slots_.ReleaseAll();
}

// Always fills recordSize_ bytes of `out`; a body that fails to decompress gives zeros.
void EntryStore::Load(const QueueEntry* entry, uint8_t* out) const {
  if (recordSize_ == 0) return;
  if (!compressed_) {
    std::memcpy(out, entry + 1, recordSize_);
    return;
  }
  const uint8_t* stored = StoredOf(entry);
  uint32_t length;
  std::memcpy(&length, stored, sizeof length);
  if (length == 0) {
    std::memcpy(out, stored + sizeof length, recordSize_);
  } else if (!DecompressRecord(stored + sizeof length, length, out, recordSize_)) {
    std::memset(out, 0, recordSize_);  // our own stored form cannot be damaged
  }
}

// Uncompressed bodies are returned in place; otherwise the first `prefix` bytes are decoded into
// `scratch`, which must hold that many.
const uint8_t* EntryStore::ViewStored(const uint8_t* stored, uint8_t* scratch,
                                      uint32_t prefix) const {
  uint32_t length;
  std::memcpy(&length, stored, sizeof length);
  if (length == 0) return stored + sizeof length;
  if (!DecompressRecordPrefix(stored + sizeof length, length, scratch, prefix)) {
    std::memset(scratch, 0, prefix);
  }
  return scratch;
}

// Zero both for a plain store and for a compressed store whose entry kept its record raw.
uint32_t EntryStore::StoredLength(const QueueEntry* entry) const {
  if (!compressed_) return 0;
  uint32_t length;
  std::memcpy(&length, StoredOf(entry), sizeof length);
  return length;
}

const uint8_t* EntryStore::StoredBytes(const QueueEntry* entry) const {
  if (!compressed_) return reinterpret_cast<const uint8_t*>(entry + 1);
  return StoredOf(entry) + sizeof(uint32_t);
}

}  // namespace mivo
