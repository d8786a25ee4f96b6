// The report of the accounts as a script prints it (the program's entry with --print-pdf):
// real DATA files in a temporary folder, the PDF device of the print system drawn off screen,
// and the PDF's text read back with pdftotext. An empty file, one record, the URL cut at 20,
// hidden passwords, and several pages.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/dictionary.h"
#include "app/program.h"
#include "resources/resources.h"
#include "runtime/display/print/qt_print_system.h"
#include "runtime/window/engine.h"
#include "runtime/window/headless_backend.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_folder.h"

namespace mivo::app {
namespace {

using mivo::testing::TempFolder;
using Row = std::array<std::string, 6>;

// The print system needs a GUI application; an off-screen one serves.
void StartToolkit() {
  // QGuiApplication needs argc and argv to stay valid for its whole life, so they are static like
  // the application itself.
  static int argc = 1;
  static char name[] = "report_test";
  static char* argv[] = {name, nullptr};
  // This initializer runs only on the first call, so every fixture in the process shares one
  // application. The platform variable is set before construction so the off-screen platform is
  // chosen. Resources and the print system are installed once, after the application exists.
  static QGuiApplication* app = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    auto* a = new QGuiApplication(argc, argv);
    resources::RegisterProgramResources();
    print::InstallQtPrintSystem();
    return a;
  }();
  (void)app;
}

// command -v exits with 0 only when the tool is on PATH. Its output is discarded so a found path
// does not clutter the test log.
bool HavePdfToText() { return std::system("command -v pdftotext >/dev/null 2>&1") == 0; }

// -layout keeps column spacing, which the tests' regexes depend on. The text file is written
// beside the PDF. A failed conversion returns an empty string, which callers assert against.
std::string PdfText(const std::string& pdf) {
  const std::string out = pdf + ".txt";
  const std::string command = "pdftotext -layout '" + pdf + "' '" + out + "'";
  if (std::system(command.c_str()) != 0) return {};
  return mivo::testing::ReadAll(out);
}

// Each search restarts one past the last hit, so overlapping matches count: "aaa" holds "aa"
// twice. The tests use it with "\f" to count pages, because pdftotext ends each page with a form
// feed.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class ReportTest : public ::testing::Test {
 protected:
  // Each test gets its own win.ini path inside the temporary folder, so mivo.INI is read from
  // beside it and not from the user's config. The previous value is saved so the destructor can
  // restore it, or unset the variable if there was none.
  ReportTest() {
    StartToolkit();
    if (const char* old = std::getenv("MIVO_WIN_INI")) oldWinIni_ = old;
    ::setenv("MIVO_WIN_INI", folder_.File("config/win.ini").c_str(), 1);
    std::filesystem::create_directories(folder_.File("config"));
  }
  ~ReportTest() override {
    if (oldWinIni_) ::setenv("MIVO_WIN_INI", oldWinIni_->c_str(), 1); else ::unsetenv("MIVO_WIN_INI");
  }

  // Stores the rows in the data folder's DATA file through the dictionary.
  void Store(const std::vector<Row>& rows) {
    // Even storing needs a headless engine and a main-thread scope. The dictionary is opened,
    // filled, closed and killed in that order, and the data folder is reset to empty at the end.
    HeadlessBackend backend;
    WindowEngine engine(backend, WindowEngine::Options{true, true});
    WindowEngine::MainThread main(engine);
    std::filesystem::create_directories(Data());
    SetDataFolder(Data());
    GlobalErrors.Init();
    DctInit();
    ASSERT_EQ(Relate_DATA->Open(), LevelBenign);
    for (const Row& row : rows) {
      DATA.Current().ClearRecord();
      // Row column f goes to field f + 1, taken from its text. The record is cleared first so no
      // field carries over from the previous insert.
      for (int f = 0; f < 6; ++f) FieldFromText(DATA.Current().Field(f + 1), row[size_t(f)]);
      ASSERT_EQ(Access_DATA->Insert(), LevelBenign);
    }
    Relate_DATA->Close();
    DctKill();
    GlobalErrors.Kill();
    SetDataFolder("");
  }

  // mivo --data-dir DATA --print-pdf FILE; the message boxes it showed are kept.
  int PrintPdf(const std::string& pdf) {
    HeadlessBackend backend;
    // Three scripted answers of 0 cover any message boxes the run shows; the boxes themselves are
    // copied out below.
    backend.ScriptAnswers({0, 0, 0});
    WindowEngine engine(backend, WindowEngine::Options{false, true});
    CommandLine line;
    line.dataFolder = Data();
    line.printPdf = pdf;
    int status = -1;
    {
      // The scope closes only after WaitForThreads, so the PDF is complete and the backend's
      // records are final before they are copied.
      WindowEngine::MainThread main(engine);
      status = ProgramEntry(line);
      engine.WaitForThreads();
    }
    boxes_ = backend.Boxes();
    windowsCreated_ = backend.WindowsCreated();
    return status;
  }

