// Recovery of unfinished commits: scanning the pending pages, deciding, and reading the
// transaction control file without changing it.
#include "runtime/files/wmk/recovery.h"

#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <memory>

#include "runtime/files/wmk/area_checksum.h"
#include "runtime/files/wmk/byte_order.h"
#include "runtime/files/wmk/page_format.h"
#include "runtime/files/wmk/record_kinds.h"
#include "runtime/files/wmk/record_tree.h"

namespace mivo::wmk {

namespace {

constexpr const char* kDefaultControlName = "wendmark.TCF";

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

std::string BaseName(const std::string& name) {
  size_t slash = name.find_last_of("\\/");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// A read-only view of a file's state: the header on disk or, for a whole pending commit,
// the state that commit leads to, its pages read through the pending map.
class StateView {
 public:
  StateView(platform::File* file, const Cipher* cipher) : pager_(file, cipher), tree_(&pager_) {}
  Status Load(const PendingCommit* pending) {
    Status st = pager_.Load();
    if (!st.ok()) return st;
    if (pending != nullptr && pending->complete) {
      pager_.MutableHeader() = pending->header;
      pager_.SetReadRedirect(pending->map);
    }
    return Status::Ok();
  }
  RecordTree& Tree() { return tree_; }

 private:
  Pager pager_;
  RecordTree tree_;
};

}  // namespace

namespace {

// Walks one area [from, to): pages, each parsing as the page it stands for, up to the header
// image that ends it. With `areaEnd` null that image must end exactly at `to`; otherwise the
// first one ends the area and `*areaEnd` tells where.
Status ScanArea(Pager& pager, uint64_t from, uint64_t to, PendingCommit* out, uint64_t* areaEnd) {
  *out = PendingCommit();
  uint64_t at = from;
  std::vector<uint8_t> buffer;
  while (at < to) {
    if (to - at < kUnitSize) return Status::Ok();
    uint8_t head[64];
    Status st = pager.ReadBlocks(at, head, sizeof head);
    if (!st.ok()) return st.kind == Status::Kind::Corrupt ? Status::Ok() : st;
    uint32_t target = Get32LE(head);
    uint32_t stored = Get16LE(head + 4);
    if (target == 0) {
      // The header that ends the commit.
      if (stored != kHeaderSize || to - at < kHeaderSize) return Status::Ok();
      uint8_t bytes[kHeaderSize];
      st = pager.ReadBlocks(at, bytes, kHeaderSize);
      if (!st.ok()) return st.kind == Status::Kind::Corrupt ? Status::Ok() : st;
      FileHeader h;
      if (!FileHeader::Read(bytes, &h).ok()) return Status::Ok();
      if (areaEnd == nullptr && at + kHeaderSize != to) return Status::Ok();
      if (areaEnd != nullptr) *areaEnd = at + kHeaderSize;
      out->header = h;
      out->complete = true;
      return Status::Ok();
    }
    uint64_t length = (uint64_t(stored) + kUnitSize - 1) / kUnitSize * kUnitSize;
    if (target < kHeaderSize || (target - kHeaderSize) % kUnitSize != 0 || length == 0 ||
        length > uint64_t(kMaxPageUnits) * kUnitSize || to - at < length) {
      return Status::Ok();
    }
    // The page must parse as the page it stands for.
    buffer.resize(length);
    st = pager.ReadBlocks(at, buffer.data(), length);
    if (!st.ok()) return st.kind == Status::Kind::Corrupt ? Status::Ok() : st;
    Page page;
    if (!ParsePage(buffer.data(), length, target, &page).ok()) return Status::Ok();
    out->map[target] = at;
    out->lengths[target] = uint32_t(length);
    out->installs.push_back({target, at, uint32_t(length)});
    at += length;
  }
  return Status::Ok();
}

// The CRC-32 of the plain bytes of [from, to); `*readable` false when they cannot all be read.
Status ChecksumOf(Pager& pager, uint64_t from, uint64_t to, uint32_t* crc, bool* readable) {
  *crc = 0;
  *readable = false;
  constexpr uint64_t kChunk = 64 * 1024;
  std::vector<uint8_t> chunk;
  for (uint64_t at = from; at < to;) {
    uint64_t length = std::min(kChunk, to - at);
    if (length % 64 != 0) return Status::Ok();
    chunk.resize(length);
    Status st = pager.ReadBlocks(at, chunk.data(), length);
    if (!st.ok()) return st.kind == Status::Kind::Corrupt ? Status::Ok() : st;
    *crc = Crc32(*crc, chunk.data(), length);
    at += length;
  }
  *readable = true;
  return Status::Ok();
}

}  // namespace

Status ScanPending(Pager& pager, const FileHeader& header, PendingCommit* out) {
  const uint64_t from = header.committedLength, to = header.currentLength;
  if (header.reserved0 == 0) return ScanArea(pager, from, to, out, nullptr);
  // Two areas: the older one was flushed before this header was written, so it is whole.
  uint64_t middle = 0;
  Status st = ScanArea(pager, from, to, out, &middle);
  if (!st.ok() || !out->complete || middle >= to) return st;
  uint32_t crc = 0;
  bool readable = false;
  st = ChecksumOf(pager, middle, to, &crc, &readable);
  if (!st.ok()) return st;
  // A torn newer area, or another one that lay there before: its commit did not happen.
  if (!readable || AreaTag(crc) != header.reserved0) return Status::Ok();
  PendingCommit newer;
  st = ScanArea(pager, middle, to, &newer, nullptr);
  if (!st.ok() || !newer.complete) return st;
  for (const auto& [target, at] : newer.map) {
    out->map[target] = at;
    out->lengths[target] = newer.lengths[target];
  }
  out->installs.insert(out->installs.end(), newer.installs.begin(), newer.installs.end());
  out->header = newer.header;
  return Status::Ok();
}

bool IsDefaultControlName(const std::string& name) {
  if (name.empty()) return true;
  return strcasecmp(BaseName(name).c_str(), "wendmark.tcf") == 0 &&
         (name == kDefaultControlName || strcasecmp(name.c_str(), "C:\\wendmark.TCF") == 0 ||
          BaseName(name) == name);
}

std::string ResolveControlFile(const std::string& markerName, const std::string& dataPath) {
  if (!IsDefaultControlName(markerName)) return markerName;
  std::string folder = FolderOf(dataPath);
  std::string exact = folder + "/" + kDefaultControlName;
  if (platform::CurrentFileSystem().Exists(exact)) return exact;
  // The folder may hold it under another letter case.
  if (DIR* dir = opendir(folder.c_str())) {
    std::string found;
    while (dirent* entry = readdir(dir)) {
      if (strcasecmp(entry->d_name, "wendmark.tcf") == 0) {
        found = folder + "/" + entry->d_name;
        break;
      }
    }
    closedir(dir);
    if (!found.empty()) return found;
  }
  return exact;
}

Status ControlFileLists(const std::string& controlPath, uint32_t transaction, bool* listed,
                        bool* opened) {
  *listed = false;
  *opened = false;
  std::unique_ptr<platform::File> file;
  if (platform::CurrentFileSystem().Open(controlPath, platform::OpenMode::ReadOnly,
                                         platform::CreateMode::OpenExisting, &file) != 0) {
    return Status::Ok();
  }
  *opened = true;
  // The control file may itself hold an unfinished commit: read the state it leads to.
  Pager raw(file.get(), nullptr);
  Status st = raw.Load();
  if (!st.ok()) return st;
  PendingCommit pending;
  const FileHeader& h = raw.Header();
  if (h.committedLength != h.currentLength) {
    st = ScanPending(raw, h, &pending);
    if (!st.ok()) return st;
  }
  StateView view(file.get(), nullptr);
  st = view.Load(&pending);
  if (!st.ok()) return st;
  TreeCursor cursor;
  st = view.Tree().Get(BigEndian32(transaction), &cursor);
  if (st.ok()) {
    *listed = true;
    return Status::Ok();
  }
  return st.kind == Status::Kind::NotFound ? Status::Ok() : st;
}

Status DecideInstall(platform::File& file, const Cipher* cipher, const PendingCommit& pending,
                     const std::string& dataPath, bool* install) {
  *install = false;
  if (!pending.complete) return Status::Ok();
  StateView view(&file, cipher);
  Status st = view.Load(&pending);
  if (!st.ok()) return st;
  TreeCursor marker;
  st = view.Tree().Get(TransactionMarkerKey(), &marker);
  if (st.kind == Status::Kind::NotFound) {
    *install = true;
    return Status::Ok();
  }
  if (!st.ok()) return st;
  ParsedRecord parsed;
  st = ParseRecord(marker.Key(), marker.Data(), false, &parsed);
  if (!st.ok()) return st;
  bool listed = false, opened = false;
  st = ControlFileLists(ResolveControlFile(std::string(parsed.name), dataPath),
                        parsed.transaction, &listed, &opened);
  if (!st.ok()) return st;
  // A transaction still listed did not reach its end: its pages go. Without a control file
  // nothing proves that it ended, and the state before it is kept.
  *install = opened && !listed;
  return Status::Ok();
}

}  // namespace mivo::wmk
