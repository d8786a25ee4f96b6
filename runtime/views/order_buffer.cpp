// The ordered buffer: encoded entries sorted in memory, runs in unlinked temporary files,
// a k-way merge and the final pointer sequence.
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

constexpr size_t kMaxFanIn = 64;
constexpr size_t kFileBufferBytes = 256 * 1024;
constexpr size_t kSequenceBlock = 1024;  // pointers per cached block of a file sequence
constexpr size_t kHeldOverhead = 48;     // bookkeeping bytes counted per entry held

enum : uint8_t { kExact = 0, kReal = 1, kText = 2 };

// Entry layout: pointer (4), sequence number (8), then per value: kind (1) and
// exact: mantissa (8), scale (1) / real: double (8) / text: length (4), bytes.
constexpr size_t kEntryHeader = 12;

template <typename T>
void Put(std::string* out, T value) {
  out->append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T>
T Take(const char*& p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  p += sizeof value;
  return value;
}

void EncodeEntry(const ExprValue* values, size_t count, uint32_t pointer, uint64_t sequence,
                 std::string* out) {
  Put(out, pointer);
  Put(out, sequence);
  for (size_t i = 0; i < count; ++i) {
    const ExprValue& v = values[i];
    if (v.IsText()) {
      out->push_back(static_cast<char>(kText));
      Put(out, static_cast<uint32_t>(v.size));
      out->append(v.data, v.size);
    } else if (v.exact) {
      out->push_back(static_cast<char>(kExact));
      Put(out, v.mantissa);
      Put(out, v.scale);
    } else {
      out->push_back(static_cast<char>(kReal));
      Put(out, v.real);
    }
  }
}

// Decodes the values of an entry; returns the end of the entry.
const char* DecodeValues(const char* entry, size_t count, ExprValue* values) {
  const char* p = entry + kEntryHeader;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t kind = static_cast<uint8_t>(*p++);
    ExprValue& v = values[i];
    if (kind == kText) {
      const uint32_t size = Take<uint32_t>(p);
      v = ExprValue{};
      v.kind = ExprValue::Kind::Text;
      v.data = p;
      v.size = size;
      p += size;
    } else if (kind == kExact) {
      const int64_t mantissa = Take<int64_t>(p);
      const uint8_t scale = Take<uint8_t>(p);
      v = ExprValue::Decimal(mantissa, scale);
    } else {
      v = ExprValue::Real(Take<double>(p));
    }
  }
  return p;
}

uint32_t EntryPointer(const char* entry) {
  uint32_t pointer;
  std::memcpy(&pointer, entry, 4);
  return pointer;
}

uint64_t EntrySequence(const char* entry) {
  uint64_t sequence;
  std::memcpy(&sequence, entry + 4, 8);
  return sequence;
}

// Orders two encoded entries: by their values, then by the order they were added in.
class EntryLess {
 public:
  explicit EntryLess(const std::vector<bool>* descending)
      : descending_(descending), a_(descending->size()), b_(descending->size()) {}
  bool operator()(const char* x, const char* y) {
    const size_t n = descending_->size();
    DecodeValues(x, n, a_.data());
    DecodeValues(y, n, b_.data());
    const int c = CompareOrderValues(a_.data(), b_.data(), n, *descending_);
    if (c != 0) return c < 0;
    return EntrySequence(x) < EntrySequence(y);
  }

 private:
  const std::vector<bool>* descending_;
  std::vector<ExprValue> a_, b_;
};

// A temporary file that is gone from the folder as soon as it is made.
FILE* OpenTemporaryFile(int* error) {
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = (dir != nullptr && *dir != '\0') ? dir : "/tmp";
  pattern += "/mivo-view-XXXXXX";
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    *error = errno;
    return nullptr;
  }
  unlink(pattern.c_str());
  FILE* file = fdopen(fd, "w+b");
  if (file == nullptr) {
    *error = errno;
    close(fd);
    return nullptr;
  }
  return file;
}

}  // namespace

int CompareOrderValues(const ExprValue* a, const ExprValue* b, size_t count,
                       const std::vector<bool>& descending) {
  for (size_t i = 0; i < count; ++i) {
    int c = CompareExprValues(a[i], b[i]);
    if (c != 0) {
      c = c < 0 ? -1 : 1;
      return i < descending.size() && descending[i] ? -c : c;
    }
  }
  return 0;
}

void OwnedOrderValues::Assign(const ExprValue* values, size_t count) {
  values_.assign(values, values + count);
  texts_.assign(count, std::string());
  for (size_t i = 0; i < count; ++i) {
    if (!values_[i].IsText()) continue;
    texts_[i].assign(values_[i].data, values_[i].size);
    values_[i].data = texts_[i].data();
  }
}

