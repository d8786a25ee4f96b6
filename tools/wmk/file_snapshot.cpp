// The in-memory copy of a record file.
#include "tools/wmk/file_snapshot.h"

#include <algorithm>
#include <cstring>

namespace wmk {

namespace {

namespace platform = mivo::platform;

// Writes and truncation return 5; a source that yields no bytes before `size` is reached gives 30.
constexpr platform::IoError kAccessDenied = 5;
constexpr platform::IoError kReadFault = 30;
// The copy reads at most 4 MiB (4 << 20 bytes) per ReadAt call.
constexpr size_t kCopyStep = size_t(4) << 20;

// Read-only: writes and truncation are refused, locks have no one to conflict with.
class SnapshotFile final : public platform::File {
 public:
  SnapshotFile(std::string path, std::vector<uint8_t> bytes)
      : path_(std::move(path)), bytes_(std::move(bytes)) {}

  platform::IoError ReadAt(uint64_t offset, void* buffer, size_t length, size_t* got) override {
    *got = 0;
    // A read at or past the end succeeds with zero bytes; one that crosses the end is cut short.
    if (offset >= bytes_.size()) return 0;
    *got = size_t(std::min<uint64_t>(length, bytes_.size() - offset));
    std::memcpy(buffer, bytes_.data() + offset, *got);
    return 0;
  }
  platform::IoError WriteAt(uint64_t, const void*, size_t) override { return kAccessDenied; }
  platform::IoError Flush() override { return 0; }
  platform::IoError Size(uint64_t* size) override {
    *size = bytes_.size();
    return 0;
  }
  platform::IoError Truncate(uint64_t) override { return kAccessDenied; }
  // Locks always succeed with nothing to do, since no other writer exists for this copy.
  platform::IoError Lock(uint64_t, uint64_t, bool) override { return 0; }
  platform::IoError Unlock(uint64_t, uint64_t) override { return 0; }
  const std::string& Path() const override { return path_; }

 private:
  std::string path_;
  std::vector<uint8_t> bytes_;
};

}  // namespace

platform::IoError TakeSnapshot(platform::File& file, uint64_t size,
                               std::unique_ptr<platform::File>* snapshot) {
  // The whole buffer is allocated up front at `size` bytes.
  std::vector<uint8_t> bytes(size);
  uint64_t done = 0;
  while (done < size) {
    const size_t step = size_t(std::min<uint64_t>(kCopyStep, size - done));
    size_t got = 0;
    // ReadAt may return fewer bytes than asked, so the loop resumes at `done`; a read of zero
    // bytes means the file ended early and stops what would otherwise be an endless loop.
    if (platform::IoError err = file.ReadAt(done, bytes.data() + done, step, &got)) return err;
    if (got == 0) return kReadFault;
    done += got;
  }
  *snapshot = std::make_unique<SnapshotFile>(file.Path(), std::move(bytes));
  return 0;
}

}  // namespace wmk
