// The program's procedures on the headless display: the entry, the frame with its list, the
// form's insert, change and delete, the splash, the settings written at exit and a data
// folder that cannot be used. Real data and settings folders in a temporary folder.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "app/command_line.h"
#include "app/program.h"
#include "runtime/platform/profile.h"
#include "runtime/window/engine.h"
#include "runtime/window/headless_backend.h"
#include "runtime/window/key_codes.h"
#include "runtime/window/message_box.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_folder.h"

namespace mivo::app {
namespace {

using mivo::testing::TempFolder;

// Controls and menu entries the tests press.
constexpr int32_t kList = 1, kInsert = 2, kChange = 3, kDelete = 4, kClose = 7;
constexpr int32_t kQuery = 10, kQuickFind = 12;
constexpr int32_t kCompany = 4, kRates = 6, kUserId = 8, kPassword = 10, kRefUrl = 12, kOK = 16,
                  kCancel = 17, kGeneratePassword = 19;
// The query form's controls for the list's five fields: the value of row r (1-based) is
// 2 + 4 * r; then the saved queries' list, the name, Save, Use, More, Clear, OK and Cancel.
constexpr int32_t QueryValue(int row) { return 2 + 4 * row; }
constexpr int32_t kQuerySavedList = 27, kQueryName = 28, kQuerySave = 29, kQueryMore = 31,
                  kQueryClear = 32, kQueryOK = 33;
constexpr int32_t kMenuViewData = -2, kMenuAbout = -14;

// One run of the program: the entry on its own thread under an engine on the headless display.
class ProgramRun {
 public:
  ProgramRun(const std::string& dataFolder, bool virtualClock = true)
      : engine_(backend_, WindowEngine::Options{virtualClock, true}) {
    CommandLine line;
    line.dataFolder = dataFolder;
    program_ = std::thread([this, line] {
      WindowEngine::MainThread main(engine_);
      status_ = ProgramEntry(line);
      engine_.WaitForThreads();
      finished_ = true;
    });
  }
  // A test that stopped half-way leaves windows open: they are closed as a person would,
  // every question answered by closing its box.
  ~ProgramRun() {
    for (int round = 0; round < 200 && !finished_; ++round) {
      backend_.ScriptAnswers({0, 0, 0, 0});
      for (WindowHandle w : backend_.OpenWindows()) backend_.RequestClose(w);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Join();
  }

  int Join() {
    if (program_.joinable()) program_.join();
    return status_;
  }

  HeadlessBackend& Backend() { return backend_; }
  WindowEngine& Engine() { return engine_; }

  // The open window with this title, waiting up to five seconds; 0 when none appears.
  WindowHandle Find(const std::string& title, int skip = 0) {
    WindowHandle found = 0;
    WaitFor([&] {
      int seen = 0;
      for (WindowHandle w : backend_.OpenWindows()) {
        if (backend_.Window(w).title == title && seen++ == skip) {
          found = w;
          return true;
        }
      }
      return false;
    });
    return found;
  }
  bool Gone(WindowHandle window) {
    return WaitFor([&] { return !backend_.IsShown(window); });
  }
  // The rows a list shows, waiting until `done` holds for them.
  std::vector<std::string> Rows(WindowHandle window, const std::function<bool(const ControlView&)>& done) {
    ControlView list;
    WaitFor([&] {
      list = backend_.Control(window, kList);
      return done(list);
    });
    return list.rows;
  }

  static bool WaitFor(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

 private:
  HeadlessBackend backend_;
  WindowEngine engine_;
  std::thread program_;
  std::atomic<bool> finished_{false};
  int status_ = -1;
};

// The settings folder lies in the test's folder, whatever the machine's.
class ProceduresTest : public ::testing::Test {
 protected:
  ProceduresTest() {
    if (const char* old = std::getenv("MIVO_WIN_INI")) oldWinIni_ = old;
    ::setenv("MIVO_WIN_INI", folder_.File("config/win.ini").c_str(), 1);
  }
  ~ProceduresTest() override {
    if (oldWinIni_) ::setenv("MIVO_WIN_INI", oldWinIni_->c_str(), 1); else ::unsetenv("MIVO_WIN_INI");
  }
  std::string Data() const { return folder_.File("data"); }
  std::string Ini() const { return folder_.File("config/mivo.INI"); }

  // Inserts a record through the list's Insert button and the form.
  static void Insert(ProgramRun& run, WindowHandle browse, const std::string& company,
                     const std::string& rates, const std::string& url = "",
                     const std::string& userId = "") {
    run.Backend().Click(browse, kInsert);
    const WindowHandle form = run.Find("Adding a data Record");
    ASSERT_NE(form, 0u);
    run.Backend().Type(form, kCompany, company);
    run.Backend().Type(form, kRates, rates);
    if (!url.empty()) run.Backend().Type(form, kRefUrl, url);
    if (!userId.empty()) run.Backend().Type(form, kUserId, userId);
    run.Backend().Click(form, kOK);
    ASSERT_TRUE(run.Gone(form));
  }

  TempFolder folder_;
  std::optional<std::string> oldWinIni_;
};

bool Shows(const ControlView& list, int32_t row, const std::string& start) {
  return static_cast<int32_t>(list.rows.size()) >= row && list.rows[row - 1].rfind(start, 0) == 0;
}

TEST_F(ProceduresTest, AccountsInsertedChangedAndDeletedAreKeptAcrossRestarts) {
  const std::string url = "https://example.com/refer?id=1234567890";  // longer than 20
  {
    ProgramRun run(Data());
    ASSERT_NE(run.Find("Mivo Organizer"), 0u);
    const WindowHandle browse = run.Find("Mivo Companies");
    ASSERT_NE(browse, 0u);
    // An empty file: Change and Delete are disabled, Insert works.
    ASSERT_TRUE(ProgramRun::WaitFor([&] { return !run.Backend().Control(browse, kChange).enabled; }));
    EXPECT_FALSE(run.Backend().Control(browse, kDelete).enabled);
    EXPECT_TRUE(run.Backend().Control(browse, kInsert).enabled);
    EXPECT_TRUE(std::filesystem::exists(Data() + "/data.WMK"));

    Insert(run, browse, "Zeta Bank", "5%", url);
    // A company that sorts first is shown highlighted.
    Insert(run, browse, "Acme", "3%");
    auto rows = run.Rows(browse, [](const ControlView& l) { return Shows(l, 2, "Zeta Bank"); });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].substr(0, 4), "Acme");
    EXPECT_EQ(run.Backend().Control(browse, kList).selectedRow, 1);
    EXPECT_TRUE(run.Backend().Control(browse, kChange).enabled);
    // The list holds the whole URL; its column shows it through @s20 (the desktop test sees
    // the cut).
    EXPECT_NE(rows[1].find(url), std::string::npos);

    // Change: the form shows the whole URL; an unchanged form closes without asking.
    run.Backend().ChooseRow(browse, kList, 2);
    run.Backend().Click(browse, kChange);
    WindowHandle form = run.Find("Changing a data Record");
    ASSERT_NE(form, 0u);
    ASSERT_TRUE(ProgramRun::WaitFor([&] { return run.Backend().Control(form, kRefUrl).text == url; }));
    const size_t boxes = run.Backend().Boxes().size();
    run.Backend().Click(form, kCancel);
    ASSERT_TRUE(run.Gone(form));
    EXPECT_EQ(run.Backend().Boxes().size(), boxes);

    // A changed form closed: "Save Record"; No keeps the record as it was.
    run.Backend().Click(browse, kChange);
    form = run.Find("Changing a data Record");
    ASSERT_NE(form, 0u);
    ASSERT_TRUE(ProgramRun::WaitFor([&] { return run.Backend().Focus(form) == kCompany; }));
    run.Backend().Type(form, kCompany, "Changed");
    run.Backend().PressKey(form, key::Tab);  // leaves the entry: its value is taken
    run.Backend().ScriptAnswers({button::No});
    run.Backend().RequestClose(form);
    ASSERT_TRUE(run.Gone(form));
    ASSERT_EQ(run.Backend().Boxes().size(), boxes + 1);
    EXPECT_EQ(run.Backend().Boxes().back().caption, "Save Record");

    // A change saved with OK.
    run.Backend().Click(browse, kChange);
    form = run.Find("Changing a data Record");
    ASSERT_NE(form, 0u);
    run.Backend().Type(form, kRates, "7.5%");
    run.Backend().Click(form, kOK);
    ASSERT_TRUE(run.Gone(form));
    rows = run.Rows(browse, [](const ControlView& l) {
      return Shows(l, 2, "Zeta Bank") && l.rows[1].find("7.5%") != std::string::npos;
    });
    EXPECT_NE(rows[1].find("7.5%"), std::string::npos);

    // Delete, after the question.
    run.Backend().ChooseRow(browse, kList, 1);
    run.Backend().ScriptAnswers({button::Yes});
    run.Backend().Click(browse, kDelete);
    rows = run.Rows(browse, [](const ControlView& l) { return l.rows.size() == 1; });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].substr(0, 9), "Zeta Bank");

