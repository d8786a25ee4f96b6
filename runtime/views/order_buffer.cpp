// The ordered buffer: keyed entries sorted in memory, runs in unlinked temporary files, a
// k-way merge and the final sequences of pointers and payloads.
#include "runtime/views/order_buffer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <queue>

namespace mivo::views {

namespace {

// Finish merges at most this many runs in one pass; with 200 runs, three group merges leave 8
// original runs plus 3 merged ones, so the final pass merges 11.
constexpr size_t kMaxFanIn = 64;
// Each open run gets a stdio buffer of this size through setvbuf, so a 64-way merge holds 64 of
// them plus the output run's.
constexpr size_t kFileBufferBytes = 256 * 1024;
constexpr size_t kSequenceBlockBytes = 64 * 1024;  // bytes per cached block of a file sequence
// Once a Sequence has a file, appended items collect in memory until they reach this size and are
// then written in one pwrite loop.
constexpr size_t kWriteBatchBytes = 1 << 20;

// A temporary file that is gone from the folder as soon as it is made.
FILE* OpenTemporaryFile(int* error) {
  // TMPDIR is used when it is set and non-empty, otherwise /tmp.
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = (dir != nullptr && *dir != '\0') ? dir : "/tmp";
  pattern += "/mivo-view-XXXXXX";
  // mkostemp fills in the six X's and opens the file; O_CLOEXEC keeps the descriptor out of child
  // processes.
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    *error = errno;
    return nullptr;
  }
  // After the unlink the data lives only as long as a descriptor is open, and its space is freed
  // on close or at process exit.
  unlink(pattern.c_str());
  // "w+b" lets one stream write a run and, after a rewind, read it back.
  FILE* file = fdopen(fd, "w+b");
  if (file == nullptr) {
    *error = errno;
    // No stream owns the descriptor when fdopen fails, so it is closed here.
    close(fd);
    return nullptr;
  }
  return file;
}

// The first eight key bytes as a number, zero-padded: comparing these decides most pairs.
uint64_t KeyPrefix(const char* key, size_t size) {
  uint64_t prefix = 0;
  const size_t n = size < 8 ? size : 8;
  // Bytes are packed big-endian so comparing prefixes as numbers agrees with memcmp on the first
  // eight bytes; a 2-byte key "ab" gives 0x6162000000000000.
  for (size_t i = 0; i < n; ++i) prefix |= uint64_t{static_cast<uint8_t>(key[i])} << (56 - 8 * i);
  return prefix;
}

// Returns memcmp's sign over the common length, then shorter first: "ab" sorts before "abc".
int CompareKeys(const char* a, size_t aSize, const char* b, size_t bSize) {
  const int c = std::memcmp(a, b, std::min(aSize, bSize));
  if (c != 0) return c;
  return aSize < bSize ? -1 : (aSize > bSize ? 1 : 0);
}

}  // namespace

int CompareOrderValues(const ExprValue* a, const ExprValue* b, size_t count,
                       const std::vector<bool>& descending) {
  for (size_t i = 0; i < count; ++i) {
    int c = CompareExprValues(a[i], b[i]);
    if (c != 0) {
      // The result is normalised to -1 or 1 before any negation; items past the end of
      // `descending` count as ascending.
      c = c < 0 ? -1 : 1;
      return i < descending.size() && descending[i] ? -c : c;
    }
  }
  return 0;
}

void OwnedOrderValues::Assign(const ExprValue* values, size_t count) {
  // `texts_` is sized before the loop and left alone after it, so the data pointers taken into its
  // strings stay valid until the next Assign.
  values_.assign(values, values + count);
  texts_.assign(count, std::string());
  for (size_t i = 0; i < count; ++i) {
    if (!values_[i].IsText()) continue;
    texts_[i].assign(values_[i].data, values_[i].size);
    values_[i].data = texts_[i].data();
  }
}

