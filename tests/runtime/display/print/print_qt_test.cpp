// The report engine's Qt side: preview pages rendered as images, reports and preview pages
// printed to the PDF device (text checked with pdftotext), the printers of the system and of
// the system profile, and printing through a CUPS printer when the machine has one.
#include <gtest/gtest.h>

#include <QPrinterInfo>

#include <fstream>

#include "runtime/platform/profile.h"
#include "runtime/report/page_files.h"
#include "tests/runtime/display/print/print_fixture.h"

namespace mivo::print {
namespace {

using testing::InkBox;
using testing::InkInRows;
using testing::PrintApp;
using testing::RunAccounts;
using testing::TemporaryPages;

// True when the text shows the word "Page" and then, after blanks only, the number.
bool ShowsPageNumber(const std::string& text, int page) {
  for (size_t at = text.find("Page"); at != std::string::npos; at = text.find("Page", at + 1)) {
    size_t digits = at + 4;
    while (digits < text.size() && text[digits] == ' ') ++digits;
    if (digits > at + 4 && text.compare(digits, std::to_string(page).size(),
                                        std::to_string(page)) == 0) {
      return true;
    }
  }
  return false;
}

std::string PdfText(const std::string& pdf) {
  std::string text;
  EXPECT_TRUE(testing::RunCommand("pdftotext -layout '" + pdf + "' -", &text)) << pdf;
  return text;
}

TEST(PrintQt, PreviewPagesRenderAsImages) {
  PrintApp();
  TemporaryPages temp;
  report::Report report(testing::AccountsReportDescription());
  std::vector<std::string> pages;
  report.SetPreview(&pages);
  report.SetDevice(nullptr);
  RunAccounts(report, 20);
  ASSERT_EQ(pages.size(), 2u);
  const QImage image = RenderPageFile(pages[0], 850);  // 100 pixels an inch
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.height(), 1100);
  const QRect ink = InkBox(image);
  ASSERT_FALSE(ink.isNull());
  // The title sits in the header near one inch from the top, the lines start at 1.72 inch,
  // the footer is at about 9.05 inches: ink lies between the margins only.
  EXPECT_GE(ink.left(), 95);
  EXPECT_LE(ink.right(), 725);
  EXPECT_GE(ink.top(), 95);
  EXPECT_LE(ink.bottom(), 935);
  EXPECT_GT(InkInRows(image, 100, 130), 50) << "the title";
  EXPECT_GT(InkInRows(image, 172, 190), 50) << "the first detail line";
  EXPECT_GT(InkInRows(image, 905, 925), 10) << "the footer";
  EXPECT_EQ(InkInRows(image, 940, 1100), 0);
}

TEST(PrintQt, ReportPrintsToThePdfDevice) {
  PrintApp();
  TemporaryPages temp;
  if (!testing::HaveProgram("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) missing";
  report::Report report(testing::AccountsReportDescription());
  ASSERT_TRUE(report.ChoosePrinter("PDF"));
  EXPECT_EQ(report.Settings().printer, "PDF,PDF,FILE:");
  report.Settings().outputFile = temp.Folder().File("accounts.pdf");
  RunAccounts(report, 40);
  EXPECT_FALSE(report.Failed());
  EXPECT_EQ(report.PageNumber(), 3);
  EXPECT_EQ(report.Geometry().resolutionX, kPdfResolution);
  const std::string text = PdfText(temp.Folder().File("accounts.pdf"));
  EXPECT_NE(text.find("Mivo Companies"), std::string::npos) << text;
  EXPECT_NE(text.find("Company 1000"), std::string::npos);
  EXPECT_NE(text.find("Company 1039"), std::string::npos);
  EXPECT_NE(text.find("Received Check"), std::string::npos);
  EXPECT_TRUE(ShowsPageNumber(text, 3)) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 3);
}

TEST(PrintQt, PreviewPagesPrintToThePdfDevice) {
  PrintApp();
  TemporaryPages temp;
  if (!testing::HaveProgram("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) missing";
  report::Report report(testing::AccountsReportDescription());
  std::vector<std::string> pages;
  report.SetPreview(&pages);
  ASSERT_TRUE(report.ChoosePrinter("PDF"));
  RunAccounts(report, 16);
  ASSERT_EQ(pages.size(), 2u);

  report::PrintSettings settings;
  settings.printer = "PDF,PDF,FILE:";
  settings.outputFile = temp.Folder().File("preview.pdf");
  auto device = report::OpenPrinter(settings);
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(report::PrintPageFiles(*device, pages));
  const std::string text = PdfText(settings.outputFile);
  EXPECT_NE(text.find("Company 1015"), std::string::npos) << text;
  EXPECT_TRUE(ShowsPageNumber(text, 2)) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 2);

  // A broken page stops the job.
  { std::ofstream(pages[1], std::ios::binary | std::ios::trunc) << "broken"; }
  settings.outputFile = temp.Folder().File("broken.pdf");
  device = report::CurrentPrintSystem()->OpenDevice(settings);
  EXPECT_FALSE(report::PrintPageFiles(*device, pages));
}

TEST(PrintQt, PdfDeviceWithoutAFileFailsTheReport) {
  PrintApp();
  report::Report report(testing::AccountsReportDescription());
  ASSERT_TRUE(report.ChoosePrinter("PDF"));
  RunAccounts(report, 3);
  EXPECT_TRUE(report.Failed());
}

TEST(PrintQt, DevicesOfTheProfileTheSystemAndPdf) {
  PrintApp();
  TemporaryPages temp;
  const std::string ini = temp.Folder().File("win.ini");
  { std::ofstream(ini) << "[Devices]\nOffice Laser=CUPS,office_laser\n"; }
  const char* old = std::getenv("MIVO_WIN_INI");
  const std::string kept = old ? old : "";
  ::setenv("MIVO_WIN_INI", ini.c_str(), 1);
  const auto devices = report::PrinterDevices();
  if (old) ::setenv("MIVO_WIN_INI", kept.c_str(), 1);
  else ::unsetenv("MIVO_WIN_INI");
  ASSERT_GE(devices.size(), 2u);
  EXPECT_EQ(devices.front().name, "Office Laser");
  EXPECT_EQ(devices.front().value, "CUPS,office_laser");
  EXPECT_EQ(devices.back().name, "PDF");
  EXPECT_EQ(devices.size(), 2u + size_t(QPrinterInfo::availablePrinters().size()));
  // No default printer is not an error.
  if (QPrinterInfo::defaultPrinter().isNull()) {
    EXPECT_FALSE(report::DefaultPrinter());
  }
}

TEST(PrintQt, CupsPrinterWhenTheSystemHasOne) {
  PrintApp();
  TemporaryPages temp;
  const auto printers = QPrinterInfo::availablePrinters();
  if (printers.isEmpty()) GTEST_SKIP() << "no CUPS printer on this machine";
  report::Report report(testing::AccountsReportDescription());
  ASSERT_TRUE(report.ChoosePrinter(printers.front().printerName().toStdString()));
  // To a file, so that no sheet leaves the machine.
  report.Settings().outputFile = temp.Folder().File("cups.pdf");
  RunAccounts(report, 5);
  EXPECT_FALSE(report.Failed());
  std::ifstream pdf(report.Settings().outputFile, std::ios::binary);
  std::string head(4, '\0');
  pdf.read(head.data(), 4);
  EXPECT_EQ(head, "%PDF");
}

}  // namespace
}  // namespace mivo::print