  std::string Data() const { return folder_.File("data"); }

  TempFolder folder_{"mivo-report"};
  std::optional<std::string> oldWinIni_;
  std::vector<MessageBoxRequest> boxes_;
  size_t windowsCreated_ = 0;
};

TEST_F(ReportTest, AnEmptyFilePrintsNothingAndSaysSo) {
  Store({});
  const std::string pdf = folder_.File("empty.pdf");
  // Status 1, exactly one box, and no PDF: an empty DATA file stops the run before anything is
  // written.
  EXPECT_EQ(PrintPdf(pdf), 1);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(boxes_[0].text.find("There are no records available to process."), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(pdf));
}

TEST_F(ReportTest, OneRecordIsOneDetailLineWithTheUrlCutAtTwenty) {
  if (!HavePdfToText()) GTEST_SKIP() << "pdftotext is missing (poppler-utils, scripts/setup.sh test)";
  Store({{"Zeta Bank", "5%", "zeta-user", "zpass1", "https://example.com/refer?id=1234567890abcdef", "March"}});
  const std::string pdf = folder_.File("one.pdf");
  ASSERT_EQ(PrintPdf(pdf), 0);
  EXPECT_TRUE(boxes_.empty());
  // Only the progress window opened: the pages went to the PDF without the preview.
  EXPECT_EQ(windowsCreated_, 1u);
  const std::string text = PdfText(pdf);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(Count(text, "\f"), 1u) << text;  // one page
  EXPECT_EQ(Count(text, "Mivo Companies"), 1u);
  for (const char* heading : {"Company", "Rates", "User Id", "Password", "Ref Url", "Received Check"}) {
    EXPECT_NE(text.find(heading), std::string::npos) << heading;
  }
  EXPECT_EQ(Count(text, "Zeta Bank"), 1u);
  EXPECT_TRUE(std::regex_search(text, std::regex("Zeta Bank +5% +zeta-user +zpass1 +https://example\\.com/\\s")))
      << text;
  EXPECT_EQ(text.find("refer"), std::string::npos);
  // The page number is the last text before the page's form feed.
  EXPECT_TRUE(std::regex_search(text, std::regex("Page +1\\s*\\f"))) << text;
}

TEST_F(ReportTest, HiddenPasswordsPrintMasked) {
  if (!HavePdfToText()) GTEST_SKIP() << "pdftotext is missing (poppler-utils, scripts/setup.sh test)";
  // HidePasswords=1 under [Options], in the mivo.INI beside win.ini, turns masking on for this
  // run.
  mivo::testing::WriteText(folder_.File("config/mivo.INI"), "[Options]\nHidePasswords=1\n");
  Store({{"Acme", "3%", "acme-user", "s3cret-pw", "https://acme.test/r", "none"},
         {"Blank Co", "1%", "blank", "", "", ""}});
  const std::string pdf = folder_.File("hidden.pdf");
  ASSERT_EQ(PrintPdf(pdf), 0);
  const std::string text = PdfText(pdf);
  EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
  EXPECT_EQ(Count(text, "********"), 1u) << text;  // a password that is not set stays blank
}

TEST_F(ReportTest, PagesFollowEachOtherInCompanyOrder) {
  if (!HavePdfToText()) GTEST_SKIP() << "pdftotext is missing (poppler-utils, scripts/setup.sh test)";
  std::vector<Row> rows;
  // Rows are inserted from 60 down to 1, so the ascending order checked below must come from the
  // report and not from insertion. %02d stops one name from being found inside another: "Company
  // 01" never occurs inside "Company 10".
  for (int i = 60; i >= 1; --i) {
    char company[20];
    std::snprintf(company, sizeof company, "Company %02d", i);
    rows.push_back({company, "1%", "user", "pw", "https://x.test", "-"});
  }
  Store(rows);
  const std::string pdf = folder_.File("pages.pdf");
  ASSERT_EQ(PrintPdf(pdf), 0);
  const std::string text = PdfText(pdf);
  const size_t pages = Count(text, "\f");
  EXPECT_GE(pages, 3u);
  // The last page's number equals the page count and sits at the very end of the text.
  EXPECT_TRUE(std::regex_search(text, std::regex("Page +" + std::to_string(pages) + "\\s*\\f$"))) << text;
  // Each company must appear after the previous one, across page breaks too.
  size_t last = 0;
  for (int i = 1; i <= 60; ++i) {
    char company[20];
    std::snprintf(company, sizeof company, "Company %02d", i);
    const size_t at = text.find(company);
    ASSERT_NE(at, std::string::npos) << company;
    EXPECT_GT(at, last) << company;
    last = at;
  }
}

}  // namespace
}  // namespace mivo::app