// One entry held in memory: where its key lies in the arena and the key's first bytes.
struct OrderBuffer::Held {
  uint64_t prefix;
  // Position of the key in `arena_`; the payload follows it at offset + keySize.
  uint64_t offset;
  // Includes the four pointer bytes Add appends, so it is always at least 4.
  uint32_t keySize;
};

// --- Runs ------------------------------------------------------------------------------------

// One sorted run in a temporary file: entries of key size (4), key, payload.
struct OrderBuffer::Run {
  FILE* file = nullptr;
  std::vector<char> buffer;
  // Next stops when `read` reaches this count, without relying on end of file.
  uint64_t entries = 0;
  // Every entry carries exactly this many payload bytes, so no payload length is stored.
  size_t payloadBytes = 0;
  // Reading back.
  uint64_t read = 0;
  std::string key;
  std::string payload;

  // The body runs before members are destroyed, so the setvbuf buffer is still alive while fclose
  // flushes it.
  ~Run() {
    if (file != nullptr) std::fclose(file);
  }
  bool Open(int* error) {
    file = OpenTemporaryFile(error);
    if (file == nullptr) return false;
    buffer.resize(kFileBufferBytes);
    // setvbuf must come before any I/O on the stream, which is why Open calls it right after
    // opening.
    std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());
    return true;
  }
  bool Write(const char* entryKey, size_t keySize, const char* entryPayload) {
    // The length is stored in native byte order; it is only read back by Next in the same process.
    const auto length = static_cast<uint32_t>(keySize);
    if (std::fwrite(&length, 4, 1, file) != 1) return false;
    if (keySize != 0 && std::fwrite(entryKey, keySize, 1, file) != 1) return false;
    if (payloadBytes != 0 && std::fwrite(entryPayload, payloadBytes, 1, file) != 1) return false;
    ++entries;
    return true;
  }
  bool Rewind() {
    // The flush pushes buffered writes out before the position moves; `payload` is sized here so
    // Next can read straight into it.
    if (std::fflush(file) != 0) return false;
    std::rewind(file);
    read = 0;
    payload.resize(payloadBytes);
    return true;
  }
  // Reads the next entry into `key` and `payload`; false at the end (`*failed` on a read
  // error).
  bool Next(bool* failed) {
    if (read == entries) return false;
    uint32_t length = 0;
    if (std::fread(&length, 4, 1, file) != 1) {
      *failed = true;
      return false;
    }
    key.resize(length);
    if (length != 0 && std::fread(key.data(), length, 1, file) != 1) {
      *failed = true;
      return false;
    }
    if (payloadBytes != 0 && std::fread(payload.data(), payloadBytes, 1, file) != 1) {
      *failed = true;
      return false;
    }
    ++read;
    return true;
  }
};

// A final sequence of fixed-size items, in memory while it fits the budget, else in a
// temporary file.
class OrderBuffer::Sequence {
 public:
  Sequence(size_t width, size_t memoryBytes) : width_(width), memoryBytes_(memoryBytes) {
    // A block holds 64 KiB of items: 16384 pointers of width 4. A zero width counts as 1 so the
    // division is defined.
    blockItems_ = std::max<size_t>(1, kSequenceBlockBytes / std::max<size_t>(width, 1));
  }
  ~Sequence() {
    if (fd_ >= 0) close(fd_);
  }

  // The whole sequence stays in `pending_` while it fits `memoryBytes_`; the first item past that
  // opens a file, and everything still pending, earlier items included, is written from offset 0.
  bool Append(const void* item, int* error) {
    pending_.append(static_cast<const char*>(item), width_);
    ++size_;
    if (fd_ < 0 && pending_.size() <= memoryBytes_) return true;
    if (fd_ < 0) {
      FILE* file = OpenTemporaryFile(error);
      if (file == nullptr) return false;
      // The duplicate descriptor serves pread/pwrite; fclose closes only the original, and the
      // unlinked file lives on through the copy.
      fd_ = dup(fileno(file));
      std::fclose(file);
      if (fd_ < 0) {
        *error = errno;
        return false;
      }
    }
    if (pending_.size() >= kWriteBatchBytes) return FlushPending(error);
    return true;
  }
  // Writes the tail still pending; At reads only the file once one exists, so Close must run
  // before any At.
  bool Close(int* error) {
    if (fd_ < 0) {
      pending_.shrink_to_fit();
      return true;
    }
    return FlushPending(error);
  }

