// A FileSystem for tests of the storage engine: wraps another one (the disk by default),
// counts every I/O operation, makes chosen operations fail, and records every write, truncate
// and flush in order so that a test can build "power-cut images": what a file could hold on
// disk if the power failed at a given moment.
//
// Typical use:
//   FaultyFileSystem fs;                       // over the disk
//   InstallFileSystem(&fs);
//   ... run the workload once, read fs.Count(IoOp::Write) ...
//   fs.FailNth(IoOp::Write, 7, 29);            // the 7th write fails with "write fault"
//   fs.StartRecording();  ... workload ...
//   for each event count n: image = fs.Recording().PowerCutImage(path, n, choices)
//
// Every operation counts, failed ones too, across all files. Power-cut images model writes,
// truncates and flushes; removing and renaming files are counted but not modelled.
// The object must outlive every File it opened. It is thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "runtime/platform/file.h"

namespace mivo::platform {

// The kinds of operation counted. Exists is not counted: it cannot fail.
enum class IoOp : uint8_t {
  Any,  // only for selecting: every kind
  Open,
  Read,
  Write,
  Flush,
  Size,
  Truncate,
  Lock,
  Unlock,
  Remove,
  Rename,
  Share,
};

// One recorded change, in the order the program made it.
struct IoEvent {
  enum class Kind : uint8_t { Write, Truncate, Flush };
  Kind kind = Kind::Write;
  std::string path;
  uint64_t offset = 0;  // Write: where; Truncate: the new size
  std::string data;     // Write: the bytes written (as far as they were written)
};

// How one unsynced write lands in a power-cut image.
struct PendingChoice {
  size_t pending_index = 0;  // index into PendingEvents(path, n)
  // For a write: bit i set = the i-th 512-byte sector of the write (counted from the write's
  // own offset, the first sector possibly short) reaches the disk. All bits set = whole write.
  // Ignored for a truncate, which lands whole when chosen.
  uint64_t sector_mask = ~uint64_t{0};
};

// The recorded history of the files touched while recording was on.
class IoRecording {
 public:
  static constexpr size_t kSectorSize = 512;

  // Number of events recorded.
  size_t EventCount() const { return events_.size(); }
  const std::vector<IoEvent>& Events() const { return events_; }
  // The paths seen, in the order they were first opened while recording.
  std::vector<std::string> Paths() const;

  // The file as the program saw it after the first `n` events (every write landed).
  std::string StateAfter(const std::string& path, size_t n) const;
  // The file as it is sure to be on disk after the first `n` events: the initial content plus
  // every event up to the last flush of that file among them.
  std::string SyncedStateAfter(const std::string& path, size_t n) const;
  // The writes and truncates of `path` among the first `n` events after its last flush there.
  std::vector<IoEvent> PendingEvents(const std::string& path, size_t n) const;

  // The synced state after `n` events plus the chosen pending events, applied in the order
  // given (which may differ from the order they were made), each write torn as its mask says.
  std::string PowerCutImage(const std::string& path, size_t n,
                            const std::vector<PendingChoice>& choices) const;
  // A random power-cut image after `n` events: each pending event lands with probability 1/2,
  // in random order, and each landing write is torn at random sector boundaries one time in 4.
  std::string RandomPowerCutImage(const std::string& path, size_t n, std::mt19937_64& rng) const;

 private:
  friend class FaultyFileSystem;
  static void Apply(std::string& image, const IoEvent& event, uint64_t sector_mask);
  size_t LastFlush(const std::string& path, size_t n) const;  // events before it, or 0

  std::map<std::string, std::string> initial_;  // content when first opened while recording
  std::vector<std::string> order_;
  std::vector<IoEvent> events_;
};

class FaultyFileSystem final : public FileSystem {
 public:
  // Wraps `base` (the disk when nullptr), which must outlive this object.
  explicit FaultyFileSystem(FileSystem* base = nullptr);
  ~FaultyFileSystem() override;
  FaultyFileSystem(const FaultyFileSystem&) = delete;
  FaultyFileSystem& operator=(const FaultyFileSystem&) = delete;

  // --- counting
  // Operations of one kind (or of all kinds) so far.
  uint64_t Count(IoOp op = IoOp::Any) const;
  // Sets every count back to 0 (armed faults stay).
  void ResetCounts();

  // --- faults
  // The n-th operation of kind `op` from now on (n = 1: the next one), and with `and_after`
  // every later one of that kind too, fails with `error` without reaching the disk.
  // `path_part`, when not empty, limits the fault (and its counting) to files whose path
  // contains it. A failing Read delivers nothing; a failing Open opens nothing. When several
  // armed faults hit one operation, the first armed wins.
  void FailNth(IoOp op, uint64_t n, IoError error, bool and_after = false,
               const std::string& path_part = {});
  // The n-th write from now on writes only its first `bytes_written` bytes and then fails
  // with `error` (39 disk full by default), as a write cut short by a full disk does.
  void ShortWriteNth(uint64_t n, size_t bytes_written, IoError error = 39,
                     const std::string& path_part = {});
  // Disarms every fault.
  void ClearFaults();
  // Number of operations that failed by an armed fault.
  uint64_t InjectedFailures() const;

  // --- recording
  // Starts a fresh recording (dropping any earlier one). Files already open are recorded from
  // their current disk content on; files opened later from their content at that open.
  void StartRecording();
  void StopRecording();
  // A copy of the recording so far.
  IoRecording Recording() const;

  // FileSystem
  IoError Open(const std::string& path, OpenMode mode, CreateMode create,
               std::unique_ptr<File>* file) override;
  IoError Remove(const std::string& path) override;
  IoError Rename(const std::string& from, const std::string& to) override;
  bool Exists(const std::string& path) override;

 private:
  friend class FaultyFile;
  struct Fault {
    IoOp op;
    uint64_t n;
    IoError error;
    bool and_after;
    std::string path_part;
    bool short_write;
    size_t bytes_written;
    uint64_t seen = 0;  // matching operations since the fault was armed
  };
  // What to do with an operation that is about to happen.
  struct Verdict {
    IoError error = 0;
    bool short_write = false;
    size_t bytes_written = 0;
  };
  Verdict Begin(IoOp op, const std::string& path);  // counts and looks for a fault
  void NoteOpened(const std::string& path);         // under mutex_
  void Record(IoEvent event);
  void ReadInitialContent(const std::string& path);  // under mutex_

  FileSystem* base_;
  mutable std::mutex mutex_;
  std::map<IoOp, uint64_t> counts_;
  uint64_t total_ = 0;
  uint64_t injected_ = 0;
  std::vector<Fault> faults_;
  bool recording_ = false;
  IoRecording recording_data_;
  std::vector<std::string> open_paths_;  // paths of Files currently open, for StartRecording
};

}  // namespace mivo::platform
