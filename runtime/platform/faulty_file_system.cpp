// The fault-injecting, write-recording FileSystem for tests, and the building of power-cut
// images from its recordings.
#include "runtime/platform/faulty_file_system.h"

#include <algorithm>
#include <utility>

namespace mivo::platform {

// ---------------------------------------------------------------------------------------------
// Recording and power-cut images

std::vector<std::string> IoRecording::Paths() const { return order_; }

// Replays one recorded event onto a file image. A truncate sets the size, padding with zero bytes
// when it grows. A write copies only the sectors whose mask bit is set, which models a write cut
// off part-way. Flushes and empty writes change nothing.
void IoRecording::Apply(std::string& image, const IoEvent& event, uint64_t sector_mask) {
  if (event.kind == IoEvent::Kind::Truncate) {
    image.resize(static_cast<size_t>(event.offset), '\0');
    return;
  }
  if (event.kind != IoEvent::Kind::Write || event.data.empty()) return;
  // Sectors lie on absolute 512-byte boundaries, as on a disk; the first and the last piece of
  // a write may be shorter. Sectors beyond the 64th all follow bit 63.
  const uint64_t begin = event.offset;
  // Example: 600 bytes at offset 1000 end at 1600 and touch sectors 1, 2 and 3. Bit 0 covers bytes
  // 1000-1023, bit 1 bytes 1024-1535 and bit 2 bytes 1536-1599, so mask 0b101 lands only the first
  // and last pieces.
  const uint64_t end = begin + event.data.size();
  const uint64_t first_sector = begin / kSectorSize;
  for (uint64_t sector = first_sector; sector * kSectorSize < end; ++sector) {
    const uint64_t bit = std::min<uint64_t>(sector - first_sector, 63);
    if ((sector_mask & (uint64_t{1} << bit)) == 0) continue;
    const uint64_t from = std::max(begin, sector * kSectorSize);
    const uint64_t to = std::min(end, (sector + 1) * kSectorSize);
    if (image.size() < to) image.resize(static_cast<size_t>(to), '\0');
    std::copy_n(event.data.data() + (from - begin), to - from, image.data() + from);
  }
}

// Returns how many of the first n events run up to and including this path's last Flush, or 0 when
// there is none; an n beyond the recording is clipped.
size_t IoRecording::LastFlush(const std::string& path, size_t n) const {
  n = std::min(n, events_.size());
  for (size_t i = n; i > 0; --i) {
    const IoEvent& e = events_[i - 1];
    if (e.kind == IoEvent::Kind::Flush && e.path == path) return i;
  }
  return 0;
}

std::string IoRecording::StateAfter(const std::string& path, size_t n) const {
  const auto it = initial_.find(path);
  std::string image = it != initial_.end() ? it->second : std::string();
  n = std::min(n, events_.size());
  for (size_t i = 0; i < n; ++i) {
    if (events_[i].path == path) Apply(image, events_[i], ~uint64_t{0});
  }
  return image;
}

// The prefix includes the flush itself, which Apply ignores, so this is what the path held at its
// last sync before event n.
std::string IoRecording::SyncedStateAfter(const std::string& path, size_t n) const {
  return StateAfter(path, LastFlush(path, n));
}

// These writes and truncates after the last flush are what a power cut at event n may lose, keep
// or half-write.
std::vector<IoEvent> IoRecording::PendingEvents(const std::string& path, size_t n) const {
  std::vector<IoEvent> pending;
  n = std::min(n, events_.size());
  for (size_t i = LastFlush(path, n); i < n; ++i) {
    const IoEvent& e = events_[i];
    if (e.path == path && e.kind != IoEvent::Kind::Flush) pending.push_back(e);
  }
  return pending;
}

// Chosen events are applied in the order of choices, not in recording order, so later choices win
// where they overlap. Unchosen events are lost, out-of-range indices are skipped and an index may
// repeat.
std::string IoRecording::PowerCutImage(const std::string& path, size_t n,
                                       const std::vector<PendingChoice>& choices) const {
  std::string image = SyncedStateAfter(path, n);
  const std::vector<IoEvent> pending = PendingEvents(path, n);
  for (const PendingChoice& choice : choices) {
    if (choice.pending_index < pending.size()) {
      Apply(image, pending[choice.pending_index], choice.sector_mask);
    }
  }
  return image;
}

std::string IoRecording::RandomPowerCutImage(const std::string& path, size_t n,
                                             std::mt19937_64& rng) const {
  const std::vector<IoEvent> pending = PendingEvents(path, n);
  std::vector<PendingChoice> choices;
  for (size_t i = 0; i < pending.size(); ++i) {
    // Each pending event survives with probability one half; about one survivor in four gets a
    // random sector mask, which may be zero.
    if ((rng() & 1) == 0) continue;
    PendingChoice choice;
    choice.pending_index = i;
    if (rng() % 4 == 0) choice.sector_mask = rng();
    choices.push_back(choice);
  }
  // Shuffling lets surviving writes land out of order, as a disk cache may.
  std::shuffle(choices.begin(), choices.end(), rng);
  return PowerCutImage(path, n, choices);
}

// ---------------------------------------------------------------------------------------------
// The wrapped files

class FaultyFile final : public File {
 public:
  FaultyFile(FaultyFileSystem* fs, std::unique_ptr<File> inner, std::string path)
      : fs_(fs), inner_(std::move(inner)), path_(std::move(path)) {}

