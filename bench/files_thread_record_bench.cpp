// The cost of reaching the running thread's record buffer of a THREAD file, next to a plain
// file's buffer and to the obvious alternative: a per-thread hash map keyed by the descriptor.
#include <benchmark/benchmark.h>

#include <memory>
#include <unordered_map>

#include "runtime/files/file_declaration.h"

namespace {

using mivo::files::FileDeclaration;
using mivo::files::FileDescriptor;

FileDescriptor& ThreadFile() {
  static FileDescriptor file =
      FileDeclaration("DATA").Prefix("DAT").Thread().String("COMPANY", 20).Build();
  return file;
}

FileDescriptor& PlainFile() {
  static FileDescriptor file = FileDeclaration("PLAIN").String("COMPANY", 20).Build();
  return file;
}

void BM_RecordOfThreadFile(benchmark::State& state) {
  FileDescriptor& file = ThreadFile();
  for (auto _ : state) {
    uint8_t* record = file.Record();
    benchmark::DoNotOptimize(record);
  }
}
BENCHMARK(BM_RecordOfThreadFile);

void BM_RecordOfPlainFile(benchmark::State& state) {
  FileDescriptor& file = PlainFile();
  for (auto _ : state) {
    uint8_t* record = file.Record();
    benchmark::DoNotOptimize(record);
  }
}
BENCHMARK(BM_RecordOfPlainFile);

// Peer: a thread_local std::unordered_map from the declared descriptor to the thread's buffer.
void BM_RecordThroughThreadLocalHashMap(benchmark::State& state) {
  thread_local std::unordered_map<const void*, std::unique_ptr<uint8_t[]>> buffers;
  const void* key = &ThreadFile();
  buffers.emplace(key, std::make_unique<uint8_t[]>(20));
  for (auto _ : state) {
    uint8_t* record = buffers.find(key)->second.get();
    benchmark::DoNotOptimize(record);
  }
}
BENCHMARK(BM_RecordThroughThreadLocalHashMap);

}  // namespace