  bool At(uint64_t index, void* item, int* error) {
    if (index >= size_) return false;
    if (fd_ < 0) {
      std::memcpy(item, pending_.data() + index * width_, width_);
      return true;
    }
    // With 16384 items per block, index 20000 falls in block 1, which starts at item 16384; the
    // last block may be shorter.
    const uint64_t block = index / blockItems_;
    if (block != cachedBlock_) {
      const uint64_t first = block * blockItems_;
      const size_t count = static_cast<size_t>(std::min<uint64_t>(blockItems_, size_ - first));
      cache_.resize(count * width_);
      const auto bytes = static_cast<ssize_t>(cache_.size());
      if (pread(fd_, cache_.data(), cache_.size(), static_cast<off_t>(first * width_)) != bytes) {
        *error = errno != 0 ? errno : EIO;
        // The cache is marked empty so a later call reads again instead of using partial bytes; a
        // short read with errno 0 reports EIO.
        cachedBlock_ = UINT64_MAX;
        return false;
      }
      cachedBlock_ = block;
    }
    std::memcpy(item, cache_.data() + (index % blockItems_) * width_, width_);
    return true;
  }

 private:
  bool FlushPending(int* error) {
    size_t done = 0;
    while (done < pending_.size()) {
      // Writes continue at `written_ + done`, so partial writes resume where they stopped and
      // EINTR simply retries.
      const ssize_t n = pwrite(fd_, pending_.data() + done, pending_.size() - done,
                               static_cast<off_t>(written_ + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        *error = errno;
        return false;
      }
      done += static_cast<size_t>(n);
    }
    written_ += pending_.size();
    pending_.clear();
    return true;
  }

  size_t width_;
  size_t memoryBytes_;
  size_t blockItems_;
  int fd_ = -1;
  std::string pending_;  // the whole sequence in memory, else the part not yet written
  uint64_t written_ = 0;
  uint64_t size_ = 0;
  std::string cache_;
  uint64_t cachedBlock_ = UINT64_MAX;
};

// --- OrderBuffer -----------------------------------------------------------------------------

OrderBuffer::OrderBuffer(size_t payloadBytes, size_t runEntries, size_t memoryBytes)
    : payloadBytes_(payloadBytes),
      runEntries_(runEntries),
      memoryBytes_(memoryBytes == 0 ? kDefaultMemoryBytes : memoryBytes) {}

// Defined here, where Run and Sequence are complete types, as the unique_ptr members require.
OrderBuffer::~OrderBuffer() = default;

bool OrderBuffer::Fail(int error) {
  // A zero errno becomes EIO so Error() is nonzero after any failure; returning false lets callers
  // write `return Fail(...)`.
  error_ = error != 0 ? error : EIO;
  return false;
}

bool OrderBuffer::Add(std::string_view key, uint32_t pointer, const void* payload) {
  // Nothing is accepted after Finish or after the first failure.
  if (finished_ || error_ != 0) return false;
  const uint64_t offset = arena_.size();
  arena_.append(key.data(), key.size());
  // The pointer goes big-endian after the key, so equal sort keys order by pointer: pointer 1 (00
  // 00 00 01) sorts before 256 (00 00 01 00).
  const char bytes[4] = {static_cast<char>(pointer >> 24), static_cast<char>(pointer >> 16),
                         static_cast<char>(pointer >> 8), static_cast<char>(pointer)};
  arena_.append(bytes, 4);  // ties go by record order
  const auto keySize = static_cast<uint32_t>(key.size() + 4);
  if (payloadBytes_ != 0) arena_.append(static_cast<const char*>(payload), payloadBytes_);
  // The prefix covers key and pointer together, so a 2-byte key's prefix holds all four pointer
  // bytes.
  held_.push_back({KeyPrefix(arena_.data() + offset, keySize), offset, keySize});
  // A fixed entry count when `runEntries_` is set, otherwise arena bytes plus one Held per entry
  // measured against the budget.
  const bool full = runEntries_ != 0
                        ? held_.size() >= runEntries_
                        : arena_.size() + held_.size() * sizeof(Held) >= memoryBytes_;
  // A spill happens inside the Add that reaches the limit, so held entries never exceed it between
  // calls.
  return !full || Spill();
}

void OrderBuffer::SortHeld() {
  const char* arena = arena_.data();
  // The raw arena pointer stays valid because `arena_` is not changed during the sort; full keys
  // are compared only when prefixes are equal.
  std::sort(held_.begin(), held_.end(), [arena](const Held& a, const Held& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return CompareKeys(arena + a.offset, a.keySize, arena + b.offset, b.keySize) < 0;
  });
}

bool OrderBuffer::Spill() {
  // Entries are written in sorted order and the run rewound for the merge; the arena and held list
  // are then cleared for reuse.
  if (held_.empty()) return true;
  SortHeld();
  auto run = std::make_unique<Run>();
  run->payloadBytes = payloadBytes_;
  int error = 0;
  if (!run->Open(&error)) return Fail(error);
  for (const Held& h : held_) {
    const char* key = arena_.data() + h.offset;
    if (!run->Write(key, h.keySize, key + h.keySize)) return Fail(errno);
  }
  if (!run->Rewind()) return Fail(errno);
  runs_.push_back(std::move(run));
  ++runsWritten_;
  arena_.clear();
  held_.clear();
  return true;
}

// Writes one entry to a run, or (without a run) to the final sequences.
bool OrderBuffer::Emit(const char* key, size_t keySize, const char* payload, Run* out) {
  // An entry copied to a run keeps its full key, pointer included, so later passes keep the tie
  // order.
  if (out != nullptr) return out->Write(key, keySize, payload) || Fail(errno);
  // The pointer is the key's last four bytes, big-endian.
  const auto* p = reinterpret_cast<const uint8_t*>(key + keySize - 4);
  const uint32_t pointer = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) |
                           (uint32_t{p[2]} << 8) | p[3];
  int error = 0;
  if (!pointers_->Append(&pointer, &error)) return Fail(error);
  if (payloadBytes_ != 0 && !payloads_->Append(payload, &error)) return Fail(error);
  return true;
}