  // Removes one entry for the path, matching the one added at open, so a path opened twice stays
  // listed until both handles close.
  ~FaultyFile() override {
    std::lock_guard<std::mutex> lock(fs_->mutex_);
    auto& open = fs_->open_paths_;
    const auto it = std::find(open.begin(), open.end(), path_);
    if (it != open.end()) open.erase(it);
  }

  IoError ReadAt(uint64_t offset, void* buffer, size_t length, size_t* got) override {
    *got = 0;
    const auto verdict = fs_->Begin(IoOp::Read, path_);
    if (verdict.error != 0) return verdict.error;
    return inner_->ReadAt(offset, buffer, length, got);
  }

  IoError WriteAt(uint64_t offset, const void* buffer, size_t length) override {
    const auto verdict = fs_->Begin(IoOp::Write, path_);
    const auto* bytes = static_cast<const char*>(buffer);
    // A short write passes min(length, bytes_written) bytes to the inner file and returns the
    // fault's error, which may be 0. With length 100 and bytes_written 30, only the first 30 bytes
    // are written, and they are recorded only when that write succeeds.
    if (verdict.short_write) {
      const size_t part = std::min(length, verdict.bytes_written);
      if (part > 0 && inner_->WriteAt(offset, bytes, part) == 0) {
        fs_->Record({IoEvent::Kind::Write, path_, offset, std::string(bytes, part)});
      }
      return verdict.error;
    }
    if (verdict.error != 0) return verdict.error;
    const IoError error = inner_->WriteAt(offset, bytes, length);
    // Recorded only on success, so the recording mirrors what reached the file.
    if (error == 0) fs_->Record({IoEvent::Kind::Write, path_, offset, std::string(bytes, length)});
    return error;
  }

  IoError Flush() override {
    const auto verdict = fs_->Begin(IoOp::Flush, path_);
    if (verdict.error != 0) return verdict.error;
    const IoError error = inner_->Flush();
    // This flush marks the sync point that LastFlush and PendingEvents measure from.
    if (error == 0) fs_->Record({IoEvent::Kind::Flush, path_, 0, {}});
    return error;
  }

  IoError Size(uint64_t* size) override {
    *size = 0;
    const auto verdict = fs_->Begin(IoOp::Size, path_);
    if (verdict.error != 0) return verdict.error;
    return inner_->Size(size);
  }

  IoError Truncate(uint64_t size) override {
    const auto verdict = fs_->Begin(IoOp::Truncate, path_);
    if (verdict.error != 0) return verdict.error;
    const IoError error = inner_->Truncate(size);
    if (error == 0) fs_->Record({IoEvent::Kind::Truncate, path_, size, {}});
    return error;
  }

  // Counted and failable, but not recorded, since locking changes no content.
  IoError Lock(uint64_t offset, uint64_t length, bool exclusive) override {
    const auto verdict = fs_->Begin(IoOp::Lock, path_);
    if (verdict.error != 0) return verdict.error;
    return inner_->Lock(offset, length, exclusive);
  }

  IoError Unlock(uint64_t offset, uint64_t length) override {
    const auto verdict = fs_->Begin(IoOp::Unlock, path_);
    if (verdict.error != 0) return verdict.error;
    return inner_->Unlock(offset, length);
  }

  IoError Share(ShareMode mode) override {
    const auto verdict = fs_->Begin(IoOp::Share, path_);
    if (verdict.error != 0) return verdict.error;
    return inner_->Share(mode);
  }

  const std::string& Path() const override { return path_; }

 private:
  // Not owned; it must outlive the file, whose destructor locks its mutex.
  FaultyFileSystem* fs_;
  std::unique_ptr<File> inner_;
  std::string path_;
};

// ---------------------------------------------------------------------------------------------
// The file system

FaultyFileSystem::FaultyFileSystem(FileSystem* base)
    : base_(base != nullptr ? base : &DiskFileSystem()) {}

FaultyFileSystem::~FaultyFileSystem() = default;

uint64_t FaultyFileSystem::Count(IoOp op) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (op == IoOp::Any) return total_;
  const auto it = counts_.find(op);
  return it != counts_.end() ? it->second : 0;
}

// Only the counters reset; each fault keeps its seen count, so armed faults are not re-aimed.
void FaultyFileSystem::ResetCounts() {
  std::lock_guard<std::mutex> lock(mutex_);
  counts_.clear();
  total_ = 0;
}

