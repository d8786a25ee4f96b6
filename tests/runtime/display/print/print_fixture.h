// Helpers for the print tests: the offscreen application, the accounts report run over a
// number of made-up accounts, external tools, and ink found in an image.
#pragma once

#include <QApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "resources/resources.h"
#include "runtime/display/print/qt_print_system.h"
#include "runtime/report/report.h"
#include "tests/runtime/report/report_fixture.h"

namespace mivo::testing {

inline QApplication& PrintApp() {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "print_qt_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  print::InstallQtPrintSystem();
  return *app;
}

// Runs the accounts report over `count` accounts named "Company 1000" ... into `report`,
// which the caller has set up (preview or device).
inline void RunAccounts(report::Report& report, int count) {
  std::string company, refUrl;
  report.BindUse("DAT:COMPANY", [&] { return company; });
  report.BindUse("DAT:RATES", [] { return std::string("5%"); });
  report.BindUse("DAT:USERID", [] { return std::string("user"); });
  report.BindUse("DAT:PASSWORD", [] { return std::string("secret"); });
  report.BindUse("DAT:REFURL", [&] { return refUrl; });
  report.BindUse("DAT:RECEIVEDCHECK", [] { return std::string("yes"); });
  report.Open();
  for (int i = 0; i < count; ++i) {
    company = "Company " + std::to_string(1000 + i);
    refUrl = "https://example.invalid/" + std::to_string(i);
    report.Print(1);
  }
  report.Close();
}

inline desc::StructureDesc AccountsReportDescription() {
  resources::RegisterProgramResources();
  auto loaded = LoadStructure("mivo$mivo005", "P1$Report");
  return loaded ? loaded->structure : desc::StructureDesc{};
}

// The output of a command (stdout), and whether it exited 0.
inline bool RunCommand(const std::string& command, std::string* output) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return false;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output->append(buffer, got);
  return ::pclose(pipe) == 0;
}

inline bool HaveProgram(const std::string& name) {
  std::string ignored;
  return RunCommand("command -v " + name + " >/dev/null 2>&1", &ignored);
}

// The smallest rectangle holding every pixel darker than mid-grey; null when none.
inline QRect InkBox(const QImage& image) {
  QRect box;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qGray(image.pixel(x, y)) < 128) box |= QRect(x, y, 1, 1);
    }
  }
  return box;
}

inline int InkInRows(const QImage& image, int top, int bottom) {
  int ink = 0;
  for (int y = std::max(0, top); y < std::min(image.height(), bottom); ++y) {
    for (int x = 0; x < image.width(); ++x) ink += qGray(image.pixel(x, y)) < 128;
  }
  return ink;
}

}  // namespace mivo::testing