bool OrderBuffer::MergeRuns(std::vector<std::unique_ptr<Run>> inputs, Run* out) {
  // priority_queue keeps its largest element on top, so this reversed comparison puts the run with
  // the smallest current key there.
  auto greater = [&](size_t a, size_t b) {
    const std::string& x = inputs[a]->key;
    const std::string& y = inputs[b]->key;
    return CompareKeys(x.data(), x.size(), y.data(), y.size()) > 0;
  };
  std::priority_queue<size_t, std::vector<size_t>, decltype(greater)> heap(greater);
  bool failed = false;
  for (size_t i = 0; i < inputs.size(); ++i) {
    // Each run is primed with its first entry; a run with none never enters the heap.
    if (inputs[i]->Next(&failed)) heap.push(i);
    if (failed) return Fail(EIO);
  }
  while (!heap.empty()) {
    const size_t i = heap.top();
    heap.pop();
    const Run& run = *inputs[i];
    if (!Emit(run.key.data(), run.key.size(), run.payload.data(), out)) return false;
    // A run's key changes only after it has been popped, so the heap never holds an index whose
    // key moved.
    if (inputs[i]->Next(&failed)) heap.push(i);
    if (failed) return Fail(EIO);
  }
  // The merged run is rewound so the next pass reads it from the start; the input runs are
  // destroyed on return, closing their files.
  if (out != nullptr && !out->Rewind()) return Fail(errno);
  return true;
}

