// The accounts report as the program runs it: a process class reading a WMK DATA file in
// company order and a report manager handing the records to the report on timer events of the
// progress window (headless display, real clock), the pages collected for the preview.
// Counters: records and pages per second, the timer events and the longest of them (the
// progress window stays responsive while it is under a few tenths of a second).
//
// Then the preview paged through its pages with the page-down key, each page's picture drawn
// as the display draws it (page width on a 96 dpi screen): the longest and the mean wait for
// a page. 100,000 records by default (MIVO_REPORT_BENCH_RECORDS=<n> sets another count);
// paging stops after 4,000 pages.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "framework/error_manager.h"
#include "framework/file_manager.h"
#include "framework/relation_manager.h"
#include "framework/report_manager.h"
#include "framework/report_preview.h"
#include "framework/report_preview_windows.h"
#include "framework/report_process.h"
#include "resources/resources.h"
#include "runtime/display/print/qt_print_system.h"
#include "runtime/files/wmk/wmk_driver.h"
#include "runtime/report/page_files.h"
#include "runtime/report/report.h"
#include "runtime/window/engine.h"
#include "runtime/window/event_codes.h"
#include "runtime/window/headless_backend.h"
#include "runtime/window/key_codes.h"
#include "bench/accounts_data.h"
#include "tests/framework/report_support.h"

