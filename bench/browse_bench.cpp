// Browse benchmarks over DATA files of 10,000 and 1,000,000 records under the headless
// display: each move of the list must cost the same at both sizes, since every fill starts
// from the stored position of a row of the page. Counters: "rows" (rows the page holds: the
// browse's memory is one page) and "read" (records the view read per move).
//
//   opening the browse        Init, the sort orders and the first page (SetSort)
//   row down at the last row  one record fetched, the top row dropped
//   page down                 one page fetched from the last row's position
//   to the end                the last page (and, alternately, the first)
//   thumb drag to 50%         the step class's value for 50, the page rebuilt around it
//   locator key               a letter typed into the list (step locator)
//   rebuild after an insert   a record added, the page rebuilt around it (ResetFromFile)
//   typing a name             each key of a name typed into an incremental locator; the
//                             counters (milliseconds): "slowest" the slowest key in wall-clock
//                             time, "slowest_cpu" in processor time, "key_cpu" the mean
//   page painted (Qt)         a page of rows set into the Qt list and painted offscreen
//
// Files are built once per size in a temporary folder and removed at exit.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>

#include "framework/error_manager.h"
#include "framework/window_manager.h"
#include "runtime/window/headless_backend.h"
#include "runtime/window/key_codes.h"
#include "tests/framework/browse_data.h"
#include "tests/support/temp_folder.h"

#ifdef MIVO_BENCH_QT
#include <QApplication>
#include <QTreeWidget>

#include "runtime/display/qt/dialog_units.h"
#include "runtime/display/qt/list_control.h"
#endif