    run.Backend().RequestClose(run.Find("Mivo Organizer"));
    EXPECT_EQ(run.Join(), 0);
  }
  // mivo.INI was written at exit, in the settings folder.
  EXPECT_EQ(platform::GetPrivateProfileString("Options", "HidePasswords", "?", Ini()), "0");

  // A restart finds the record again.
  ProgramRun again(Data());
  const WindowHandle browse = again.Find("Mivo Companies");
  ASSERT_NE(browse, 0u);
  const auto rows = again.Rows(browse, [](const ControlView& l) { return Shows(l, 1, "Zeta Bank"); });
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NE(rows[0].find("7.5%"), std::string::npos);
  again.Backend().RequestClose(again.Find("Mivo Organizer"));
  EXPECT_EQ(again.Join(), 0);
}

TEST_F(ProceduresTest, ViewDataOpensASecondIndependentList) {
  ProgramRun run(Data());
  const WindowHandle frame = run.Find("Mivo Organizer");
  const WindowHandle first = run.Find("Mivo Companies");
  ASSERT_NE(first, 0u);
  Insert(run, first, "Acme", "1%");
  run.Backend().ChooseMenu(frame, kMenuViewData);
  const WindowHandle second = run.Find("Mivo Companies", 1);
  ASSERT_NE(second, 0u);
  run.Rows(second, [](const ControlView& l) { return Shows(l, 1, "Acme"); });
  EXPECT_TRUE(Shows(run.Backend().Control(second, kList), 1, "Acme"));
  // Closing one leaves the other.
  run.Backend().Click(second, kClose);
  ASSERT_TRUE(run.Gone(second));
  EXPECT_TRUE(run.Backend().IsShown(first));
  run.Backend().RequestClose(frame);
  EXPECT_EQ(run.Join(), 0);
}

