// Queue speed: sorting a million entries by two keys side by side with std::stable_sort
// over the same records, switching between cached orders, and reads by position.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "runtime/queue/queue.h"

namespace mivo {
namespace {

#pragma pack(push, 1)
// Packed to one-byte alignment, so a record is exactly 20 + 4 + 8 = 32 bytes with no padding, and
// sizeof row is what the queue is told a record occupies.
struct Row {
  char name[20];
  int32_t number;
  double amount;
};
#pragma pack(pop)

constexpr size_t kRows = 1000000;

// The same records for every benchmark: names with about twenty duplicates each, so that
// the second key decides often.
const std::vector<Row>& Rows() {
  // A function-local static built on the first call from a fixed seed, so every benchmark and
  // every FilledQueue sees the same million records in the same order.
  static const std::vector<Row> rows = [] {
    std::vector<Row> out(kRows);
    std::mt19937 random(42);
    for (Row& row : out) {
      std::memset(row.name, ' ', sizeof row.name);
      // One of kRows / 20 = 50,000 values, so each name turns up about twenty times among the
      // million rows.
      uint32_t name = random() % (kRows / 20);
      // Each of six letters takes three bits of name, giving 'a'..'h'. Six letters cover 18 bits
      // (0..262,143), more than 49,999, so distinct values give distinct names. The other fourteen
      // bytes stay blank from the memset.
      for (int i = 0; i < 6; ++i) row.name[i] = static_cast<char>('a' + (name >> (i * 3)) % 8);
      // Spans -50,000..49,999, so the second key orders both signs.
      row.number = static_cast<int32_t>(random() % 100000) - 50000;
      row.amount = static_cast<double>(random() % 1000000) / 100.0;
    }
    return out;
  }();
  return rows;
}

// The queue is given the address of row and field references into it, so a record is loaded by
// assigning to row before each Add. row must be declared before queue, because members are
// initialised in declaration order and queue takes row's address.
struct FilledQueue {
  Row row{};
  Queue queue{&row, sizeof row,
              {FieldRef{FieldType::String, row.name, sizeof row.name},
               FieldRef{FieldType::Long, &row.number, 4}, FieldRef{FieldType::Real, &row.amount, 8}}};

  explicit FilledQueue(size_t count) {
    const auto& rows = Rows();
    for (size_t i = 0; i < count; ++i) {
      row = rows[i];
      queue.Add();
    }
  }
};

// Building and destroying the million-entry queue is paused out, so only Sort and the first Get,
// which builds the order, are timed.
void BM_QueueSortTwoKeys(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto filled = std::make_unique<FilledQueue>(kRows);
    state.ResumeTiming();
    filled->queue.Sort({1, 2});
    filled->queue.Get(1);  // the order is built when first used
    benchmark::DoNotOptimize(filled->row);
    state.PauseTiming();
    filled.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}
// The iteration count is fixed at five because each pass sorts a million entries.
BENCHMARK(BM_QueueSortTwoKeys)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StableSortTwoKeys(benchmark::State& state) {
  const auto& rows = Rows();
  std::vector<const Row*> unsorted;
  for (const Row& row : rows) unsorted.push_back(&row);
  std::vector<const Row*> pointers;
  for (auto _ : state) {
    state.PauseTiming();
    // The pointer list is restored outside the timed part, so every sort starts from the original
    // unsorted order.
    pointers = unsorted;
    state.ResumeTiming();
    std::stable_sort(pointers.begin(), pointers.end(), [](const Row* a, const Row* b) {
      // memcmp over all 20 bytes; the blank padding is equal on both sides, so the fixed-length
      // names compare as whole texts.
      int c = std::memcmp(a->name, b->name, sizeof a->name);
      if (c != 0) return c < 0;
      return a->number < b->number;
    });
    benchmark::DoNotOptimize(pointers.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}
BENCHMARK(BM_StableSortTwoKeys)->Unit(benchmark::kMillisecond)->Iterations(5);

// Four orders cached: switching between them costs no sorting.
void BM_QueueSwitchCachedOrders(benchmark::State& state) {
  FilledQueue filled(100000);
  // lists[i++ & 3] cycles through these four, 0, 1, 2, 3, 0 and so on.
  const KeyList lists[] = {{1, 2}, {-2}, {3}, {2, -1}};
  // Each order is chosen and then read once, so all four are built before timing starts.
  for (const KeyList& keys : lists) {
    filled.queue.Sort(keys);
    filled.queue.Get(1);
  }
  size_t i = 0;
  for (auto _ : state) {
    filled.queue.Sort(lists[i++ & 3]);
    filled.queue.Get(50000);
    benchmark::DoNotOptimize(filled.row);
  }
}
BENCHMARK(BM_QueueSwitchCachedOrders);

void BM_QueueGetByPosition(benchmark::State& state) {
  FilledQueue filled(kRows);
  filled.queue.Sort({1, 2});
  filled.queue.Get(1);  // builds the order before timing starts
  std::mt19937 random(7);
  std::vector<int64_t> positions(4096);
  // Positions run from 1 to 1,000,000. Drawing them beforehand keeps the generator out of the
  // timing, and i++ & 4095 wraps over the 4,096 entries.
  for (auto& p : positions) p = 1 + static_cast<int64_t>(random() % kRows);
  size_t i = 0;
  for (auto _ : state) {
    filled.queue.Get(positions[i++ & 4095]);
    benchmark::DoNotOptimize(filled.row);
  }
}
BENCHMARK(BM_QueueGetByPosition);

void BM_QueueAddByKey(benchmark::State& state) {
  const auto& rows = Rows();
  for (auto _ : state) {
    FilledQueue filled(0);
    // The order is chosen on the empty queue, so the 100,000 Adds are timed under an active
    // two-key order. FilledQueue(0) is built inside the loop, so its construction is timed too.
    filled.queue.Sort({1, 2});
    for (size_t i = 0; i < 100000; ++i) {
      filled.row = rows[i];
      filled.queue.Add();
    }
    filled.queue.Get(1);
    benchmark::DoNotOptimize(filled.row);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 100000));
}
BENCHMARK(BM_QueueAddByKey)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mivo

BENCHMARK_MAIN();
