// The accounts report over a WMK DATA file, records read in company order, one detail band
// each: into page files (preview mode) and onto the PDF device. Counters: pages and records
// per second, and how much resident memory grew between the first tenth of the records and
// the end (flat memory: it does not grow with the number of pages).
//
// 100,000 records by default; MIVO_REPORT_BENCH_RECORDS=<n> sets another count. The DATA
// file is built once in a temporary folder; page files are discarded after each run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "resources/resources.h"
#include "runtime/display/print/qt_print_system.h"
#include "runtime/report/page_files.h"
#include "runtime/report/report.h"
#include "bench/accounts_data.h"

namespace {

using namespace mivo;
using namespace mivo::files;

long ResidentKb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

using DataSet = bench::AccountsDataSet;

DataSet& Data() {
  static DataSet set(bench::RecordCount("MIVO_REPORT_BENCH_RECORDS", 100000));
  return set;
}

desc::StructureDesc Accounts() {
  resources::RegisterProgramResources();
  auto loaded = LoadStructure("mivo$mivo005", "P1$Report");
  if (!loaded) std::abort();
  return loaded->structure;
}

// Runs the report over every record; returns the growth of resident memory in KiB.
long RunReport(report::Report& report, DataSet& set) {
  const char* uses[] = {"DAT:COMPANY", "DAT:RATES", "DAT:USERID",
                        "DAT:PASSWORD", "DAT:REFURL", "DAT:RECEIVEDCHECK"};
  for (int f = 0; f < 6; ++f) {
    report.BindUse(uses[f], [&set, f] { return FieldToText(set.data.Field(f + 1)); });
  }
  report.Open();
  Set(set.data.Key(1));  // company order, from the first
  long early = 0;
  for (int read = 0;; ++read) {
    Next(set.data);
    if (ERRORCODE() != 0) break;
    report.Print(1);
    if (read == set.size / 10) early = ResidentKb();
  }
  report.Close();
  return ResidentKb() - early;
}

void Report(benchmark::State& state, bool pdf) {
  DataSet& set = Data();
  views::testing::ViewTempDir out;
  // The page files go into `out`; the temporary folder is put back before `out` goes.
  const char* oldTmp = std::getenv("TMPDIR");
  const std::string previousTmp = oldTmp != nullptr ? oldTmp : "";
  ::setenv("TMPDIR", out.Path().c_str(), 1);
  int32_t pages = 0;
  long growth = 0;
  for (auto _ : state) {
    report::Report report(Accounts());
    std::vector<std::string> names;
    if (pdf) {
      report.ChoosePrinter("PDF");
      report.Settings().outputFile = out.File("accounts.pdf");
    } else {
      report.SetPreview(&names);
    }
    growth = RunReport(report, set);
    if (report.Failed()) state.SkipWithError("the report failed");
    pages = report.PageNumber();
    state.PauseTiming();
    report::DiscardPageFiles(names);
    state.ResumeTiming();
  }
  state.counters["pages"] = double(pages);
  state.counters["pages_per_s"] =
      benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["records_per_s"] = benchmark::Counter(
      double(set.size) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["rss_growth_kb"] = double(growth);
  if (oldTmp != nullptr) ::setenv("TMPDIR", previousTmp.c_str(), 1); else ::unsetenv("TMPDIR");
}

void BM_ReportToPageFiles(benchmark::State& state) { Report(state, false); }
void BM_ReportToPdf(benchmark::State& state) { Report(state, true); }

BENCHMARK(BM_ReportToPageFiles)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReportToPdf)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  print::InstallQtPrintSystem();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
