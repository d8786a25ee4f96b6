// The trace file: opened for appending, written one whole block per call, so that the lines
// of several threads and processes that trace into the same file never mix.
#pragma once

#include <string>
#include <string_view>

namespace mivo::wmk::trace {

class TraceFile {
 public:
  explicit TraceFile(std::string path) : path_(std::move(path)) {}
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;
  ~TraceFile();

  // Appends `block` at the end of the file in one write (the file is created when missing,
  // readable and writable by its owner only, since it may hold record contents). Returns
  // false when the file cannot be opened or written; the next call tries again.
  bool Append(std::string_view block);

  const std::string& Path() const { return path_; }

 private:
  bool Open();
  void Close();

  std::string path_;
  int fd_ = -1;
};

}  // namespace mivo::wmk::trace