// --- Runs ------------------------------------------------------------------------------------

// One sorted run in a temporary file: entries, each preceded by its length.
struct OrderBuffer::Run {
  FILE* file = nullptr;
  std::vector<char> buffer;
  uint64_t entries = 0;
  // Reading back.
  uint64_t read = 0;
  std::string current;

  ~Run() {
    if (file != nullptr) std::fclose(file);
  }
  bool Open(int* error) {
    file = OpenTemporaryFile(error);
    if (file == nullptr) return false;
    buffer.resize(kFileBufferBytes);
    std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());
    return true;
  }
  bool Write(const char* entry, size_t size) {
    const auto length = static_cast<uint32_t>(size);
    if (std::fwrite(&length, 4, 1, file) != 1) return false;
    if (size != 0 && std::fwrite(entry, size, 1, file) != 1) return false;
    ++entries;
    return true;
  }
  bool Rewind() {
    if (std::fflush(file) != 0) return false;
    std::rewind(file);
    read = 0;
    return true;
  }
  // Reads the next entry into `current`; false at the end (`*failed` on a read error).
  bool Next(bool* failed) {
    if (read == entries) return false;
    uint32_t length = 0;
    if (std::fread(&length, 4, 1, file) != 1) {
      *failed = true;
      return false;
    }
    current.resize(length);
    if (length != 0 && std::fread(current.data(), length, 1, file) != 1) {
      *failed = true;
      return false;
    }
    ++read;
    return true;
  }
};

// The final order: record pointers, in memory or in a temporary file.
class OrderBuffer::Sequence {
 public:
  explicit Sequence(size_t memoryBytes) : memoryBytes_(memoryBytes) {}
  ~Sequence() {
    if (fd_ >= 0) close(fd_);
  }

  bool Append(uint32_t pointer, int* error) {
    pending_.push_back(pointer);
    ++size_;
    if (fd_ < 0 && pending_.size() * 4 <= memoryBytes_) return true;
    if (fd_ < 0) {
      FILE* file = OpenTemporaryFile(error);
      if (file == nullptr) return false;
      fd_ = dup(fileno(file));
      std::fclose(file);
      if (fd_ < 0) {
        *error = errno;
        return false;
      }
    }
    if (pending_.size() >= kSequenceBlock * 64) return FlushPending(error);
    return true;
  }
  bool Close(int* error) { return fd_ < 0 || FlushPending(error); }

  bool At(uint64_t index, uint32_t* pointer, int* error) {
    if (index >= size_) return false;
    if (fd_ < 0) {
      *pointer = pending_[index];
      return true;
    }
    const uint64_t block = index / kSequenceBlock;
    if (block != cachedBlock_) {
      cache_.resize(kSequenceBlock);
      const uint64_t first = block * kSequenceBlock;
      const size_t count = static_cast<size_t>(std::min<uint64_t>(kSequenceBlock, size_ - first));
      const auto bytes = static_cast<ssize_t>(count * 4);
      if (pread(fd_, cache_.data(), static_cast<size_t>(bytes), static_cast<off_t>(first * 4)) != bytes) {
        *error = errno != 0 ? errno : EIO;
        cachedBlock_ = UINT64_MAX;
        return false;
      }
      cachedBlock_ = block;
    }
    *pointer = cache_[index % kSequenceBlock];
    return true;
  }

