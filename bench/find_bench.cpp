// The quick filter's cost: the first page of a list narrowed to the accounts whose company,
// user id or URL contains a text, over DATA files of 10,000 and 1,000,000 records, for a
// selective text (one account) and a common one (about one account in nine). SQLite answers
// the same question over the same rows: LIKE '%text%' on the three columns, the first page in
// company order. Counters: "rows" on the page and "read" (records the view read).
//
// The quick filter as the program runs it: the search index names the candidates, the view
// reads those only (BM_QuickFindFirstPage, the index already built), and without the index
// (BM_ScanFilterFirstPage: the view reads the file). BM_QuickFindIndexBuild is the one pass
// that builds the index (on the first text, and after any change of the file); its counter
// "index_MB" is the memory the index holds.
//
// Files and the SQLite tables are built once per size (in a temporary folder and in memory)
// and removed at exit.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/error_manager.h"
#include "framework/query_by_example.h"
#include "runtime/views/contains_index.h"
#include "runtime/window/headless_backend.h"
#include "tests/framework/browse_data.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace mivo;
using namespace mivo::testing;

constexpr const char* kFilterId = "8 - Find";

int LargeSize() {
  const char* text = std::getenv("MIVO_FIND_BENCH_LARGE");
  const int n = text != nullptr ? std::atoi(text) : 0;
  return n > 0 ? n : 1000000;
}
int SizeOf(const benchmark::State& state) {
  return state.range(0) == 0 ? LargeSize() : static_cast<int>(state.range(0));
}
// Selective: the company number of the record in the middle (seven digits, unique).
// Common: "user1" (user ids "user<i>").
std::string TextFor(const benchmark::State& state) {
  if (state.range(1) == 0) return "user1";
  std::string number = std::to_string(SizeOf(state) / 2);
  return std::string(7 - number.size(), '0') + number;
}

struct Runtime {
  HeadlessBackend backend;
  WindowEngine engine{backend, WindowEngine::Options{true, true}};
  WindowEngine::MainThread main{engine};
  ErrorClass errors;
  Runtime() { errors.Init(); }
};
Runtime& TheRuntime() {
  static Runtime* runtime = new Runtime();  // lives as long as the process
  return *runtime;
}

struct DataFile {
  TempFolder folder{"mivo-find-bench"};
  std::string path;
  sqlite3* db = nullptr;
  explicit DataFile(int n) {
    path = folder.File("data.wmk");
    std::string name = path;
    files::FileDescriptor data =
        DeclareDataShape({.path = &name, .thread = false, .secretPassword = false});
    if (!BuildDataFile(data, n)) std::abort();
    // The same rows in SQLite, indexed as the WMK keys are.
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) std::abort();
    sqlite3_exec(db,
                 "CREATE TABLE data(company TEXT, rates TEXT, userid TEXT, password TEXT, "
                 "refurl TEXT, receivedcheck TEXT)",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO data VALUES(?,?,?,?,?,?)", -1, &insert, nullptr);
    for (int i = 0; i < n; ++i) {
      const std::string values[] = {CompanyName(i), std::to_string(i % 1000) + "%",
                                    "user" + std::to_string(i), "pw" + std::to_string(i % 977),
                                    "https://example.invalid/ref/" + std::to_string(i),
                                    i % 3 == 0 ? "yes" : "no"};
      for (int c = 0; c < 6; ++c) {
        sqlite3_bind_text(insert, c + 1, values[c].c_str(), -1, SQLITE_TRANSIENT);
      }
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "CREATE INDEX company ON data(company COLLATE NOCASE)", nullptr, nullptr, nullptr);
  }
  ~DataFile() { sqlite3_close(db); }
};
std::map<int, std::unique_ptr<DataFile>>& Files() {
  static std::map<int, std::unique_ptr<DataFile>> files;
  return files;
}
DataFile& FileOf(int n) {
  auto& file = Files()[n];
  if (!file) file = std::make_unique<DataFile>(n);
  return *file;
}

const std::vector<std::string> kSearched = {"DAT:COMPANY", "DAT:USERID", "DAT:REFURL"};