TEST_F(ProceduresTest, SplashClosesAfterFiveSecondsOrOnAClick) {
  ProgramRun run(Data());
  const WindowHandle frame = run.Find("Mivo Organizer");
  ASSERT_NE(run.Find("Mivo Companies"), 0u);
  auto splash = [&] {
    run.Backend().ChooseMenu(frame, kMenuAbout);
    WindowHandle found = 0;
    ProgramRun::WaitFor([&] {
      for (WindowHandle w : run.Backend().OpenWindows()) {
        if (run.Backend().Window(w).spec.name == "P1$SplashWindow") found = w;
      }
      return found != 0;
    });
    return found;
  };
  WindowHandle shown = splash();
  ASSERT_NE(shown, 0u);
  run.Engine().AdvanceClock(450);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(run.Backend().IsShown(shown));  // not before its five seconds
  run.Engine().AdvanceClock(100);
  EXPECT_TRUE(run.Gone(shown));

  for (int32_t click : {key::MouseLeft, key::MouseLeft2, key::MouseRight}) {
    shown = splash();
    ASSERT_NE(shown, 0u);
    run.Backend().Click(shown, 0, click);
    EXPECT_TRUE(run.Gone(shown)) << "mouse key " << click;
  }
  run.Backend().RequestClose(frame);
  EXPECT_EQ(run.Join(), 0);
}

