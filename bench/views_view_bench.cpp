// View benchmarks over WMK files of the DATA shape (six 20..100 character texts, six DUP
// NOCASE keys): a browse page read in key order from the start and from a stored position
// (time must not grow with the file), a filtered scan whose range on the key's first
// component limits the records read (counter "read"), and an order that matches no key,
// sorted through the ordered buffer (over the file open for writing: each record read again
// by pointer as it is delivered; open for reading only: delivered from the buffer's record
// images), beside SQLite's ORDER BY on an unindexed column.
//
// The large size is 1,000,000 records; MIVO_VIEW_BENCH_LARGE=<n> sets another for quick runs.
// Files are built once per size in a temporary folder and removed at exit.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "runtime/views/view.h"
#include "tests/runtime/views/view_test_files.h"

namespace {

using namespace mivo;
using namespace mivo::files;
using mivo::views::testing::ViewTempDir;

int LargeSize() {
  const char* text = std::getenv("MIVO_VIEW_BENCH_LARGE");
  const int n = text != nullptr ? std::atoi(text) : 0;
  return n > 0 ? n : 1000000;
}

// One DATA file per size, filled once.
struct DataSet {
  ViewTempDir dir;
  std::string path;
  FileDescriptor data = views::testing::DeclareData(&path);
  int size = 0;

