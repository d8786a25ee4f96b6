// The stored copies of a queue's records. Records below 128 bytes are kept as they are;
// larger ones are kept compressed when that saves at least 16 bytes. Every entry carries a
// sequence number that gives the order in which entries were added.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/queue/slot_pool.h"

namespace mivo {

// The head of a stored entry; the record (or, compressed, a pointer to its stored form)
// follows it in the same slot.
struct QueueEntry {
  uint64_t sequence;
};

class EntryStore {
 public:
  static constexpr uint32_t kCompressFrom = 128;  // record size from which entries compress
  static constexpr uint32_t kMinSaving = 16;      // bytes compression must save

  explicit EntryStore(uint32_t recordSize);
  ~EntryStore();
  EntryStore(const EntryStore&) = delete;
  EntryStore& operator=(const EntryStore&) = delete;

  bool compressed() const { return compressed_; }
  uint32_t recordSize() const { return recordSize_; }

  // A new entry holding a copy of `record`; nullptr when memory runs out.
  QueueEntry* Create(const uint8_t* record, uint64_t sequence);
  // Replaces the entry's record; false (entry unchanged) when memory runs out.
  bool Replace(QueueEntry* entry, const uint8_t* record);
  void Release(QueueEntry* entry);
  // Drops every slot at once. Compressed stored forms live outside the slots: in compressed
  // mode each entry must have been released by Release first.
  void ReleaseAll();

  // Copies the whole record to `out`.
  void Load(const QueueEntry* entry, uint8_t* out) const;

  // The record's first `prefix` bytes for reading: in place when stored as is, otherwise
  // expanded into `scratch` (room for `prefix` bytes).
  const uint8_t* View(const QueueEntry* entry, uint8_t* scratch, uint32_t prefix) const {
    const auto* body = reinterpret_cast<const uint8_t*>(entry + 1);
    if (!compressed_) return body;
    return ViewStored(StoredOf(entry), scratch, prefix);
  }

  // The stored form's 32-bit length prefix: the compressed length, 0 when stored as is
  // (always 0 for records below kCompressFrom bytes).
  uint32_t StoredLength(const QueueEntry* entry) const;
  // The stored form after the length prefix (the compressed text, or the record).
  const uint8_t* StoredBytes(const QueueEntry* entry) const;

 private:
  static const uint8_t* StoredOf(const QueueEntry* entry) {
    const uint8_t* stored;
    std::memcpy(&stored, entry + 1, sizeof stored);
    return stored;
  }
  const uint8_t* ViewStored(const uint8_t* stored, uint8_t* scratch, uint32_t prefix) const;
  // A new stored form ([length][bytes]) for `record`; nullptr when memory runs out.
  uint8_t* Pack(const uint8_t* record);

  uint32_t recordSize_;
  bool compressed_;
  SlotPool slots_;
  std::vector<uint8_t> packBuffer_;
};

}  // namespace mivo
