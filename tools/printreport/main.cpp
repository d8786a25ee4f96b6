// printreport: runs a report of the program's descriptions over the rows of a CSV file (as
// "wmk export" writes them) without a display: one band per row, into page files, a PDF
// file or a printer. The CSV's first row names the variables the report's controls use
// ("DAT:COMPANY", or "COMPANY" for any prefix).
#include <QApplication>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "resources/resources.h"
#include "runtime/core/ascii_text.h"
#include "runtime/display/print/qt_print_system.h"
#include "runtime/report/page_files.h"
#include "runtime/report/report.h"
#include "tools/wmk/csv.h"
#include "tools/wmk/progress_bar.h"

namespace {

using mivo::ascii::Upper;

// Exit status for bad command lines: unknown options, missing values, or not exactly one output
// given.
constexpr int kUsageError = 2;
constexpr int kFailed = 1;

constexpr char kUsage[] =
    "Usage: printreport [OPTION]... CSV\n"
    "Runs a report over the rows of CSV (- for standard input), one band per row.\n"
    "\n"
    "  --module NAME     module of the report (default mivo$mivo005)\n"
    "  --report NAME     the report's structure name (default P1$Report)\n"
    "  --band N          the band printed for each row (default 1)\n"
    "  --pages FOLDER    write one page file per page: FOLDER/page0001.wmf ...\n"
    "  --pdf FILE        print to the PDF device, into FILE\n"
    "  --printer NAME    print on a printer, chosen by name (exact, then prefix) or number\n"
    "  --list-printers   list the printer devices and exit\n"
    "  --help            show this help and exit\n"
    "\n"
    "Page files are placeable Windows metafiles. Exit status: 0 done, 1 failed, 2 usage.\n";

// The use variable of the report that a CSV column stands for ("" when none).
std::string VariableFor(const std::vector<std::string>& uses, const std::string& column) {
  // Matching ignores case: with uses {"DAT:COMPANY"}, the column "company" becomes "COMPANY",
  // which equals the part after the colon of "DAT:COMPANY". So the use is returned with its own
  // spelling. The first matching use wins.
  const std::string want = Upper(column);
  for (const auto& use : uses) {
    const std::string u = Upper(use);
    const size_t colon = u.find(':');
    if (u == want || (colon != std::string::npos && u.substr(colon + 1) == want)) return use;
  }
  return {};
}

// Walks the control tree depth first, so uses of nested controls are collected too, after their
// parent's. A use named by several controls appears once per control.
void CollectUses(const std::vector<mivo::desc::ControlDesc>& controls,
                 std::vector<std::string>* uses) {
  for (const auto& c : controls) {
    if (!c.use.empty()) uses->push_back(c.use);
    CollectUses(c.children, uses);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string module = "mivo$mivo005", structure = "P1$Report", csvPath, pagesFolder, pdf,
              printer;
  int band = 1;
  bool listPrinters = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument as this option's value and advances i past it, so the value is never
    // parsed as an option. A trailing option without a value ends the program with status 2.
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) {
        std::cerr << "printreport: " << arg << " needs a value\n" << kUsage;
        std::exit(kUsageError);
      }
      *out = argv[++i];
    };
    if (arg == "--help") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--module") {
      value(&module);
    } else if (arg == "--report") {
      value(&structure);
    } else if (arg == "--band") {
      std::string n;
      value(&n);
      band = std::atoi(n.c_str());
    } else if (arg == "--pages") {
      value(&pagesFolder);
    } else if (arg == "--pdf") {
      value(&pdf);
    } else if (arg == "--printer") {
      value(&printer);
    } else if (arg == "--list-printers") {
      listPrinters = true;
    } else if (csvPath.empty() && (arg == "-" || arg.rfind("--", 0) != 0)) {
      csvPath = arg;
    } else {
      std::cerr << "printreport: unknown option " << arg << "\n" << kUsage;
      return kUsageError;
    }
  }
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The setenv just above does not overwrite, so the offscreen platform is used only when the
  // environment names no other. This lets the tool run without a display.
  QApplication app(argc, argv);
  mivo::print::InstallQtPrintSystem();
  if (listPrinters) {
    int n = 0;
    for (const auto& d : mivo::report::PrinterDevices()) {
      std::cout << ++n << "\t" << d.name << "\t" << d.value << "\n";
    }
    return 0;
  }
  // Each empty() counts as 1, so a sum of 2 means exactly one output was given. For example, only
  // --pdf gives 1 + 0 + 1 = 2, while --pdf with --pages gives 1.
  if (csvPath.empty() || (pagesFolder.empty() + pdf.empty() + printer.empty()) != 2) {
    std::cerr << "printreport: give a CSV file and one of --pages, --pdf or --printer\n"
              << kUsage;
    return kUsageError;
  }

  mivo::resources::RegisterProgramResources();
  auto loaded = mivo::LoadStructure(module, structure);
  if (!loaded || !loaded->structure.IsReport()) {
    std::cerr << "printreport: no report " << structure << " in module " << module << "\n";
    return kFailed;
  }
  mivo::report::Report report(loaded->structure);

  std::ifstream file;
  std::istream* in = &std::cin;
  if (csvPath != "-") {
    file.open(csvPath, std::ios::binary);
    if (!file) {
      std::cerr << "printreport: cannot read " << csvPath << "\n";
      return kFailed;
    }
    in = &file;
  }
  wmk::CsvReader csv(*in);
  std::vector<std::string> header, row;
  // The first CSV row is the header; its column names are matched against the report's uses.
  if (!csv.ReadRow(&header)) {
    std::cerr << "printreport: " << csvPath << ": no header row" << csv.Error() << "\n";
    return kFailed;
  }
  std::vector<std::string> uses;
  CollectUses(report.Structure().controls, &uses);
  for (size_t c = 0; c < header.size(); ++c) {
    const std::string variable = VariableFor(uses, header[c]);
    if (variable.empty()) continue;
    // The getter captures the row vector by reference and its column index. Each call therefore
    // reads whatever row ReadRow last filled. A row shorter than the header yields an empty string
    // for the missing columns.
    report.BindUse(variable, [&row, c] { return c < row.size() ? row[c] : std::string(); });
  }

  std::vector<std::string> pages;
  if (!pagesFolder.empty()) {
    report.SetPreview(&pages);
    report.SetPageNamer([&](int32_t page) {
      char name[32];
      // The page number is zero-padded to four digits: page 7 gives "/page0007.wmf", appended to
      // the folder.
      std::snprintf(name, sizeof name, "/page%04d.wmf", int(page));
      return pagesFolder + name;
    });
  } else if (!pdf.empty()) {
    report.ChoosePrinter("PDF");
    report.Settings().outputFile = pdf;
  } else if (!report.ChoosePrinter(printer)) {
    std::cerr << "printreport: no printer " << printer << "\n";
    return kFailed;
  }

  wmk::ProgressBar progress("Printing", 0);
  uint64_t rows = 0;
  report.Open();
  // Each CSV row prints the chosen band once. The progress bar is refreshed only every 1000 rows,
  // at 1000, 2000 and so on.
  while (csv.ReadRow(&row)) {
    report.Print(band);
    if (++rows % 1000 == 0) progress.Update(rows);
  }
  report.Close();
  progress.Finish();
  // ReadRow returns false both at the end of input and on a parse error. A non-empty Error() tells
  // the two apart, and Line() locates the error.
  if (!csv.Error().empty()) {
    std::cerr << "printreport: " << csvPath << ":" << csv.Line() << ": " << csv.Error() << "\n";
    return kFailed;
  }
  if (report.Failed()) {
    std::cerr << "printreport: the report could not be printed\n";
    return kFailed;
  }
  std::cerr << rows << " rows, " << report.PageNumber() << " pages\n";
  return 0;
}
