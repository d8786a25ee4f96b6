// Memo chunking.
#include "runtime/files/wmk/memo_chunks.h"

#include "runtime/files/wmk/byte_order.h"
#include "runtime/files/wmk/record_kinds.h"

namespace mivo::wmk {

// Builds one byte stream for the value and cuts it into pieces of kMemoChunkSize, so only the last
// chunk can be short, which is what MemoFromChunks checks. An empty stream gives no chunks at all.
std::vector<std::string> MemoToChunks(std::string_view value, bool blob) {
  std::string stream;
  if (blob) {
    uint8_t length[4];
    // The 4-byte length goes in front of the data. For example, a 300-byte BLOB becomes a 304-byte
    // stream, stored as chunks of 256 and 48 bytes.
    Put32LE(length, uint32_t(value.size()));
    stream.assign(reinterpret_cast<char*>(length), 4);
    stream.append(value);
  } else {
    // When the value is all blanks, or empty, find_last_not_of gives npos and the stream stays
    // empty. For example, "ab  " is stored as "ab".
    size_t end = value.find_last_not_of(' ');
    stream.assign(end == std::string_view::npos ? std::string_view() : value.substr(0, end + 1));
  }
  std::vector<std::string> chunks;
  for (size_t at = 0; at < stream.size(); at += kMemoChunkSize) {
    chunks.push_back(stream.substr(at, kMemoChunkSize));
  }
  return chunks;
}

Status MemoFromChunks(const std::vector<std::string>& chunks, bool blob, size_t declaredSize,
                      std::string* value) {
  const Status bad = Status::Corrupt(Check::MemoChunks);
  std::string stream;
  for (size_t i = 0; i < chunks.size(); ++i) {
    // Every chunk but the last is full.
    if (chunks[i].size() > kMemoChunkSize || (i + 1 < chunks.size() && chunks[i].size() != kMemoChunkSize)) {
      return bad;
    }
    stream += chunks[i];
  }
  if (blob) {
    // No chunks at all reads as an empty BLOB, even though MemoToChunks stores at least the 4-byte
    // length for a BLOB.
    if (stream.empty()) {
      value->clear();
      return Status::Ok();
    }
    if (stream.size() < 4) return bad;
    uint32_t length = Get32LE(reinterpret_cast<const uint8_t*>(stream.data()));
    // The length must match the bytes after it exactly, so a missing or extra chunk is rejected.
    if (length != stream.size() - 4) return bad;
    *value = stream.substr(4);
    return Status::Ok();
  }
  // A declaredSize of 0 accepts any length. Otherwise a text longer than declared is corrupt, and
  // a shorter one gets back the blanks MemoToChunks removed.
  if (stream.size() > declaredSize && declaredSize != 0) return bad;
  if (stream.size() < declaredSize) stream.append(declaredSize - stream.size(), ' ');
  *value = std::move(stream);
  return Status::Ok();
}

}  // namespace mivo::wmk
