// Page files of a report in preview mode: creating, writing, reading and discarding them.
#include "runtime/report/page_files.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <set>

#include "runtime/platform/private_file.h"
#include "runtime/report/metafile_format.h"
#include "runtime/report/print_system.h"

namespace mivo::report {

namespace {

// The loop below retries a new name only while the error is this value; any other error ends it.
constexpr platform::IoError kFileExists = 80;
constexpr int kNameAttempts = 1000;

struct Register {
  std::mutex mutex;
  std::set<std::string> names;
};

Register& Registered() {
  // The register is never destroyed, so it still exists when the exit handler runs after static
  // destructors.
  static Register* r = new Register;  // lives until the very end, for the exit handler
  return *r;
}

void RemoveAtExit() { DiscardAllTemporaryPageFiles(); }

void Remember(const std::string& name) {
  static std::once_flag once;
  // The exit handler is registered once, on the first remembered file.
  std::call_once(once, [] { std::atexit(RemoveAtExit); });
  Register& r = Registered();
  std::lock_guard lock(r.mutex);
  r.names.insert(name);
}

bool Forget(const std::string& name) {
  Register& r = Registered();
  std::lock_guard lock(r.mutex);
  return r.names.erase(name) != 0;
}

std::string TemporaryFolder() {
  const char* dir = std::getenv("TMPDIR");
  std::string folder = dir && *dir ? dir : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

uint32_t NextNumber() {
  // The seed mixes a random device, the process id and the clock, so separate processes start at
  // different names.
  static std::atomic<uint32_t> counter{[] {
    std::random_device device;
    return uint32_t(device()) ^ uint32_t(::getpid()) ^
           uint32_t(std::chrono::steady_clock::now().time_since_epoch().count());
  }()};
  // Each call steps the counter by a fixed amount, so names differ within one process too.
  return counter.fetch_add(0x9E3779B1u);
}

}  // namespace

std::span<const uint8_t> PageFileContents::Metafile() const {
  // A file too short to hold the placeable header yields an empty metafile.
  if (bytes.size() < wmf::kPlaceableHeaderBytes) return {};
  return std::span<const uint8_t>(bytes).subspan(wmf::kPlaceableHeaderBytes);
}

platform::IoError CreateTemporaryPageFile(std::string* name,
                                          std::unique_ptr<platform::File>* file) {
  const std::string folder = TemporaryFolder();
  platform::IoError error = kFileExists;
  // Stops once a name is created or a different error occurs. If all 1000 names exist, kFileExists
  // is returned.
  for (int attempt = 0; attempt < kNameAttempts && error == kFileExists; ++attempt) {
    char unique[16];
    std::snprintf(unique, sizeof unique, "%08X", NextNumber());
    const std::string candidate = folder + "/QVN" + unique + ".TMP";
    error = platform::CreatePrivateFile(candidate);
    if (error != 0) continue;
    // The file is remembered before it is opened, so the failure path's DiscardPageFile removes it
    // and the exit handler covers it too.
    Remember(candidate);
    error = platform::CurrentFileSystem().Open(candidate, platform::OpenMode::ReadWrite,
                                               platform::CreateMode::OpenExisting, file);
    if (error != 0) {
      DiscardPageFile(candidate);
      return error;
    }
    *name = candidate;
  }
  return error;
}

platform::IoError CreateNamedPageFile(const std::string& name,
                                      std::unique_ptr<platform::File>* file) {
  return platform::CurrentFileSystem().Open(name, platform::OpenMode::ReadWrite,
                                            platform::CreateMode::CreateAlways, file);
}

platform::IoError WritePageFile(platform::File& file, const PlaceableHeader& header,
                                const std::vector<uint8_t>& metafile) {
  // Sharing: nobody else opens the page while it is being written.
  if (platform::IoError error = file.Share(platform::ShareMode::DenyAll); error != 0) {
    return error;
  }
  const auto head = EncodePlaceableHeader(header);
  // The placeable header goes at byte 0 and the metafile right after it.
  if (platform::IoError error = file.WriteAt(0, head.data(), head.size()); error != 0) {
    return error;
  }
  return file.WriteAt(head.size(), metafile.data(), metafile.size());
}

platform::IoError ReadPageFile(const std::string& name, PageFileContents* contents) {
  std::unique_ptr<platform::File> file;
  if (platform::IoError error = platform::CurrentFileSystem().Open(
          name, platform::OpenMode::ReadOnly, platform::CreateMode::OpenExisting, &file);
      error != 0) {
    return error;
  }
  uint64_t size = 0;
  if (platform::IoError error = file->Size(&size); error != 0) return error;
  // The size is bounded before allocating, so the buffer never exceeds kMaxPageFileBytes.
  if (size < wmf::kPlaceableHeaderBytes || size > kMaxPageFileBytes) return kNotAPageFile;
  contents->bytes.resize(size_t(size));
  size_t got = 0;
  if (platform::IoError error = file->ReadAt(0, contents->bytes.data(), size_t(size), &got);
      error != 0) {
    return error;
  }
  // A short read counts as not a page file rather than as success.
  if (got != size) return kNotAPageFile;
  if (!DecodePlaceableHeader(contents->bytes, &contents->header)) return kNotAPageFile;
  return 0;
}

bool PrintPageFiles(PrintDevice& device, const std::vector<std::string>& names) {
  if (!device.StartJob()) return false;
  for (const auto& name : names) {
    PageFileContents contents;
    // The first unreadable or unprintable page aborts the whole job, and no further files are
    // read.
    if (ReadPageFile(name, &contents) != 0 ||
        !device.PrintPageFile(contents.header, contents.Metafile())) {
      device.AbortJob();
      return false;
    }
  }
  return device.EndJob();
}

bool DiscardPageFile(const std::string& name) {
  // The name is forgotten even when the removal fails, so the exit handler will not try it again.
  Forget(name);
  const platform::IoError error = platform::CurrentFileSystem().Remove(name);
  return error == 0 || error == 2;
}

void DiscardPageFiles(const std::vector<std::string>& names) {
  for (const auto& name : names) DiscardPageFile(name);
}

void DiscardAllTemporaryPageFiles() {
  std::set<std::string> names;
  {
    Register& r = Registered();
    std::lock_guard lock(r.mutex);
    // The names are swapped out under the lock and deleted after it is released. A second call
    // then finds an empty set.
    names.swap(r.names);
  }
  // At the very end the disk is used directly: a test's file system may be gone by then.
  for (const auto& name : names) ::unlink(name.c_str());
}

std::vector<std::string> TemporaryPageFiles() {
  Register& r = Registered();
  std::lock_guard lock(r.mutex);
  return {r.names.begin(), r.names.end()};
}

}  // namespace mivo::report