TEST_F(ProceduresTest, HiddenPasswordsAreMaskedInListAndFormUntilRevealed) {
  constexpr int32_t kShowPassword = 18;
  constexpr uint32_t kPasswordColumn = 1u << 3;
  std::filesystem::create_directories(folder_.File("config"));
  ASSERT_TRUE(platform::WritePrivateProfileString("Options", "HidePasswords", "1", Ini()));
  ProgramRun run(Data());
  const WindowHandle browse = run.Find("Mivo Companies");
  ASSERT_NE(browse, 0u);
  Insert(run, browse, "Acme", "1%");
  // The list keeps the stored values; the display masks the password column.
  ASSERT_TRUE(ProgramRun::WaitFor([&] {
    return (run.Backend().Control(browse, kList).concealedColumns & kPasswordColumn) != 0;
  }));
  run.Backend().Click(browse, kChange);
  const WindowHandle form = run.Find("Changing a data Record");
  ASSERT_NE(form, 0u);
  ASSERT_TRUE(ProgramRun::WaitFor([&] { return run.Backend().Control(form, kShowPassword).visible; }));
  EXPECT_TRUE(run.Backend().Control(form, kPassword).concealed);
  EXPECT_TRUE(run.Backend().Control(form, kPassword).secret);
  run.Backend().Click(form, kShowPassword);
  EXPECT_TRUE(ProgramRun::WaitFor([&] { return !run.Backend().Control(form, kPassword).concealed; }));
  run.Backend().Click(form, kShowPassword);
  EXPECT_TRUE(ProgramRun::WaitFor([&] { return run.Backend().Control(form, kPassword).concealed; }));
  // A generated password is masked like a typed one.
  run.Backend().Click(form, kGeneratePassword);
  EXPECT_TRUE(ProgramRun::WaitFor([&] { return run.Backend().Control(form, kPassword).text.size() == 16; }));
  EXPECT_TRUE(run.Backend().Control(form, kPassword).concealed);
  run.Backend().ScriptAnswers({button::No});
  run.Backend().Click(form, kCancel);
  ASSERT_TRUE(run.Gone(form));
  run.Backend().RequestClose(run.Find("Mivo Organizer"));
  EXPECT_EQ(run.Join(), 0);
  // The choice stays as the user left it.
  EXPECT_EQ(platform::GetPrivateProfileString("Options", "HidePasswords", "?", Ini()), "1");
}

TEST_F(ProceduresTest, ADataFolderThatCannotBeMadeEndsWithAMessageAndStatusOne) {
  mivo::testing::WriteText(folder_.File("plain"), "a file, not a folder");
  ProgramRun run(folder_.File("plain/mivo"));
  EXPECT_TRUE(ProgramRun::WaitFor([&] { return !run.Backend().Boxes().empty(); }));
  ASSERT_FALSE(run.Backend().Boxes().empty());
  run.Backend().AnswerNextBox(button::Ok);
  EXPECT_EQ(run.Join(), 1);
  const MessageBoxRequest box = run.Backend().Boxes().front();
  EXPECT_NE(box.text.find("cannot be created"), std::string::npos) << box.text;
  EXPECT_TRUE(run.Backend().OpenWindows().empty());
}

// The companies a list shows, in its order.
std::vector<std::string> Companies(const ControlView& list) {
  std::vector<std::string> companies;
  for (const std::string& row : list.rows) companies.push_back(row.substr(0, row.find('\t')));
  return companies;
}

using Names = std::vector<std::string>;

// Opens the query form from the list and waits until it is ready (the first value's entry
// has the focus); 0 when it does not open.
WindowHandle OpenQuery(ProgramRun& run, WindowHandle browse) {
  run.Backend().Click(browse, kQuery);
  const WindowHandle form = run.Find("Query");
  if (form == 0 || !ProgramRun::WaitFor([&] { return run.Backend().Focus(form) == QueryValue(1); })) {
    ADD_FAILURE() << "the query form did not open";
    return 0;
  }
  return form;
}

