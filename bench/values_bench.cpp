// FORMAT and DEFORMAT throughput of compiled pictures: dates, times and numbers, into a
// caller's buffer (no allocation) and as strings.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "runtime/values/calendar.h"
#include "runtime/values/format.h"

namespace {

using mivo::CompilePicture;
using mivo::Picture;

// 1,024 entries, a power of two, so callers cycle with i++ & 1023. For example, dates run from
// 40000 to 40000 + 1023 × 71 = 112633, and times from 1 to 8,624,914. Any kind other than date or
// time takes the number branch.
std::vector<std::string> Values(const char* kind) {
  std::vector<std::string> values;
  for (int i = 0; i < 1024; ++i) {
    // i % 100 is not zero-padded: i = 5 gives (39595 - 1000000) and "5", i.e. "-960405.5".
    if (std::string(kind) == "date") values.push_back(std::to_string(40000 + i * 71));
    else if (std::string(kind) == "time") values.push_back(std::to_string(1 + i * 8431));
    else values.push_back(std::to_string((i * 7919) % 2000000 - 1000000) + "." + std::to_string(i % 100));
  }
  return values;
}

// The picture is compiled once, before the loop, so only FormatTo is measured. It writes into a
// stack buffer of kMaxFormatted bytes and returns the length. DoNotOptimize on the length and the
// first byte keeps the result live.
void FormatBench(benchmark::State& state, const char* picture, const char* kind) {
  Picture p = CompilePicture(picture);
  std::vector<std::string> values = Values(kind);
  char out[mivo::kMaxFormatted];
  size_t i = 0;
  for (auto _ : state) {
    size_t n = mivo::FormatTo(p, values[i++ & 1023], out);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(out[0]);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void DeformatBench(benchmark::State& state, const char* picture, const char* kind) {
  Picture p = CompilePicture(picture);
  std::vector<std::string> texts;
  // The inputs are produced by Format with the same picture, so DeformatTo parses exactly the text
  // that picture makes. This work happens before timing.
  for (const std::string& v : Values(kind)) texts.push_back(mivo::Format(v, p));
  char out[mivo::kMaxDeformatted];
  size_t i = 0;
  for (auto _ : state) {
    size_t n = mivo::DeformatTo(texts[i++ & 1023], p, out);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(out[0]);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// The string-returning form, as most callers use it: one allocation for the result.
void FormatStringBench(benchmark::State& state, const char* picture, const char* kind) {
  Picture p = CompilePicture(picture);
  std::vector<std::string> values = Values(kind);
  size_t i = 0;
  // Each call returns a new std::string, so the timing includes building that result.
  for (auto _ : state) benchmark::DoNotOptimize(mivo::Format(values[i++ & 1023], p));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// The peer: snprintf of the same number with two places (no grouping, no picture).
void SnprintfPeer(benchmark::State& state) {
  std::vector<double> values;
  // These are the same values as the number strings, but with i % 100 added as hundredths: i = 5
  // gives -960405 + 0.05 = -960404.95.
  for (int i = 0; i < 1024; ++i) values.push_back(((i * 7919) % 2000000 - 1000000) + (i % 100) / 100.0);
  char out[64];
  size_t i = 0;
  // The format is 15 wide with two places, in a 64-byte buffer.
  for (auto _ : state) benchmark::DoNotOptimize(snprintf(out, sizeof out, "%15.2f", values[i++ & 1023]));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void CompileBench(benchmark::State& state) {
  // The picture is compiled afresh every iteration. The same text as the EUR captures lets
  // CachedBench be compared on identical input.
  for (auto _ : state) benchmark::DoNotOptimize(CompilePicture("@N-15`2~ EUR~"));
}

void CachedBench(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(mivo::CachedPicture("@N-15`2~ EUR~"));
}

}  // namespace

// Each capture registers a separate benchmark named like FormatBench/date_D2 and passes the
// picture and the kind as extra arguments.
BENCHMARK_CAPTURE(FormatBench, date_D2, "@D2", "date");
BENCHMARK_CAPTURE(FormatBench, date_D17, "@D17", "date");
BENCHMARK_CAPTURE(FormatBench, time_T4, "@T4", "time");
BENCHMARK_CAPTURE(FormatBench, number_N12_2, "@N12.2", "number");
BENCHMARK_CAPTURE(FormatBench, number_N15_EUR, "@N-15`2~ EUR~", "number");
BENCHMARK_CAPTURE(FormatStringBench, number_N12_2, "@N12.2", "number");
BENCHMARK(SnprintfPeer);
BENCHMARK_CAPTURE(DeformatBench, date_D2, "@D2", "date");
BENCHMARK_CAPTURE(DeformatBench, date_D17, "@D17", "date");
BENCHMARK_CAPTURE(DeformatBench, time_T4, "@T4", "time");
BENCHMARK_CAPTURE(DeformatBench, number_N12_2, "@N12.2", "number");
BENCHMARK_CAPTURE(DeformatBench, number_N15_EUR, "@N-15`2~ EUR~", "number");
BENCHMARK(CompileBench);
BENCHMARK(CachedBench);

BENCHMARK_MAIN();