namespace {

using namespace mivo;
using Clock = std::chrono::steady_clock;

constexpr int kMostPagesPaged = 4000;
constexpr int kScreenPageWidth = 816;  // 8.5 in at 96 dpi

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

using DataSet = bench::AccountsDataSet;

DataSet& Data() {
  static DataSet set(bench::RecordCount("MIVO_REPORT_BENCH_RECORDS", 100000));
  // Closed: the report opens it through its file manager.
  static const bool closed = (files::Close(set.data), true);
  (void)closed;
  return set;
}

class PrintingProcess : public ProcessClass {
 public:
  explicit PrintingProcess(report::Report& report) : report_(report) {}
  uint8_t TakeRecord() override {
    report_.Print(1);
    return ProcessClass::TakeRecord();
  }
  report::Report& report_;
};

// Keeps the pages (no preview window) and times each timer event.
class TimedManager : public ReportManager {
 public:
  uint8_t TakeWindowEvent() override {
    const bool timer = WindowEngine::Current()->CurrentEvent() == event::Timer;
    const Clock::time_point start = Clock::now();
    const uint8_t result = ReportManager::TakeWindowEvent();
    if (timer) {
      longest = std::max(longest, Clock::now() - start);
      ++events;
    }
    return result;
  }
  void AskPreview() override {
    if (Report->IsOpen()) Report->EndPage();
    pages = *PreviewQueue;
    PreviewQueue->clear();
  }
  Clock::duration longest{};
  int events = 0;
  std::vector<std::string> pages;
};

// The report run; the pages it made are left in `pages`.
struct ReportRun {
  double seconds = 0, longestEventMs = 0;
  int events = 0;
  std::vector<std::string> pages;
};

ReportRun RunReport(DataSet& set) {
  HeadlessBackend backend;
  WindowEngine engine(backend);
  WindowEngine::MainThread main(engine);
  ErrorClass errors;
  errors.Init();
  FileManager access;
  access.Init(set.data, errors);
  access.AddKey(set.data.Key(1), "DAT:KeyCompany");
  RelationManager relate;
  relate.Init(access, 1);
  if (relate.Open() != LevelBenign) std::abort();
  resources::RegisterProgramResources();
  auto loaded = LoadStructure("mivo$mivo005", "P1$Report");
  if (!loaded) std::abort();
  report::Report report(loaded->structure);
  const char* uses[] = {"DAT:COMPANY", "DAT:RATES", "DAT:USERID",
                        "DAT:PASSWORD", "DAT:REFURL", "DAT:RECEIVEDCHECK"};
  for (int f = 0; f < 6; ++f) {
    report.BindUse(uses[f], [&set, f] { return FieldToText(set.data.Current().Field(f + 1)); });
  }
  views::View view{views::ViewDeclaration(set.data)};
  PrintingProcess process(report);
  TimedManager manager;
  PrintPreviewClass preview;
  ReportRun run;
  const Clock::time_point start = Clock::now();
  manager.WindowManager::Init();
  manager.Errors = &errors;
  engine.Open(testing::ProgressWindowSpec());
  uint8_t percent = 0;
  process.Init(view, relate, 2, &percent);
  process.AddSortOrder(&set.data.Key(1));
  manager.Init(process, report, &preview);
  relate.SetQuickScan(1, 1);
  manager.Ask();
  if (report.IsOpen()) report.Close();
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.longestEventMs = Ms(manager.longest);
  run.events = manager.events;
  run.pages = std::move(manager.pages);
  manager.Kill();
  relate.Close();
  relate.Kill();
  access.Kill();
  errors.Kill();
  return run;
}

std::vector<std::string>& Pages() {
  static std::vector<std::string> pages;
  return pages;
}

void BM_ReportToPreview(benchmark::State& state) {
  DataSet& set = Data();
  ReportRun run;
  for (auto _ : state) {
    report::DiscardPageFiles(Pages());
    run = RunReport(set);
    Pages() = run.pages;
  }
  state.counters["records"] = set.size;
  state.counters["pages"] = double(run.pages.size());
  state.counters["records_per_s"] = set.size / run.seconds;
  state.counters["pages_per_s"] = double(run.pages.size()) / run.seconds;
  state.counters["timer_events"] = run.events;
  state.counters["longest_event_ms"] = run.longestEventMs;
}

void BM_PreviewPaging(benchmark::State& state) {
  if (Pages().empty()) {
    state.SkipWithError("no pages: run BM_ReportToPreview first");
    return;
  }
  std::vector<std::string> pages = Pages();
  const int shown = std::min<int>(kMostPagesPaged, static_cast<int>(pages.size()));
  Clock::duration longest{}, total{};
  for (auto _ : state) {
    HeadlessBackend backend;
    WindowEngine engine(backend);
    WindowEngine::MainThread main(engine);
    PrintPreviewClass preview;
    preview.Init(pages);
    std::thread person([&] {
      WindowHandle window = 0;
      while (window == 0) {
        for (WindowHandle w : backend.OpenWindows()) {
          if (backend.Window(w).title == "Report Preview") window = w;
        }
        std::this_thread::yield();
      }
      const std::string count = " of " + std::to_string(pages.size());
      for (int page = 1; page <= shown; ++page) {
        const Clock::time_point start = Clock::now();
        if (page > 1) backend.PressKey(window, key::PageDown);
        const std::string want = "Page " + std::to_string(page) + count;
        while (backend.Window(window).statusTexts[2] != want) std::this_thread::yield();
        // The display draws the page the image control now names.
        const QImage picture = print::RenderPageFile(pages[size_t(page - 1)], kScreenPageWidth);
        if (picture.isNull()) std::abort();
        const Clock::duration wait = Clock::now() - start;
        longest = std::max(longest, wait);
        total += wait;
      }
      backend.ChooseMenu(window, preview_window::Controls().MenuExit);
    });
    preview.Display(zoom::PageWidth, 1, 1, 1);
    person.join();
    preview.Kill();
  }
  state.counters["pages_paged"] = shown;
  state.counters["pages_per_s"] = shown / std::chrono::duration<double>(total).count();
  state.counters["longest_page_ms"] = Ms(longest);
  state.counters["mean_page_ms"] = Ms(total) / shown;
}

BENCHMARK(BM_ReportToPreview)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PreviewPaging)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  print::InstallQtPrintSystem();
  wmk::InstallWmkDriver();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  report::DiscardPageFiles(Pages());
  return 0;
}