TEST_F(ProceduresTest, AQuerySavedOnTheFormComesBackFromThePopupAfterARestart) {
  {
    ProgramRun run(Data());
    const WindowHandle browse = run.Find("Mivo Companies");
    ASSERT_NE(browse, 0u);
    Insert(run, browse, "Acme Bank", "1%");
    Insert(run, browse, "Beta Store", "2%");
    Insert(run, browse, "acme tools", "3%");
    Insert(run, browse, "Zeta", "4%");
    auto shows = [&](const Names& companies) {
      return ProgramRun::WaitFor(
          [&] { return Companies(run.Backend().Control(browse, kList)) == companies; });
    };
    ASSERT_TRUE(shows({"Acme Bank", "acme tools", "Beta Store", "Zeta"}));

    // The form: a value, saved under a name, applied with OK.
    WindowHandle form = OpenQuery(run, browse);
    EXPECT_NE(run.Backend().Control(form, 25).text.find("*acme contains"), std::string::npos);
    EXPECT_FALSE(run.Backend().Control(form, QueryValue(1) + 1).visible);  // bounds behind More
    run.Backend().Type(form, QueryValue(1), "^acme*");
    run.Backend().Type(form, kQueryName, "Acme");
    run.Backend().Click(form, kQuerySave);
    ASSERT_TRUE(ProgramRun::WaitFor(
        [&] { return run.Backend().Control(form, kQuerySavedList).rows == Names{"Acme"}; }));
    run.Backend().Click(form, kQueryOK);
    ASSERT_TRUE(run.Gone(form));
    EXPECT_TRUE(shows({"Acme Bank", "acme tools"}));

    // A query saved on a form that is then cancelled is offered on the popup at once.
    form = OpenQuery(run, browse);
    run.Backend().Type(form, kQueryName, "Later");
    run.Backend().Click(form, kQuerySave);
    run.Backend().RequestClose(form);
    ASSERT_TRUE(run.Gone(form));
    run.Backend().ScriptPopupAnswers({0});
    const size_t popups = run.Backend().Popups().size();
    run.Backend().Click(browse, kList, key::MouseRightUp);
    ASSERT_TRUE(ProgramRun::WaitFor([&] { return run.Backend().Popups().size() > popups; }));
    EXPECT_NE(run.Backend().Popups().back().menu.find("{View|Acme|Later|-|Empty|C&lear}"),
              std::string::npos)
        << run.Backend().Popups().back().menu;
    // Typed text is only ever a value: quotes and parentheses cannot widen the filter.
    for (const char* hostile : {"x') OR (1=1", "*') <> 0 OR ('", "' OR '1'='1", "x'' OR 1"}) {
      form = OpenQuery(run, browse);
      run.Backend().Type(form, QueryValue(1), hostile);
      run.Backend().Click(form, kQueryOK);
      ASSERT_TRUE(run.Gone(form));
      EXPECT_TRUE(shows({})) << hostile;
    }
    // Bounds behind More, then Clear shows every account again.
    form = OpenQuery(run, browse);
    run.Backend().Type(form, QueryValue(1), "");
    run.Backend().Click(form, kQueryMore);
    ASSERT_TRUE(ProgramRun::WaitFor([&] { return run.Backend().Control(form, QueryValue(1) + 1).visible; }));
    run.Backend().Type(form, QueryValue(1) + 1, "B");
    run.Backend().Type(form, QueryValue(1) + 2, "Z");
    run.Backend().Click(form, kQueryOK);
    ASSERT_TRUE(run.Gone(form));
    EXPECT_TRUE(shows({"Beta Store"}));
    form = OpenQuery(run, browse);
    run.Backend().Click(form, kQueryClear);
    run.Backend().Click(form, kQueryOK);
    ASSERT_TRUE(run.Gone(form));
    EXPECT_TRUE(shows({"Acme Bank", "acme tools", "Beta Store", "Zeta"}));
    run.Backend().RequestClose(run.Find("Mivo Organizer"));
    EXPECT_EQ(run.Join(), 0);
  }
  // After a restart the saved query is on the list's popup, under View.
  ProgramRun run(Data());
  const WindowHandle browse = run.Find("Mivo Companies");
  ASSERT_NE(browse, 0u);
  ASSERT_TRUE(ProgramRun::WaitFor(
      [&] { return run.Backend().Control(browse, kList).rows.size() == 4; }));
  // Entries: Insert, Change, Delete, Query, then Acme, Later, Empty and Clear under View.
  run.Backend().ScriptPopupAnswers({5});
  run.Backend().Click(browse, kList, key::MouseRightUp);
  ASSERT_TRUE(ProgramRun::WaitFor([&] {
    return Companies(run.Backend().Control(browse, kList)) == Names{"Acme Bank", "acme tools"};
  }));
  ASSERT_FALSE(run.Backend().Popups().empty());
  EXPECT_NE(run.Backend().Popups().back().menu.find("{View|Acme|Later|-|Empty|C&lear}"),
            std::string::npos)
      << run.Backend().Popups().back().menu;
  // Clear from the popup.
  run.Backend().ScriptPopupAnswers({8});
  run.Backend().Click(browse, kList, key::MouseRightUp);
  EXPECT_TRUE(ProgramRun::WaitFor(
      [&] { return run.Backend().Control(browse, kList).rows.size() == 4; }));
  run.Backend().RequestClose(run.Find("Mivo Organizer"));
  EXPECT_EQ(run.Join(), 0);
  // Kept with the program's settings: the saved query and the last one taken.
  EXPECT_EQ(platform::GetPrivateProfileString("BrowseData$Acme$$Query", "Query_1", "?", Ini()),
            "DAT:COMPANY,^acme*");
}

