// Bands laid out on pages: the accounts report in preview, print-across bands, divided bands
// and their pending remainder, the page form, page breaks, and the run-time errors of open,
// print and end of page.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "resources/resources.h"
#include "runtime/report/report_errors.h"
#include "runtime/values/format.h"
#include "tests/runtime/report/report_fixture.h"

namespace mivo::report {
namespace {

using testing::DrawingLog;
using testing::ReadPage;
using testing::RuntimeErrorCatcher;
using testing::StructureFromSource;
using testing::TemporaryPages;

// One record of the accounts report; each string member feeds one of the six bound fields.
struct Account {
  std::string company, rates, userId, password, refUrl, receivedCheck;
};

// Program resources are registered first because the structure is loaded from them; on failure an
// empty structure is returned so the test runs on and fails on its own checks.
desc::StructureDesc AccountsReport() {
  resources::RegisterProgramResources();
  auto loaded = LoadStructure("mivo$mivo005", "P1$Report");
  EXPECT_NE(loaded, nullptr);
  return loaded ? loaded->structure : desc::StructureDesc{};
}

// Binds the six fields of the accounts report to `current`.
void BindAccount(Report& report, const Account* const* current) {
  const std::pair<const char*, std::string Account::*> fields[] = {
      {"DAT:COMPANY", &Account::company},   {"DAT:RATES", &Account::rates},
      {"DAT:USERID", &Account::userId},     {"DAT:PASSWORD", &Account::password},
      {"DAT:REFURL", &Account::refUrl},     {"DAT:RECEIVEDCHECK", &Account::receivedCheck}};
  for (const auto& [use, member] : fields) {
    // The lambda reads through current each time it is called, so pointing current at another
    // account before each Print changes what the band shows without binding again.
    EXPECT_TRUE(report.BindUse(use, [current, member = member] { return (*current)->*member; }))
        << use;
  }
}

// Prints the bands in preview (0 ends the page) and closes the report; returns the pages.
std::vector<std::string> PreviewBands(Report& report, std::initializer_list<int32_t> bands) {
  // A band number of 0 ends the page instead of printing; pages collects the names of the finished
  // pages.
  std::vector<std::string> pages;
  report.SetPreview(&pages);
  report.Open();
  for (int32_t band : bands) {
    if (band == 0) report.EndPage();
    else report.Print(band);
  }
  report.Close();
  return pages;
}

// Returns the number of the first Detail control, or 0 when the structure has none.
int DetailBand(const desc::StructureDesc& s) {
  for (const auto& c : s.controls) {
    if (c.kind == desc::ControlKind::Detail) return c.number;
  }
  return 0;
}

TEST(ReportPreview, OnePageFilePerFinishedPageInOrder) {
  TemporaryPages temp;
  Report report(AccountsReport());
  ASSERT_TRUE(report.IsReport());
  const int detail = DetailBand(report.Structure());
  ASSERT_EQ(detail, 1) << "the detail band is band number 1";
  std::vector<std::string> pages;
  report.SetPreview(&pages);
  std::vector<Account> accounts;
  // The companies are numbered 1000 to 1060, so each detail line's text tells its place in the
  // print order.
  for (int i = 0; i < 61; ++i) {
    accounts.push_back({"Company " + std::to_string(1000 + i), "5%", "user", "secret",
                        "https://example.invalid/ref/" + std::to_string(i), "yes"});
  }
  const Account* current = nullptr;
  BindAccount(report, &current);
  report.Open();
  for (const auto& a : accounts) {
    current = &a;
    report.Print(detail);
  }
  report.Close();
  EXPECT_FALSE(report.Failed());

  // 15 detail lines fit the page area: 61 lines make 5 pages, each named once, in order.
  ASSERT_EQ(pages.size(), 5u);
  EXPECT_EQ(report.PageNumber(), 5);
  auto sorted = pages;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
  // Counts detail lines across all pages; the bare word "Company" is skipped so only the numbered
  // names count.
  int line = 0;
  for (size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE(pages[p]);
    EXPECT_EQ(pages[p].rfind(temp.Folder().Path() + "/QVN", 0), 0u);
    struct stat st {};
    ASSERT_EQ(::lstat(pages[p].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const DrawingLog log = ReadPage(pages[p]);
    EXPECT_NE(log.Find("Mivo Companies"), nullptr);
    EXPECT_NE(log.Find("Received Check"), nullptr);
    // The footer is built with the same format the report uses, so page 1 reads "Page    1".
    const std::string footer = Format(std::to_string(p + 1), "@pPage <<<#p");
    EXPECT_NE(log.Find(footer), nullptr) << log.Texts();
    // The detail lines continue where the previous page stopped.
    for (const auto& t : log.texts) {
      if (t.text.rfind("Company ", 0) == 0 && t.text != "Company") {
        EXPECT_EQ(t.text, "Company " + std::to_string(1000 + line));
        ++line;
      }
    }
  }
  EXPECT_EQ(line, 61);
  EXPECT_EQ(Format("1", "@pPage <<<#p"), "Page    1");

  // Pages end with the program: discarding deletes them now.
  DiscardPageFiles(pages);
  for (const auto& name : pages) EXPECT_NE(::access(name.c_str(), F_OK), 0);
}

TEST(ReportPreview, OneRecordOneLineAndLongUrlsCutToTwenty) {
  TemporaryPages temp;
  Report report(AccountsReport());
  std::vector<std::string> pages;
  report.SetPreview(&pages);
  // The URL is longer than 20 characters, so the field must cut it.
  const Account one{"Acme", "3%", "me", "pw", "https://www.example.invalid/a/very/long/path",
                    "no"};
  const Account* current = &one;
  BindAccount(report, &current);
  report.Open();
  report.Print(1);
  report.Close();
  ASSERT_EQ(pages.size(), 1u);
  const DrawingLog log = ReadPage(pages[0]);
  EXPECT_NE(log.Find("https://www.example."), nullptr) << log.Texts();
  EXPECT_EQ(log.Find("https://www.example.invalid/a/very/long/path"), nullptr);
  EXPECT_NE(log.Find("Page    1"), nullptr) << log.Texts();
  // The detail line lies in the page area, below the header's column titles.
  const auto* company = log.Find("Acme");
  ASSERT_NE(company, nullptr);
  // Worked: 1720*600/1000 = 1032, minus 150 is 882, plus 50*600/1000 = 30 gives 912.
  EXPECT_EQ(company->y, 1720 * 600 / 1000 - 150 + 50 * 600 / 1000);
}

// In these tests ?Left is printed as band 1, ?Right as 3 and ?Next as 5. The area is 6000 wide and
// ?Left is 2000, so three ?Left bands fill one line.
constexpr char kAcrossSource[] = R"(
report "P1$Across" "Across"
  at 1000 1000 6000 8000
  detail ?Left at * * 2000 500 across
    string "L" at 0 0 500 200
  end
  detail ?Right at * * 2500 700
    string "R" at 0 0 500 200
  end
  detail ?Next at * * 2000 500
    string "N" at 0 0 500 200
  end
end
)";

TEST(ReportLayout, PrintAcrossBandsStandSideBySide) {
  TemporaryPages temp;
  Report report(StructureFromSource(kAcrossSource));
  // ?Left, ?Right, then ?Next: below the line, which is as high as its highest band.
  const auto pages = PreviewBands(report, {1, 3, 5});
  ASSERT_EQ(pages.size(), 1u);
  const DrawingLog log = ReadPage(pages[0]);
  const auto *l = log.Find("L"), *r = log.Find("R"), *n = log.Find("N");
  ASSERT_TRUE(l && r && n) << log.Texts();
  // Units scale by 600/1000 and shift by 150: 1000 becomes 600 - 150 = 450, the 450 the later
  // tests use.
  const int left = 1000 * 600 / 1000 - 150, top = 1000 * 600 / 1000 - 150;
  EXPECT_EQ(l->x, left);
  EXPECT_EQ(l->y, top);
  EXPECT_EQ(r->x, left + 2000 * 600 / 1000) << "the second band starts where the first ends";
  EXPECT_EQ(r->y, top);
  EXPECT_EQ(n->x, left);
  // 700*600/1000 = 420, so N lies at 450 + 420 = 870.
  EXPECT_EQ(n->y, top + 700 * 600 / 1000);
}

TEST(ReportLayout, AcrossBandsWrapWhenTheLineIsFull) {
  TemporaryPages temp;
  Report report(StructureFromSource(kAcrossSource));
  const auto pages = PreviewBands(report, {1, 1, 1, 1});  // three fit across, the fourth wraps
  ASSERT_EQ(pages.size(), 1u);
  const DrawingLog log = ReadPage(pages[0]);
  ASSERT_EQ(log.texts.size(), 4u);
  EXPECT_EQ(log.texts[2].x, 450 + 2 * 1200);
  EXPECT_EQ(log.texts[3].x, 450);
  EXPECT_EQ(log.texts[3].y, 450 + 300);
}

// ?Tall (band 1) may be divided between its controls; ?Whole (band 5) is marked together. The area
// is 8000 high and each band 6000, so a second band finds only 2000 left.
constexpr char kDividedSource[] = R"(
report "P1$Divided" "Divided"
  at 1000 1000 6000 8000
  detail ?Tall at * * 6000 6000
    string "A" at 0 0 500 200
    string "B" at 0 1000 500 200
    string "C" at 0 4000 500 200
  end
  detail ?Whole at * * 6000 6000 together
    string "A" at 0 0 500 200
    string "B" at 0 1000 500 200
    string "C" at 0 4000 500 200
  end
end
)";

TEST(ReportLayout, DividedBandContinuesOnTheNextPage) {
  TemporaryPages temp;
  Report report(StructureFromSource(kDividedSource));
  std::vector<std::string> pages;
  report.SetPreview(&pages);
  report.Open();
  report.Print(1);
  report.Print(1);  // 2000 units left: the part above B fits, B and C go to page 2
  // PendingBands counts a remainder waiting for the next page; Close prints it on a second page
  // and leaves 0.
  EXPECT_EQ(report.PendingBands(), 1u);
  report.Close();
  EXPECT_EQ(report.PendingBands(), 0u);
  ASSERT_EQ(pages.size(), 2u);
  const DrawingLog first = ReadPage(pages[0]);
  EXPECT_EQ(first.Texts(), "A|B|C|A");
  // The second A sits right below the first band: 450 + 6000*600/1000 = 4050.
  EXPECT_EQ(first.texts[3].y, 450 + 3600);
  const DrawingLog second = ReadPage(pages[1]);
  EXPECT_EQ(second.Texts(), "B|C");
  EXPECT_EQ(second.texts[0].y, 450) << "the remainder is printed first on the next page";
  // C is 3000 units below B in the band (4000 - 1000), which is 1800 after scaling; the remainder
  // keeps that spacing but moves up so B is at the top.
  EXPECT_EQ(second.texts[1].y, 450 + 1800);
}

TEST(ReportLayout, TogetherBandMovesWholeToTheNextPage) {
  TemporaryPages temp;
  Report report(StructureFromSource(kDividedSource));
  // With only 2000 units left, the together band does not divide but starts page 2 at 450, so each
  // page holds one whole copy.
  const auto pages = PreviewBands(report, {5, 5});
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(ReadPage(pages[0]).Texts(), "A|B|C");
  EXPECT_EQ(ReadPage(pages[1]).Texts(), "A|B|C");
  EXPECT_EQ(ReadPage(pages[1]).texts[0].y, 450);
}

TEST(ReportLayout, BandTallerThanThePageIsCutAtThePageEnd) {
  TemporaryPages temp;
  Report report(StructureFromSource(R"(
report "P1$Huge" "Huge"
  at 1000 1000 6000 3000
  detail ?Huge at * * 6000 7000
    string "top" at 0 0 500 200
    string "middle" at 0 2500 500 1000
    string "bottom" at 0 6500 500 200
  end
end
)"));
  // The area is 3000 high and the band 7000; "middle" spans 2500 to 3500, across the first page's
  // end, and "bottom" at 6500 lands on a third page.
  const auto pages = PreviewBands(report, {1});
  ASSERT_EQ(pages.size(), 3u);
  // Divided between controls where it can be, cut at the page's end where it cannot.
  EXPECT_EQ(ReadPage(pages[0]).Texts(), "top");
  EXPECT_EQ(ReadPage(pages[1]).Texts(), "middle");
  EXPECT_EQ(ReadPage(pages[2]).Texts(), "bottom");
}

TEST(ReportLayout, FormBuiltOnceAndPlayedOnEveryPage) {
  TemporaryPages temp;
  Report report(StructureFromSource(R"(
report "P1$Form" "Form"
  at 1000 1000 6000 1000
  form at 500 500 7500 10000
    box at 0 0 7500 10000
    string ?Stamp at 100 100 2000 200 use Stamp
  end
  detail ?Line at * * 6000 500
    string "line" at 0 0 500 200
  end
  footer at 1000 10000 6000 300
    string ?Page at 0 0 1000 200 pageno
  end
end
)"));
  // stamps counts calls of the Stamp use; because the form is built once, it is called once and
  // every page shows STAMP1.
  int stamps = 0;
  ASSERT_TRUE(report.BindUse("stamp", [&] { return "STAMP" + std::to_string(++stamps); }));
  std::vector<std::string> pages;
  report.SetPreview(&pages);
  report.Open();
  for (int i = 0; i < 5; ++i) report.Print(4);  // two lines a page
  report.Close();
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(stamps, 1);
  for (size_t p = 0; p < pages.size(); ++p) {
    const DrawingLog log = ReadPage(pages[p]);
    EXPECT_NE(log.Find("STAMP1"), nullptr);
    ASSERT_EQ(log.rectangles.size(), 1u);
    // The box is at form x 500: 500*600/1000 - 150 = 150.
    EXPECT_EQ(log.rectangles[0].left, 300 - 150);
    EXPECT_NE(log.Find(std::to_string(p + 1)), nullptr) << "page number on page " << p + 1;
  }
}

TEST(ReportLayout, PageBeforeAfterAndEndPage) {
  TemporaryPages temp;
  Report report(StructureFromSource(R"(
report "P1$Breaks" "Breaks"
  at 1000 1000 6000 8000
  detail ?Plain at * * 6000 500
    string "plain" at 0 0 500 200
  end
  detail ?Before at * * 6000 500 pagebefore
    string "before" at 0 0 500 200
  end
  detail ?After at * * 6000 500 pageafter
    string "after" at 0 0 500 200
  end
end
)"));
  // A new page before ?Before, the page ends after ?After; the second end of page finds no
  // page open and does nothing.
  const auto pages = PreviewBands(report, {1, 3, 5, 1, 0, 0, 1});
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_EQ(ReadPage(pages[0]).Texts(), "plain");
  EXPECT_EQ(ReadPage(pages[1]).Texts(), "before|after");
  EXPECT_EQ(ReadPage(pages[2]).Texts(), "plain");
  EXPECT_EQ(ReadPage(pages[3]).Texts(), "plain");
}

TEST(ReportLayout, NamingFunctionNamesEveryPage) {
  TemporaryPages temp;
  Report report(StructureFromSource(kAcrossSource));
  std::vector<std::string> pages;
  report.SetPreview(&pages);
  // The namer gets the page number, so the pages become p1.wmf and p2.wmf in the test folder.
  report.SetPageNamer([&](int32_t page) { return temp.Folder().File("p" + std::to_string(page) + ".wmf"); });
  report.Open();
  report.Print(5);
  report.EndPage();
  report.Print(5);
  report.Close();
  EXPECT_EQ(pages, (std::vector<std::string>{temp.Folder().File("p1.wmf"),
                                             temp.Folder().File("p2.wmf")}));
  EXPECT_EQ(ReadPage(pages[1]).Texts(), "N");
  // Pages named by the namer are not tracked as temporary page files.
  EXPECT_TRUE(TemporaryPageFiles().empty());
}

TEST(ReportLifecycle, RuntimeErrors) {
  // The catcher comes first, so the run-time errors below throw ProgramTerminated instead of
  // ending the run.
  RuntimeErrorCatcher catcher;
  Report report(StructureFromSource(kAcrossSource));
  std::vector<std::string> pages;
  TemporaryPages temp;
  report.SetPreview(&pages);
  report.Open();
  // A second Open while the report is open raises kReportAlreadyOpen; after Close, Open works
  // again.
  EXPECT_THROW(report.Open(), ProgramTerminated);
  EXPECT_EQ(RuntimeErrorCatcher::LastCode(), kReportAlreadyOpen);
  report.Close();
  report.Open();  // open again after close
  report.Close();

  Report window(StructureFromSource(R"(
window "P1$Window" "Not a report"
  at 0 0 100 100
  button ?OK "OK" at 10 10 40 14
end
)"));
  // The structure is declared as a window, so Print and EndPage each raise their own error code.
  EXPECT_FALSE(window.IsReport());
  EXPECT_THROW(window.Print(1), ProgramTerminated);
  EXPECT_EQ(RuntimeErrorCatcher::LastCode(), kPrintNeedsReport);
  EXPECT_THROW(window.EndPage(), ProgramTerminated);
  EXPECT_EQ(RuntimeErrorCatcher::LastCode(), kEndPageNeedsReport);
}

// A printer that keeps its pages in memory, to see what the engine sends and when.
class MemoryPrinter final : public PrintDevice {
 public:
  // The printer holds Log by reference, so the test can still read it after the report takes
  // ownership of the printer.
  struct Log {
    int jobs = 0;
    int ended = 0;
    int aborted = 0;
    std::vector<std::vector<uint8_t>> pages;
  };
  MemoryPrinter(Log& log, bool jobStarts) : log_(log), jobStarts_(jobStarts) {}
  PageGeometry Geometry() const override { return {2400, 6300, 75, 150, 300, 600}; }
  // jobStarts_ decides whether the job starts; each attempt is counted either way.
  bool StartJob() override {
    ++log_.jobs;
    return jobStarts_;
  }
  bool PrintPage(std::span<const uint8_t> m) override {
    log_.pages.emplace_back(m.begin(), m.end());
    return true;
  }
  // The header is ignored, and the page is logged exactly as PrintPage would.
  bool PrintPageFile(const PlaceableHeader&, std::span<const uint8_t> m) override {
    return PrintPage(m);
  }
  bool EndJob() override {
    ++log_.ended;
    return true;
  }
  void AbortJob() override { ++log_.aborted; }

 private:
  Log& log_;
  bool jobStarts_;
};

TEST(ReportPrinting, JobStartsOnTheFirstPageAndPagesFollow) {
  MemoryPrinter::Log log;
  Report report(StructureFromSource(kDividedSource));
  report.SetDevice(std::make_unique<MemoryPrinter>(log, true));
  report.Open();
  // Open alone starts no job; the first Print starts it.
  EXPECT_EQ(log.jobs, 0);
  report.Print(1);
  EXPECT_EQ(log.jobs, 1);
  report.Print(1);
  report.Close();
  EXPECT_FALSE(report.Failed());
  EXPECT_EQ(log.ended, 1);
  ASSERT_EQ(log.pages.size(), 2u);
  DrawingLog page;
  ASSERT_TRUE(PlayMetafile(log.pages[1], page));
  EXPECT_EQ(page.Texts(), "B|C");
  // The page's window: the printer's page and offsets at its own (unequal) resolutions.
  EXPECT_EQ(page.originX, -75);
  EXPECT_EQ(page.originY, -150);
  EXPECT_EQ(page.extentX, 2550);
  EXPECT_EQ(page.extentY, 6600);
  EXPECT_EQ(page.texts[0].x, 1000 * 300 / 1000 - 75);
}

TEST(ReportPrinting, AJobThatCannotStartFailsTheReport) {
  MemoryPrinter::Log log;
  Report report(StructureFromSource(kDividedSource));
  report.SetDevice(std::make_unique<MemoryPrinter>(log, false));
  report.Open();
  report.Print(1);
  report.Print(1);
  report.Close();
  // A failed start sends no pages and never calls EndJob.
  EXPECT_TRUE(report.Failed());
  EXPECT_EQ(log.jobs, 1);
  EXPECT_TRUE(log.pages.empty());
  EXPECT_EQ(log.ended, 0);
}

TEST(ReportPrinting, NoPrinterIsNoError) {
  // No print system is installed, yet nothing throws: the report only reports Failed and stays on
  // page 1.
  ASSERT_EQ(CurrentPrintSystem(), nullptr);
  Report report(StructureFromSource(kDividedSource));
  report.Open();
  report.Print(1);
  report.Close();
  EXPECT_TRUE(report.Failed());
  EXPECT_EQ(report.PageNumber(), 1);
}

}  // namespace
}  // namespace mivo::report