// The text typed, the list narrowed to its first page (with the thumb's limits), then the
// filter taken away again outside the timing. `indexed`: through the search index.
void FirstPage(benchmark::State& state, bool indexed) {
  const int n = SizeOf(state);
  DataFile& file = FileOf(n);
  Runtime& runtime = TheRuntime();
  const WindowHandle window = runtime.engine.Open(BrowseWindowSpec());
  auto set = std::make_unique<DataBrowse>(runtime.errors, file.path);
  if (!set->Open()) std::abort();
  BrowseClass& browse = set->Browse();
  browse.SetAlerts();
  browse.SetSort(1, 1);
  const std::string text = TextFor(state);
  const std::string filter = QueryClass::AnyFieldContains(text, kSearched);
  views::ContainsIndex index(set->View().Primary(), kSearched);
  if (indexed && !index.Refresh()) std::abort();  // built before the timing
  auto read = [&] {
    return std::stoll(files::GetProperty(set->View(), views::kViewRecordsReadProperty));
  };
  int64_t records = 0, moves = 0;
  for (auto _ : state) {
    if (indexed) {
      index.SetText(text);
      set->View().SetCandidateSource(&index);
    }
    browse.SetFilterForAllOrders(filter, kFilterId);
    browse.SetSort(1, 1);
    browse.UpdateWindow();
    records += read();  // each text builds the view's cursor afresh
    ++moves;
    state.PauseTiming();
    state.counters["rows"] = static_cast<double>(set->ListQueue().Records());
    index.SetText("");
    set->View().SetCandidateSource(nullptr);
    browse.SetFilterForAllOrders("", kFilterId);
    browse.SetSort(1, 1);
    state.ResumeTiming();
  }
  state.counters["read"] = static_cast<double>(records) / static_cast<double>(moves);
  state.counters["index_builds"] = static_cast<double>(index.Builds());
  set.reset();
  runtime.engine.Close(window);
}

void BM_QuickFindFirstPage(benchmark::State& state) { FirstPage(state, true); }
void BM_ScanFilterFirstPage(benchmark::State& state) { FirstPage(state, false); }

// The pass that builds the index: the file read once in record order.
void BM_QuickFindIndexBuild(benchmark::State& state) {
  DataFile& file = FileOf(SizeOf(state));
  Runtime& runtime = TheRuntime();
  DataBrowse set(runtime.errors, file.path);
  if (set.Relate().Open() != 0) std::abort();
  double megabytes = 0;
  for (auto _ : state) {
    views::ContainsIndex index(set.Data(), kSearched);
    if (!index.Refresh()) std::abort();
    megabytes = static_cast<double>(index.MemoryBytes()) / (1 << 20);
  }
  state.counters["index_MB"] = megabytes;
}

// SQLite: the first page (ten rows) of the same question.
void BM_SqliteLikeFirstPage(benchmark::State& state) {
  DataFile& file = FileOf(SizeOf(state));
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(file.db,
                     "SELECT * FROM data WHERE company LIKE ?1 OR userid LIKE ?1 OR refurl LIKE ?1 "
                     "ORDER BY company COLLATE NOCASE LIMIT 10",
                     -1, &query, nullptr);
  const std::string pattern = "%" + TextFor(state) + "%";
  int rows = 0;
  for (auto _ : state) {
    sqlite3_bind_text(query, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
    rows = 0;
    while (sqlite3_step(query) == SQLITE_ROW) ++rows;
    sqlite3_reset(query);
  }
  sqlite3_finalize(query);
  state.counters["rows"] = rows;
}

// Arguments: size (0 = the large size), selective (1) or common (0) text.
BENCHMARK(BM_QuickFindFirstPage)
    ->Args({10000, 1})->Args({10000, 0})->Args({0, 1})->Args({0, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanFilterFirstPage)
    ->Args({10000, 1})->Args({10000, 0})->Args({0, 1})->Args({0, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuickFindIndexBuild)->Args({10000, 0})->Args({0, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteLikeFirstPage)
    ->Args({10000, 1})->Args({10000, 0})->Args({0, 1})->Args({0, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Files().clear();
  return 0;
}