// n counts matching operations from when the fault is added, starting at 1, so n = 1 fails the
// next match. With and_after all later matches fail too, and n = 0 then fails every one; without
// it, n = 0 never fires.
void FaultyFileSystem::FailNth(IoOp op, uint64_t n, IoError error, bool and_after,
                               const std::string& path_part) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.push_back(Fault{op, n, error, and_after, path_part, false, 0});
}

void FaultyFileSystem::ShortWriteNth(uint64_t n, size_t bytes_written, IoError error,
                                     const std::string& path_part) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.push_back(Fault{IoOp::Write, n, error, false, path_part, true, bytes_written});
}

void FaultyFileSystem::ClearFaults() {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.clear();
}

uint64_t FaultyFileSystem::InjectedFailures() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return injected_;
}

// Operations are counted before faults are checked, so failed ones count too. Every matching fault
// advances seen even after one has fired, and the first armed one in insertion order decides. With
// two write faults both at n = 2, the second write gets the first fault's error.
FaultyFileSystem::Verdict FaultyFileSystem::Begin(IoOp op, const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++total_;
  ++counts_[op];
  Verdict verdict;
  bool hit = false;
  for (Fault& fault : faults_) {
    if (fault.op != IoOp::Any && fault.op != op) continue;
    if (!fault.path_part.empty() && path.find(fault.path_part) == std::string::npos) continue;
    ++fault.seen;
    if (hit) continue;  // every matching fault keeps counting; the first armed decides
    if (fault.seen == fault.n || (fault.and_after && fault.seen > fault.n)) {
      hit = true;
      verdict.error = fault.error;
      verdict.short_write = fault.short_write;
      verdict.bytes_written = fault.bytes_written;
    }
  }
  if (hit) ++injected_;
  return verdict;
}

// Caller holds mutex_. Keeps the first snapshot per path, read through base_ so it is neither
// counted nor failed. A missing file or a failed size gives an empty image, and a short read keeps
// what was read.
void FaultyFileSystem::ReadInitialContent(const std::string& path) {
  auto& initial = recording_data_.initial_;
  if (initial.count(path) != 0) return;
  std::string content;
  std::unique_ptr<File> file;
  if (base_->Open(path, OpenMode::ReadOnly, CreateMode::OpenExisting, &file) == 0) {
    uint64_t size = 0;
    if (file->Size(&size) == 0) {
      content.resize(static_cast<size_t>(size));
      size_t got = 0;
      file->ReadAt(0, content.data(), content.size(), &got);
      content.resize(got);
    }
  }
  initial.emplace(path, std::move(content));
  recording_data_.order_.push_back(path);
}

void FaultyFileSystem::NoteOpened(const std::string& path) { open_paths_.push_back(path); }

void FaultyFileSystem::Record(IoEvent event) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Events arriving while not recording are dropped.
  if (!recording_) return;
  recording_data_.events_.push_back(std::move(event));
}

// Discards any earlier recording and snapshots the files already open, so their later events
// replay onto a known starting image.
void FaultyFileSystem::StartRecording() {
  std::lock_guard<std::mutex> lock(mutex_);
  recording_data_ = IoRecording();
  recording_ = true;
  for (const std::string& path : open_paths_) ReadInitialContent(path);
}

void FaultyFileSystem::StopRecording() {
  std::lock_guard<std::mutex> lock(mutex_);
  recording_ = false;
}

IoRecording FaultyFileSystem::Recording() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return recording_data_;
}

IoError FaultyFileSystem::Open(const std::string& path, OpenMode mode, CreateMode create,
                               std::unique_ptr<File>* file) {
  // Emptied first so the caller sees null on every failure.
  file->reset();
  const auto verdict = Begin(IoOp::Open, path);
  if (verdict.error != 0) return verdict.error;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Snapshot before the base open, since CreateAlways would already have emptied the file.
    if (recording_) ReadInitialContent(path);
  }
  std::unique_ptr<File> inner;
  const IoError error = base_->Open(path, mode, create, &inner);
  if (error != 0) return error;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    NoteOpened(path);
    // Opening with CreateAlways cut the file to nothing, unsynced like any other change.
    if (recording_ && create == CreateMode::CreateAlways) {
      // Pushed directly, not through Record, which locks mutex_ again and would block on the lock
      // held here.
      recording_data_.events_.push_back({IoEvent::Kind::Truncate, path, 0, {}});
    }
  }
  *file = std::make_unique<FaultyFile>(this, std::move(inner), path);
  return 0;
}

IoError FaultyFileSystem::Remove(const std::string& path) {
  const auto verdict = Begin(IoOp::Remove, path);
  if (verdict.error != 0) return verdict.error;
  return base_->Remove(path);
}

IoError FaultyFileSystem::Rename(const std::string& from, const std::string& to) {
  // Faults match the source path only; removals and renames are not recorded.
  const auto verdict = Begin(IoOp::Rename, from);
  if (verdict.error != 0) return verdict.error;
  return base_->Rename(from, to);
}

bool FaultyFileSystem::Exists(const std::string& path) { return base_->Exists(path); }

}  // namespace mivo::platform