bool OrderBuffer::Finish() {
  // A second call does no work and reports the stored error; At and PayloadAt return false until
  // the sequences exist.
  if (finished_) return error_ == 0;
  finished_ = true;
  if (error_ != 0) return false;
  // Pointers take 4 bytes a record: a tenth of the budget; payloads the rest.
  pointers_ = std::make_unique<Sequence>(4, std::max<size_t>(memoryBytes_ / 10, 64));
  payloads_ = std::make_unique<Sequence>(payloadBytes_, memoryBytes_);
  // With no runs, held entries are sorted and emitted directly, and no run file is made.
  if (runs_.empty()) {
    // Everything fitted: sort in place.
    SortHeld();
    for (const Held& h : held_) {
      const char* key = arena_.data() + h.offset;
      if (!Emit(key, h.keySize, key + h.keySize, nullptr)) return false;
    }
    size_ = held_.size();
  } else {
    // Entries still held become one last run, so every entry is in a run before merging.
    if (!Spill()) return false;
    // Merge groups of runs until one pass can merge the rest.
    while (runs_.size() > kMaxFanIn) {
      std::vector<std::unique_ptr<Run>> group;
      // The first 64 runs are merged and the result goes to the back, so later groups take the
      // remaining originals first.
      for (size_t i = 0; i < kMaxFanIn; ++i) group.push_back(std::move(runs_[i]));
      runs_.erase(runs_.begin(), runs_.begin() + kMaxFanIn);
      auto merged = std::make_unique<Run>();
      merged->payloadBytes = payloadBytes_;
      int error = 0;
      if (!merged->Open(&error)) return Fail(error);
      if (!MergeRuns(std::move(group), merged.get())) return false;
      runs_.push_back(std::move(merged));
    }
    // Counted before the final merge moves `runs_` away.
    uint64_t total = 0;
    for (const auto& run : runs_) total += run->entries;
    if (!MergeRuns(std::move(runs_), nullptr)) return false;
    // Clears the moved-from vector so it is definitely empty.
    runs_.clear();
    size_ = total;
  }
  arena_.clear();
  arena_.shrink_to_fit();
  held_.clear();
  held_.shrink_to_fit();
  int error = 0;
  // Close writes the pending tails, which At needs before it can read them.
  if (!pointers_->Close(&error) || !payloads_->Close(&error)) return Fail(error);
  return true;
}

bool OrderBuffer::At(uint64_t index, uint32_t* pointer) {
  // After any failure every read is refused; an index past the end returns false without setting
  // an error.
  if (pointers_ == nullptr || error_ != 0) return false;
  int error = 0;
  if (!pointers_->At(index, pointer, &error)) {
    if (error != 0) error_ = error;
    return false;
  }
  return true;
}

bool OrderBuffer::PayloadAt(uint64_t index, void* payload) {
  // Also false when the buffer keeps no payloads.
  if (payloads_ == nullptr || payloadBytes_ == 0 || error_ != 0) return false;
  int error = 0;
  if (!payloads_->At(index, payload, &error)) {
    if (error != 0) error_ = error;
    return false;
  }
  return true;
}

int64_t OrderBuffer::IndexOf(uint32_t pointer) {
  uint32_t p = 0;
  // A linear scan that returns the first match; on a file sequence the blocks are read in order,
  // each once. A read failure also gives -1, which Error() tells apart.
  for (uint64_t i = 0; i < size_; ++i) {
    if (!At(i, &p)) return -1;
    if (p == pointer) return static_cast<int64_t>(i);
  }
  return -1;
}

}  // namespace mivo::views
