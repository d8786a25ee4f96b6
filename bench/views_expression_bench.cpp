// Filter evaluation speed: our compiled expressions over 10,000 records in memory against
// SQLite's WHERE clause over the same rows in an in-memory table (both count the matches),
// and the cost of compiling a typical filter.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/views/expression.h"

namespace {

// The row count also sets the items processed per iteration in both filter benchmarks.
constexpr int kRows = 10000;

// The text fields are fixed-length and blank-padded, with no terminator, as a record buffer holds
// them.
struct Row {
  char company[40];
  char note[60];
  int32_t id;
  double rate;  // SQLite keeps it as a REAL; ours reads a LONG of cents below
  int32_t cents;
};

const std::vector<Row>& Rows() {
  static std::vector<Row> rows = [] {
    std::vector<Row> out(kRows);
    for (int i = 0; i < kRows; ++i) {
      Row& row = out[i];
      std::memset(row.company, ' ', sizeof row.company);
      std::memset(row.note, ' ', sizeof row.note);
      char text[64];
      // For example, i = 27 gives 'a' + 1 and 'A' + 1, i.e. "bB company 27". The longest text is
      // 15 bytes, so it always fits in the 40.
      int n = std::snprintf(text, sizeof text, "%c%c company %d", 'a' + i % 26, 'A' + (i / 26) % 26, i);
      std::memcpy(row.company, text, static_cast<size_t>(n));
      // Only rows with i % 3 == 0 carry "paid by Check", which UPPER turns into text containing
      // CHECK.
      n = std::snprintf(text, sizeof text, "%s %d", i % 3 == 0 ? "paid by Check" : "transfer", i);
      std::memcpy(row.note, text, static_cast<size_t>(n));
      row.id = i;
      // The range is 0..4999. For example, i = 100 gives 3700 cents and a rate of 37.0.
      row.cents = (i * 37) % 5000;
      row.rate = row.cents / 100.0;
    }
    return out;
  }();
  return rows;
}

// The kind of filter the query form builds: a case-insensitive range, a "contains" term and a
// numeric comparison.
const char* kFilter =
    "UPPER(DAT:COMPANY) >= 'M' AND UPPER(DAT:COMPANY) <= 'M\xFF' AND "
    "INSTRING('CHECK',UPPER(DAT:NOTE),1,1) <> 0 AND (DAT:CENTS > 1000)";
// The SQL form of kFilter: instr takes its arguments in the opposite order to INSTRING, and the
// upper bound is built with || char(255).
const char* kSqlFilter =
    "SELECT count(*) FROM data WHERE upper(company) >= 'M' AND upper(company) <= 'M' || char(255) "
    "AND instr(upper(note), 'CHECK') <> 0 AND (cents > 1000)";

void BM_ExpressionFilter(benchmark::State& state) {
  const auto& rows = Rows();
  // current is the buffer the bindings point at, so copying a row into it is the only way the
  // compiled filter sees new values.
  Row current = rows[0];
  mivo::ExpressionBindings bindings;
  bindings.Bind("DAT:COMPANY", {mivo::FieldType::String, current.company, sizeof current.company});
  bindings.Bind("DAT:NOTE", {mivo::FieldType::String, current.note, sizeof current.note});
  bindings.Bind("DAT:CENTS", {mivo::FieldType::Long, &current.cents, 4});
  mivo::Expression filter;
  // A compile failure skips the benchmark and reports the compiler's message.
  if (!filter.Compile(kFilter, bindings)) {
    state.SkipWithError(filter.ErrorMessage().c_str());
    return;
  }
  int64_t matches = 0;
  for (auto _ : state) {
    matches = 0;
    for (const Row& row : rows) {
      current = row;  // as a driver fills the record buffer
      // The bool adds as 0 or 1.
      matches += filter.IsTrue();
    }
    benchmark::DoNotOptimize(matches);
  }
  // The count from the last pass, reported so it can be set beside BM_SqliteFilter's count.
  state.counters["matches"] = static_cast<double>(matches);
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ExpressionFilter)->Unit(benchmark::kMicrosecond);

void BM_SqliteFilter(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_exec(db, "CREATE TABLE data(company TEXT, note TEXT, id INTEGER, cents INTEGER)", nullptr,
               nullptr, nullptr);
  // All 10,000 inserts run in one transaction.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO data VALUES(?,?,?,?)", -1, &insert, nullptr);
  for (const Row& row : Rows()) {
    // blank-padded like the fixed-length fields
    sqlite3_bind_text(insert, 1, row.company, sizeof row.company, SQLITE_TRANSIENT);
    // Lengths are the full field sizes, and SQLITE_TRANSIENT makes SQLite take its own copy of the
    // bytes before the row changes.
    sqlite3_bind_text(insert, 2, row.note, sizeof row.note, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 3, row.id);
    sqlite3_bind_int(insert, 4, row.cents);
    sqlite3_step(insert);
    // The reset lets the one prepared insert be reused for the next row.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_stmt* query = nullptr;
  if (sqlite3_prepare_v2(db, kSqlFilter, -1, &query, nullptr) != SQLITE_OK) {
    state.SkipWithError(sqlite3_errmsg(db));
    sqlite3_close(db);
    return;
  }
  int64_t matches = 0;
  for (auto _ : state) {
    // One step runs the whole scan and yields the single count row. The reset then lets the next
    // iteration run it again.
    sqlite3_step(query);
    matches = sqlite3_column_int64(query, 0);
    sqlite3_reset(query);
    benchmark::DoNotOptimize(matches);
  }
  state.counters["matches"] = static_cast<double>(matches);
  state.SetItemsProcessed(state.iterations() * kRows);
  sqlite3_finalize(query);
  sqlite3_close(db);
}
BENCHMARK(BM_SqliteFilter)->Unit(benchmark::kMicrosecond);

void BM_ExpressionCompile(benchmark::State& state) {
  Row row = Rows()[0];
  mivo::ExpressionBindings bindings;
  bindings.Bind("DAT:COMPANY", {mivo::FieldType::String, row.company, sizeof row.company});
  bindings.Bind("DAT:NOTE", {mivo::FieldType::String, row.note, sizeof row.note});
  bindings.Bind("DAT:CENTS", {mivo::FieldType::Long, &row.cents, 4});
  for (auto _ : state) {
    // A fresh Expression is made for every iteration, so each pass compiles into an empty object,
    // while the bindings stay shared.
    mivo::Expression filter;
    benchmark::DoNotOptimize(filter.Compile(kFilter, bindings));
  }
}
BENCHMARK(BM_ExpressionCompile);

void BM_SqlitePrepare(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  // The table must exist for the filter to prepare. It stays empty, because only preparation is
  // timed.
  sqlite3_exec(db, "CREATE TABLE data(company TEXT, note TEXT, id INTEGER, cents INTEGER)", nullptr,
               nullptr, nullptr);
  for (auto _ : state) {
    sqlite3_stmt* query = nullptr;
    // Prepare and finalize together make up one iteration, the counterpart of
    // BM_ExpressionCompile.
    sqlite3_prepare_v2(db, kSqlFilter, -1, &query, nullptr);
    sqlite3_finalize(query);
  }
  sqlite3_close(db);
}
BENCHMARK(BM_SqlitePrepare);

}  // namespace

BENCHMARK_MAIN();