namespace {

using namespace mivo;
using namespace mivo::testing;

int LargeSize() {
  const char* text = std::getenv("MIVO_BROWSE_BENCH_LARGE");
  const int n = text != nullptr ? std::atoi(text) : 0;
  return n > 0 ? n : 1000000;
}
int SizeArg(const benchmark::State& state) {
  return state.range(0) == 0 ? LargeSize() : static_cast<int>(state.range(0));
}

// The engine, its main thread and the error manager, for the whole run (never destroyed:
// the display and the engine's threads may outlive main's return).
struct Runtime {
  HeadlessBackend backend;
  WindowEngine engine{backend, WindowEngine::Options{true, true}};
  WindowEngine::MainThread main{engine};
  ErrorClass errors;
  Runtime() { errors.Init(); }
};
Runtime& TheRuntime() {
  static Runtime* runtime = new Runtime();
  return *runtime;
}

// One file per size, built once.
struct DataFile {
  TempFolder folder{"mivo-browse-bench"};
  std::string path;
  explicit DataFile(int n) {
    path = folder.File("data.wmk");
    std::string name = path;
    files::FileDescriptor data = DeclareDataShape({.path = &name, .thread = false, .secretPassword = false});
    if (!BuildDataFile(data, n)) std::abort();
  }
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

// A window with the browse list, a browse over the file, loaded on the company key.
struct OpenBrowse {
  WindowHandle window = 0;
  std::unique_ptr<DataBrowse> set;
  explicit OpenBrowse(int n) {
    Runtime& runtime = TheRuntime();
    DataFile& file = FileOf(n);
    window = runtime.engine.Open(BrowseWindowSpec());
    set = std::make_unique<DataBrowse>(runtime.errors, file.path);
    if (!set->Open()) std::abort();
    set->Browse().SetAlerts();
    set->Browse().SetSort(1, 1);
    set->Browse().UpdateWindow();
  }
  ~OpenBrowse() {
    set.reset();
    TheRuntime().engine.Close(window);
  }
  BrowseClass& Browse() { return set->Browse(); }
  int64_t Read() { return std::stoll(files::GetProperty(set->View(), views::kViewRecordsReadProperty)); }
};

void Report(benchmark::State& state, OpenBrowse& open, int64_t readBefore, int64_t moves) {
  state.counters["rows"] = static_cast<double>(open.set->ListQueue().Records());
  state.counters["read"] = moves == 0 ? 0.0 : static_cast<double>(open.Read() - readBefore) / static_cast<double>(moves);
}

void BM_BrowseOpen(benchmark::State& state) {
  const int n = SizeArg(state);
  FileOf(n);
  for (auto _ : state) {
    OpenBrowse open(n);
    benchmark::DoNotOptimize(open.set->ListQueue().Records());
    state.counters["rows"] = static_cast<double>(open.set->ListQueue().Records());
  }
}

void BM_BrowseRowDownAtLastRow(benchmark::State& state) {
  OpenBrowse open(SizeArg(state));
  BrowseClass& browse = open.Browse();
  browse.CurrentChoice = browse.LastItems;
  const int64_t before = open.Read();
  int64_t moves = 0;
  for (auto _ : state) {
    browse.TakeScroll(event::ScrollDown);
    browse.UpdateWindow();
    if (++moves % 5000 == 0) {
      state.PauseTiming();
      browse.TakeScroll(event::ScrollTop);
      browse.CurrentChoice = browse.LastItems;
      state.ResumeTiming();
    }
  }
  Report(state, open, before, moves);
}

void BM_BrowsePageDown(benchmark::State& state) {
  OpenBrowse open(SizeArg(state));
  BrowseClass& browse = open.Browse();
  const int64_t before = open.Read();
  int64_t moves = 0;
  for (auto _ : state) {
    browse.TakeScroll(event::PageDown);
    browse.UpdateWindow();
    if (++moves % 500 == 0) {
      state.PauseTiming();
      browse.TakeScroll(event::ScrollTop);
      state.ResumeTiming();
    }
  }
  Report(state, open, before, moves);
}

void BM_BrowseToTheEnd(benchmark::State& state) {
  OpenBrowse open(SizeArg(state));
  BrowseClass& browse = open.Browse();
  const int64_t before = open.Read();
  int64_t moves = 0;
  for (auto _ : state) {
    browse.TakeScroll(++moves % 2 == 1 ? event::ScrollBottom : event::ScrollTop);
    browse.UpdateWindow();
  }
  Report(state, open, before, moves);
}

void BM_BrowseThumbDragTo50(benchmark::State& state) {
  OpenBrowse open(SizeArg(state));
  BrowseClass& browse = open.Browse();
  const int64_t before = open.Read();
  int64_t moves = 0;
  for (auto _ : state) {
    FieldFromText(browse.FreeElementField(), browse.CurrentSort().Thumb->GetValue(50));
    browse.ResetFromBuffer();
    ++moves;
    state.PauseTiming();
    browse.TakeScroll(event::ScrollTop);
    state.ResumeTiming();
  }
  Report(state, open, before, moves);
}

void BM_BrowseLocatorKey(benchmark::State& state) {
  OpenBrowse open(SizeArg(state));
  BrowseClass& browse = open.Browse();
  WindowEngine& engine = TheRuntime().engine;
  const int64_t before = open.Read();
  int64_t moves = 0;
  for (auto _ : state) {
    engine.SetKeycode(key::LetterA + static_cast<int32_t>(moves++ % 26));
    browse.TakeKey();
  }
  Report(state, open, before, moves);
}

void BM_BrowseRebuildAfterInsert(benchmark::State& state) {
  OpenBrowse open(SizeArg(state));
  BrowseClass& browse = open.Browse();
  files::FileDescriptor& data = open.set->Data();
  int64_t moves = 0;
  const int64_t before = open.Read();
  for (auto _ : state) {
    state.PauseTiming();
    data.ClearRecord();
    FieldFromText(data.Field(1), "Inserted " + std::to_string(moves));
    if (open.set->Access().Insert() != 0) std::abort();
    state.ResumeTiming();
    uint8_t request = InsertRecord, response = RequestCompleted;
    browse.ResetFromAsk(request, response);
    ++moves;
  }
  Report(state, open, before, moves);
}

// This thread's processor time in milliseconds.
double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// A name typed key by key into an incremental locator: every key is answered by a new page.
void BM_BrowseTypeAName(benchmark::State& state) {
  OpenBrowse open(SizeArg(state));
  BrowseClass& browse = open.Browse();
  IncrementalLocatorClass locator;
  locator.Init(0, open.set->Data().Field(1), 1, browse);
  browse.CurrentSort().Locator = &locator;
  WindowEngine& engine = TheRuntime().engine;
  const std::string name = "MILLERS WHOLESALE";
  double slowest = 0;     // wall clock: what the person waits, other programs' work included
  double slowestCpu = 0;  // this thread's processor time: the browse's own share
  double totalCpu = 0;
  int64_t keys = 0;
  for (auto _ : state) {
    locator.Set();
    for (char c : name) {
      const auto start = std::chrono::steady_clock::now();
      const double startCpu = ThreadCpuMs();
      const int32_t code = c == ' ' ? key::Space : key::LetterA + (c - 'A') ;
      engine.SetKeycode(code | key::ShiftBit);
      browse.TakeKey();
      const double cpu = ThreadCpuMs() - startCpu;
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      slowest = std::max(slowest, ms);
      slowestCpu = std::max(slowestCpu, cpu);
      totalCpu += cpu;
      ++keys;
    }
  }
  browse.CurrentSort().Locator = &open.set->Locator();
  state.counters["slowest"] = slowest;
  state.counters["slowest_cpu"] = slowestCpu;
  state.counters["key_cpu"] = keys == 0 ? 0.0 : totalCpu / static_cast<double>(keys);
  state.counters["keys"] = static_cast<double>(name.size());
}

#ifdef MIVO_BENCH_QT
// The display's share: a page of rows set into the Qt list and painted (offscreen).
void BM_BrowsePagePaintedQt(benchmark::State& state) {
  static int argc = 1;
  static char arg0[] = "browse_bench";
  static char* argv[] = {arg0, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = new QApplication(argc, argv);  // lives as long as the process
  (void)app;
  OpenBrowse open(SizeArg(state));
  BrowseClass& browse = open.Browse();
  const WindowSpec spec = BrowseWindowSpec();
  qt::DialogUnits units(1.5, 1.625);
  qt::ListControl list(spec.controls[0].format, true, units, {}, nullptr);
  list.resize(units.ToPixelsX(spec.controls[0].rect.width), units.ToPixelsY(spec.controls[0].rect.height));
  list.show();
  int64_t moves = 0;
  for (auto _ : state) {
    browse.TakeScroll(++moves % 400 == 0 ? event::ScrollTop : event::PageDown);
    list.SetRows(browse.RowTexts(), browse.CurrentChoice);
    list.SetThumb(50);
    list.repaint();
    QApplication::processEvents();
  }
  state.counters["rows"] = static_cast<double>(list.View()->topLevelItemCount());
}
BENCHMARK(BM_BrowsePagePaintedQt)->Arg(10000)->Arg(0)->Unit(benchmark::kMicrosecond);
#endif

BENCHMARK(BM_BrowseOpen)->Arg(10000)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrowseRowDownAtLastRow)->Arg(10000)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrowsePageDown)->Arg(10000)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrowseToTheEnd)->Arg(10000)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrowseThumbDragTo50)->Arg(10000)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrowseLocatorKey)->Arg(10000)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrowseRebuildAfterInsert)->Arg(10000)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrowseTypeAName)->Arg(10000)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Files().clear();  // the temporary folders go before the process ends
  return 0;
}