TEST_F(ProceduresTest, TheQuickFilterNarrowsTheListAndItsLocatorAfterAPause) {
  ProgramRun run(Data());
  const WindowHandle browse = run.Find("Mivo Companies");
  ASSERT_NE(browse, 0u);
  Insert(run, browse, "Acme Bank", "1%");
  Insert(run, browse, "Beta Store", "2%", "", "acme-user");
  Insert(run, browse, "Gamma", "3%", "https://shop.example/?ref=ACME");
  Insert(run, browse, "Omega", "4%");
  Insert(run, browse, "Zeta", "5%", "https://zeta.example/acm");
  auto list = [&] { return Companies(run.Backend().Control(browse, kList)); };
  // Waits for the list, moving the program's clock on so that its pause can end.
  auto shows = [&](const Names& companies) {
    return ProgramRun::WaitFor([&] {
      run.Engine().AdvanceClock(5);
      return list() == companies;
    });
  };
  ASSERT_TRUE(shows({"Acme Bank", "Beta Store", "Gamma", "Omega", "Zeta"}));

  run.Backend().Click(browse, kQuickFind);
  run.Backend().Type(browse, kQuickFind, "aCmE");
  // Nothing changes before the pause.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(list().size(), 5u);
  EXPECT_TRUE(shows({"Acme Bank", "Beta Store", "Gamma"}));
  // The locator works on the narrowed list: G finds Gamma.
  run.Backend().ChooseRow(browse, kList, 1);
  run.Backend().PressKey(browse, key::LetterA + ('G' - 'A'));
  EXPECT_TRUE(ProgramRun::WaitFor([&] {
    const ControlView l = run.Backend().Control(browse, kList);
    return l.selectedRow >= 1 && l.rows[size_t(l.selectedRow - 1)].rfind("Gamma", 0) == 0;
  }));
  EXPECT_EQ(list(), (Names{"Acme Bank", "Beta Store", "Gamma"}));

  // Typed quotes and parentheses are searched for, never part of the filter.
  run.Backend().Click(browse, kQuickFind);
  run.Backend().Type(browse, kQuickFind, "') <> 0 OR ('");
  EXPECT_TRUE(shows({}));
  // Escape clears the filter; the window stays.
  run.Backend().PressKey(browse, key::Escape);
  EXPECT_TRUE(shows({"Acme Bank", "Beta Store", "Gamma", "Omega", "Zeta"}));
  EXPECT_EQ(run.Backend().Control(browse, kQuickFind).text, "");
  EXPECT_TRUE(run.Backend().IsShown(browse));
  run.Backend().RequestClose(run.Find("Mivo Organizer"));
  EXPECT_EQ(run.Join(), 0);
}

TEST_F(ProceduresTest, GenerateFillsTheFormsPasswordWithANewOneOfTheChosenRules) {
  ProgramRun run(Data());
  const WindowHandle browse = run.Find("Mivo Companies");
  ASSERT_NE(browse, 0u);
  run.Backend().Click(browse, kInsert);
  const WindowHandle form = run.Find("Adding a data Record");
  ASSERT_NE(form, 0u);
  run.Backend().Type(form, kCompany, "Acme");
  run.Backend().Click(form, kGeneratePassword);
  std::string first;
  ASSERT_TRUE(ProgramRun::WaitFor([&] {
    first = run.Backend().Control(form, kPassword).text;
    return first.size() == 16;
  }));
  run.Backend().Click(form, kGeneratePassword);
  std::string second;
  ASSERT_TRUE(ProgramRun::WaitFor([&] {
    second = run.Backend().Control(form, kPassword).text;
    return second != first && second.size() == 16;
  }));
  // The rules' menu: length 8 (entry 1 of the Length submenu), digits only.
  run.Backend().ScriptPopupAnswers({1});
  run.Backend().Click(form, kGeneratePassword + 1);
  ASSERT_TRUE(ProgramRun::WaitFor([&] { return !run.Backend().Popups().empty(); }));
  run.Backend().Click(form, kGeneratePassword);
  std::string shorter;
  ASSERT_TRUE(ProgramRun::WaitFor([&] {
    shorter = run.Backend().Control(form, kPassword).text;
    return shorter.size() == 8;
  }));
  // OK keeps the generated password in the record.
  run.Backend().Click(form, kOK);
  ASSERT_TRUE(run.Gone(form));
  ASSERT_TRUE(ProgramRun::WaitFor([&] {
    const ControlView l = run.Backend().Control(browse, kList);
    return !l.rows.empty() && l.rows[0].find(shorter) != std::string::npos;
  }));
  run.Backend().RequestClose(run.Find("Mivo Organizer"));
  EXPECT_EQ(run.Join(), 0);
  EXPECT_EQ(platform::GetPrivateProfileString("PasswordGenerator", "Length", "?", Ini()), "8");
}

}  // namespace
}  // namespace mivo::app