 private:
  bool FlushPending(int* error) {
    const size_t bytes = pending_.size() * 4;
    size_t done = 0;
    const auto* data = reinterpret_cast<const char*>(pending_.data());
    while (done < bytes) {
      const ssize_t n = pwrite(fd_, data + done, bytes - done, static_cast<off_t>(written_ * 4 + done));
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

  size_t memoryBytes_;
  int fd_ = -1;
  std::vector<uint32_t> pending_;  // the whole sequence in memory, else not yet written
  uint64_t written_ = 0;
  uint64_t size_ = 0;
  std::vector<uint32_t> cache_;
  uint64_t cachedBlock_ = UINT64_MAX;
};

// --- OrderBuffer -----------------------------------------------------------------------------

OrderBuffer::OrderBuffer(std::vector<bool> descending, size_t runEntries, size_t memoryBytes)
    : descending_(std::move(descending)),
      runEntries_(runEntries),
      memoryBytes_(memoryBytes == 0 ? kDefaultMemoryBytes : memoryBytes) {}

OrderBuffer::~OrderBuffer() = default;

bool OrderBuffer::Fail(int error) {
  error_ = error != 0 ? error : EIO;
  return false;
}

bool OrderBuffer::Add(const ExprValue* values, uint32_t pointer) {
  if (finished_ || error_ != 0) return false;
  held_.push_back(arena_.size());
  EncodeEntry(values, descending_.size(), pointer, sequenceNumber_++, &arena_);
  const bool full = runEntries_ != 0
                        ? held_.size() >= runEntries_
                        : arena_.size() + held_.size() * kHeldOverhead >= memoryBytes_;
  return !full || Spill();
}

void OrderBuffer::SortHeld() {
  std::vector<const char*> order(held_.size());
  for (size_t i = 0; i < held_.size(); ++i) order[i] = arena_.data() + held_[i];
  std::sort(order.begin(), order.end(), EntryLess(&descending_));
  for (size_t i = 0; i < order.size(); ++i) held_[i] = static_cast<uint64_t>(order[i] - arena_.data());
}

bool OrderBuffer::Spill() {
  if (held_.empty()) return true;
  SortHeld();
  auto run = std::make_unique<Run>();
  int error = 0;
  if (!run->Open(&error)) return Fail(error);
  std::vector<ExprValue> scratch(descending_.size());
  for (uint64_t offset : held_) {
    const char* entry = arena_.data() + offset;
    const char* end = DecodeValues(entry, descending_.size(), scratch.data());
    if (!run->Write(entry, static_cast<size_t>(end - entry))) return Fail(errno);
  }
  if (!run->Rewind()) return Fail(errno);
  runs_.push_back(std::move(run));
  ++runsWritten_;
  arena_.clear();
  held_.clear();
  return true;
}

bool OrderBuffer::MergeRuns(std::vector<std::unique_ptr<Run>> inputs, bool final,
                            std::unique_ptr<Run>* out) {
  std::unique_ptr<Run> merged;
  int error = 0;
  if (!final) {
    merged = std::make_unique<Run>();
    if (!merged->Open(&error)) return Fail(error);
  }
  EntryLess less(&descending_);
  auto greater = [&](size_t a, size_t b) {
    return less(inputs[b]->current.data(), inputs[a]->current.data());
  };
  std::priority_queue<size_t, std::vector<size_t>, decltype(greater)> heap(greater);
  bool failed = false;
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (inputs[i]->Next(&failed)) heap.push(i);
    if (failed) return Fail(EIO);
  }
  while (!heap.empty()) {
    const size_t i = heap.top();
    heap.pop();
    const std::string& entry = inputs[i]->current;
    if (final) {
      if (!sequence_->Append(EntryPointer(entry.data()), &error)) return Fail(error);
    } else if (!merged->Write(entry.data(), entry.size())) {
      return Fail(errno);
    }
    if (inputs[i]->Next(&failed)) heap.push(i);
    if (failed) return Fail(EIO);
  }
  if (!final) {
    if (!merged->Rewind()) return Fail(errno);
    *out = std::move(merged);
  }
  return true;
}

bool OrderBuffer::Finish() {
  if (finished_) return error_ == 0;
  finished_ = true;
  if (error_ != 0) return false;
  sequence_ = std::make_unique<Sequence>(memoryBytes_);
  int error = 0;
  if (runs_.empty()) {
    // Everything fitted: sort in place and keep the pointers.
    SortHeld();
    for (uint64_t offset : held_) {
      if (!sequence_->Append(EntryPointer(arena_.data() + offset), &error)) return Fail(error);
    }
    size_ = held_.size();
  } else {
    if (!Spill()) return false;
    // Merge groups of runs until one pass can merge the rest.
    while (runs_.size() > kMaxFanIn) {
      std::vector<std::unique_ptr<Run>> group;
      for (size_t i = 0; i < kMaxFanIn; ++i) group.push_back(std::move(runs_[i]));
      runs_.erase(runs_.begin(), runs_.begin() + kMaxFanIn);
      std::unique_ptr<Run> merged;
      if (!MergeRuns(std::move(group), false, &merged)) return false;
      runs_.push_back(std::move(merged));
    }
    uint64_t total = 0;
    for (const auto& run : runs_) total += run->entries;
    if (!MergeRuns(std::move(runs_), true, nullptr)) return false;
    runs_.clear();
    size_ = total;
  }
  arena_.clear();
  arena_.shrink_to_fit();
  held_.clear();
  held_.shrink_to_fit();
  if (!sequence_->Close(&error)) return Fail(error);
  return true;
}

bool OrderBuffer::At(uint64_t index, uint32_t* pointer) {
  if (sequence_ == nullptr || error_ != 0) return false;
  int error = 0;
  if (!sequence_->At(index, pointer, &error)) {
    if (error != 0) error_ = error;
    return false;
  }
  return true;
}

int64_t OrderBuffer::IndexOf(uint32_t pointer) {
  uint32_t p = 0;
  for (uint64_t i = 0; i < size_; ++i) {
    if (!At(i, &p)) return -1;
    if (p == pointer) return static_cast<int64_t>(i);
  }
  return -1;
}

}  // namespace mivo::views
