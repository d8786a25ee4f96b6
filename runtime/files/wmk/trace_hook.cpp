// Turning the driver's trace events into trace blocks and appending them to their files.
#include "runtime/files/wmk/trace_hook.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "runtime/files/file_descriptor.h"
#include "runtime/files/wmk/trace_file.h"
#include "runtime/files/wmk/trace_log.h"
#include "runtime/files/wmk/wmk_driver.h"

namespace mivo::wmk::trace {

namespace {

// Guards both the map below and every Append on the files in it, so two threads tracing into the
// same name write their blocks one after the other.
std::mutex g_filesMutex;
// Open trace files by name. They live until the program ends.
std::map<std::string, std::unique_ptr<TraceFile>>& OpenFiles() {
  // Allocated once and never deleted, so the map and its open trace files are not destroyed at
  // exit and stay open until the process ends.
  static auto* files = new std::map<std::string, std::unique_ptr<TraceFile>>();
  return *files;
}

}  // namespace

void WriteTraceEvent(const TraceEvent& event) {
  // Nothing is traced without a file and settings, or when those settings have tracing off.
  if (event.file == nullptr || event.settings == nullptr || !event.settings->on) return;
  const files::FileDescriptor& file = *event.file;
  TracedOperation operation;
  operation.op = event.op;
  operation.key = event.key;
  operation.keyNumber = event.keyNumber;
  operation.number = event.number;
  operation.error = event.error;
  operation.driverErrorText = event.driverErrorText;
  operation.elapsed = event.elapsed;
  if (!event.keyImage.empty()) {
    operation.keyValue = event.keyImage.data();
    operation.keyLength = event.keyImage.size();
  }
  // A record image shorter than the declared record size is ignored, so the dump falls back to the
  // file's own record buffer rather than reading past the image.
  if (event.recordImage.size() >= file.recordSize && !event.recordImage.empty()) {
    operation.recordImage = reinterpret_cast<const uint8_t*>(event.recordImage.data());
  }
  const std::string block =
      ComposeTraceBlock(file, operation, event.settings->details, event.firstLine);
  if (block.empty()) return;
  const std::string name =
      event.settings->fileName.empty() ? TraceSettings::kDefaultFile : event.settings->fileName;
  std::lock_guard<std::mutex> lock(g_filesMutex);
  // The first event for a name creates an empty slot here, and the TraceFile is made in it; later
  // events with that name reuse the same open file. A failed Append is dropped, and the file
  // reopens on the next call.
  std::unique_ptr<TraceFile>& traceFile = OpenFiles()[name];
  if (!traceFile) traceFile = std::make_unique<TraceFile>(name);
  traceFile->Append(block);
}

}  // namespace mivo::wmk::trace