  explicit DataSet(int n) : size(n) {
    path = dir.File("data.wmk");
    if (!views::testing::CreateAndOpen(data)) std::abort();
    const bool ok = views::testing::BulkAdd(data, n, [&](int i) {
      data.ClearRecord();
      const auto values = mivo::testing::SampleAccount(i);
      for (int f = 0; f < 6; ++f) FieldFromText(data.Field(f + 1), values[size_t(f)]);
    }, 20000);
    if (!ok) std::abort();
  }
};

DataSet& Data(int n) {
  static std::map<int, std::unique_ptr<DataSet>> sets;
  auto& set = sets[n];
  if (!set) set = std::make_unique<DataSet>(n);
  return *set;
}

std::unique_ptr<views::View> OpenView(DataSet& set, const std::string& order,
                                      const std::string& filter) {
  views::ViewDeclaration declaration(set.data);
  for (int f = 1; f <= 6; ++f) declaration.Project(f);
  auto view = std::make_unique<views::View>(std::move(declaration));
  Open(*view);
  SetProperty(*view, views::kViewOrderProperty, order);
  SetProperty(*view, views::kViewFilterProperty, filter);
  return view;
}

int SizeArg(const benchmark::State& state) {
  return state.range(0) == 0 ? LargeSize() : static_cast<int>(state.range(0));
}

// SET in key order and one page (25 NEXT).
void BM_ViewFirstPage(benchmark::State& state) {
  DataSet& set = Data(SizeArg(state));
  auto view = OpenView(set, "UPPER(DAT:COMPANY)", "");
  for (auto _ : state) {
    views::SetView(*view);
    for (int i = 0; i < 25; ++i) Next(*view);
    if (ERRORCODE() != 0) state.SkipWithError("read failed");
  }
  state.counters["records"] = set.size;
}

// Re-position at a stored position in the middle of the file and read the next page.
void BM_ViewPageFromPosition(benchmark::State& state) {
  DataSet& set = Data(SizeArg(state));
  auto view = OpenView(set, "UPPER(DAT:COMPANY)", "");
  FieldFromText(set.data.Field(1), "COMPANY 50000000");
  views::SetView(*view, 1);
  Next(*view);
  const std::string position = Position(*view);
  for (auto _ : state) {
    Reset(*view, position);
    for (int i = 0; i < 26; ++i) Next(*view);
    if (ERRORCODE() != 0) state.SkipWithError("read failed");
  }
  state.counters["records"] = set.size;
}

// A filter with a range on the first component of KeyRates: only the records in range are read.
void BM_ViewFilteredRangeScan(benchmark::State& state) {
  DataSet& set = Data(SizeArg(state));
  auto view = OpenView(set, "UPPER(DAT:RATES)", "UPPER(DAT:RATES) = '500%'");
  long delivered = 0;
  double read = 0;
  for (auto _ : state) {
    const double before = std::stod(GetProperty(*view, views::kViewRecordsReadProperty));
    views::SetView(*view);
    delivered = 0;
    while (Next(*view), ERRORCODE() == 0) ++delivered;
    read = std::stod(GetProperty(*view, views::kViewRecordsReadProperty)) - before;
  }
  state.counters["delivered"] = static_cast<double>(delivered);
  state.counters["read"] = read;  // records read by the last pass
  state.counters["records"] = set.size;
}

// An order that matches no key: the whole file sorted through the ordered buffer, all read.
void BM_ViewOrderWithoutKey(benchmark::State& state) {
  DataSet& set = Data(SizeArg(state));
  auto view = OpenView(set, "DAT:USERID", "");
  for (auto _ : state) {
    Flush(*view);  // sort afresh each time
    views::SetView(*view);
    long n = 0;
    while (Next(*view), ERRORCODE() == 0) ++n;
    if (n != set.size) state.SkipWithError("count");
  }
  state.counters["records"] = set.size;
}

// The same over the file opened a second time, for reading only, as reports and exports do.
void BM_ViewOrderWithoutKeyReadOnly(benchmark::State& state) {
  DataSet& set = Data(SizeArg(state));
  std::string path = set.path;
  FileDescriptor reader = views::testing::DeclareData(&path);
  Open(reader, AccessMode::ReadOnly | AccessMode::DenyNone);
  if (ERRORCODE() != 0) state.SkipWithError("open");
  views::ViewDeclaration declaration(reader);
  for (int f = 1; f <= 6; ++f) declaration.Project(f);
  views::View view(std::move(declaration));
  Open(view);
  SetProperty(view, views::kViewOrderProperty, "DAT:USERID");
  for (auto _ : state) {
    Flush(view);
    views::SetView(view);
    long n = 0;
    while (Next(view), ERRORCODE() == 0) ++n;
    if (n != set.size) state.SkipWithError("count");
  }
  Close(view);
  Close(reader);
  state.counters["records"] = set.size;
}

// The same in SQLite: ORDER BY on an unindexed column of an on-disk table of the same shape.
void BM_SqliteOrderByUnindexed(benchmark::State& state) {
  const int n = SizeArg(state);
  ViewTempDir dir;
  sqlite3* db = nullptr;
  sqlite3_open(dir.File("data.db").c_str(), &db);
  sqlite3_exec(db,
               "CREATE TABLE data(company TEXT, rates TEXT, userid TEXT, password TEXT, "
               "refurl TEXT, receivedcheck TEXT); BEGIN",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO data VALUES(?,?,?,?,?,?)", -1, &insert, nullptr);
  for (int i = 0; i < n; ++i) {
    const auto values = mivo::testing::SampleAccount(i);
    for (int c = 0; c < 6; ++c) {
      sqlite3_bind_text(insert, c + 1, values[c].c_str(), -1, SQLITE_TRANSIENT);
    }
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(db, "SELECT * FROM data ORDER BY userid", -1, &query, nullptr);
  for (auto _ : state) {
    long rows = 0;
    while (sqlite3_step(query) == SQLITE_ROW) ++rows;
    sqlite3_reset(query);
    if (rows != n) state.SkipWithError("count");
  }
  sqlite3_finalize(query);
  sqlite3_close(db);
  state.counters["records"] = n;
}

// Size 0 stands for the large size.
BENCHMARK(BM_ViewFirstPage)->Arg(10000)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ViewPageFromPosition)->Arg(10000)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ViewFilteredRangeScan)->Arg(10000)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ViewOrderWithoutKey)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ViewOrderWithoutKeyReadOnly)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SqliteOrderByUnindexed)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
