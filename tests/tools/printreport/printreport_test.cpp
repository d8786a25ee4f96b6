// printreport as a script uses it: CSV rows in, page files or a PDF file out, in a real
// process on the offscreen platform.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "runtime/report/page_files.h"
#include "tests/support/temp_folder.h"

namespace {

using mivo::testing::TempFolder;

// Runs the tool through a shell on the offscreen Qt platform, with stderr merged into the captured
// output. Returns the exit code, or -1 when the shell cannot start or the process did not exit
// normally. Arguments are shell text, so callers wrap paths in single quotes.
int RunTool(const std::string& arguments, std::string* output = nullptr) {
  const std::string command =
      "QT_QPA_PLATFORM=offscreen '" PRINTREPORT_PATH "' " + arguments + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  size_t got;
  std::string text;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
  const int status = ::pclose(pipe);
  if (output) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Rows end in CRLF and run from "Company 1000" upward. Because the RATES value contains a comma
// and is quoted, the tool must honour CSV quoting.
std::string Accounts(const TempFolder& folder, int rows) {
  const std::string path = folder.File("accounts.csv");
  std::ofstream out(path, std::ios::binary);
  out << "COMPANY,RATES,USERID,PASSWORD,REFURL,RECEIVEDCHECK\r\n";
  for (int i = 0; i < rows; ++i) {
    out << "Company " << 1000 + i << ",\"5%, then 3%\",user,pw,https://example.invalid,yes\r\n";
  }
  return path;
}

TEST(PrintReport, CsvRowsIntoPageFiles) {
  TempFolder folder("printreport");
  const std::string csv = Accounts(folder, 40);
  std::string output;
  ASSERT_EQ(RunTool("--pages '" + folder.Path() + "' '" + csv + "'", &output), 0) << output;
  // Forty rows must come out as three pages, and each of the three page files must read back with
  // result 0.
  EXPECT_NE(output.find("40 rows, 3 pages"), std::string::npos) << output;
  for (const char* page : {"page0001.wmf", "page0002.wmf", "page0003.wmf"}) {
    mivo::report::PageFileContents contents;
    EXPECT_EQ(mivo::report::ReadPageFile(folder.File(page), &contents), 0) << page;
  }
}

TEST(PrintReport, CsvRowsIntoPdf) {
  TempFolder folder("printreport");
  const std::string csv = Accounts(folder, 20);
  const std::string pdf = folder.File("accounts.pdf");
  std::string output;
  ASSERT_EQ(RunTool("--pdf '" + pdf + "' '" + csv + "'", &output), 0) << output;
  // The tool must already have succeeded before a missing pdftotext skips the text check.
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "pdftotext (poppler-utils) missing";
  }
  FILE* pipe = ::popen(("pdftotext '" + pdf + "' -").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string text;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
  ::pclose(pipe);
  // Twenty rows give Company 1000 through 1019. Finding the last shows every row reached the PDF,
  // and the next line shows the quoted comma kept its text.
  EXPECT_NE(text.find("Company 1019"), std::string::npos) << text;
  EXPECT_NE(text.find("5%, then 3%"), std::string::npos) << text;
}

TEST(PrintReport, UsageAndErrors) {
  TempFolder folder("printreport");
  std::string output;
  EXPECT_EQ(RunTool("--help", &output), 0);
  EXPECT_NE(output.find("Usage: printreport"), std::string::npos);
  // The expected exit codes are 0 for help and listing printers, 2 for no arguments or an unknown
  // option, and 1 for a missing input or an unknown report.
  EXPECT_EQ(RunTool("", &output), 2);
  EXPECT_EQ(RunTool("--bogus x.csv", &output), 2);
  EXPECT_EQ(RunTool("--pdf out.pdf '" + folder.File("missing.csv") + "'", &output), 1);
  EXPECT_EQ(RunTool("--report 'P1$Nothing' --pdf out.pdf '" + Accounts(folder, 1) + "'", &output), 1);
  EXPECT_EQ(RunTool("--list-printers", &output), 0);
  // The printer list must include a PDF entry, whose fields are separated by a tab.
  EXPECT_NE(output.find("PDF\tPDF,FILE:"), std::string::npos) << output;
}

}  // namespace
