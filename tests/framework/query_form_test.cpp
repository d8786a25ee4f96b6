// The query form driven headless: a second thread acts as the person at the screen. The
// values typed become the filter; a value that cannot be used is refused with its message
// and the person is put back in its entry; queries are saved and used again on the form.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "framework/query_form.h"
#include "framework/ini_file.h"
#include "runtime/window/headless_backend.h"
#include "tests/framework/file_fixture.h"

namespace mivo::testing {
namespace {

// The form's controls for three fields: headings 1-4, then four per row (prompt, value,
// from, to), the syntax line, the saved queries' heading and list, the name, Save, Use,
// More, Clear, OK and Cancel.
constexpr int32_t Value(int row) { return 2 + 4 * row; }
constexpr int32_t From(int row) { return Value(row) + 1; }
constexpr int32_t To(int row) { return Value(row) + 2; }
constexpr int32_t kSyntax = 17, kSaved = 19, kName = 20, kSave = 21, kUse = 22, kMore = 23, kClear = 24,
                  kOk = 25, kCancel = 26;

class QueryFormTest : public ManagerTest {
 protected:
  QueryFormTest() {
    ini_.Init(folder_.File("mivo.INI"));
    form_.Init(&ini_, "BrowseData", &errors_);
    form_.AddItem("DAT:COMPANY", "Company", "@s20");
    form_.AddItem("DAT:RATE", "Rate", "N10.2");
    form_.AddItem("DAT:NOTE", "Note", "@s40");
  }
  ~QueryFormTest() override {
    form_.Kill();
    ini_.Kill();
  }

  // Runs the form on this thread while `person` acts on another, once the form is ready
  // (the first value's entry has the focus).
  bool Ask(const std::function<void(WindowHandle)>& person) {
    const size_t before = backend_.WindowsCreated();
    std::thread actor([&] {
      backend_.WaitForWindowsCreated(before + 1);
      const WindowHandle w = backend_.OpenWindows().back();
      EXPECT_TRUE(WaitFor([&] { return backend_.Focus(w) == Value(1); }));
      person(w);
    });
    const bool ok = form_.Ask();
    actor.join();
    return ok;
  }
  static bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 500; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  INIClass ini_;
  QueryFormClass form_;
};

TEST_F(QueryFormTest, TypedValuesAndBoundsBecomeTheFilterAndCancelKeepsTheQuery) {
  EXPECT_TRUE(Ask([&](WindowHandle w) {
    EXPECT_EQ(backend_.Window(w).title, "Query");
    EXPECT_NE(backend_.Control(w, kSyntax).text.find("*acme contains"), std::string::npos);
    EXPECT_FALSE(backend_.Control(w, From(2)).visible);
    backend_.Type(w, Value(1), "^acme*");
    backend_.Click(w, kMore);
    WaitFor([&] { return backend_.Control(w, From(2)).visible; });
    backend_.Type(w, From(2), "10");
    backend_.Type(w, To(2), "20");
    backend_.Type(w, Value(3), "*it's");
    backend_.Click(w, kOk);
  }));
  EXPECT_EQ(form_.GetFilter(),
            "SUB(UPPER(DAT:COMPANY),1,4) = 'ACME' AND (DAT:RATE > 10) AND (DAT:RATE < 20) AND "
            "INSTRING('it''s',DAT:NOTE,1,1) <> 0");

  // The form shows the query as it is, bounds included; Cancel leaves it so.
  EXPECT_FALSE(Ask([&](WindowHandle w) {
    EXPECT_TRUE(WaitFor([&] { return backend_.Control(w, From(2)).visible; }));
    EXPECT_EQ(backend_.Control(w, Value(1)).text, "^acme*");
    EXPECT_EQ(backend_.Control(w, To(2)).text, "20");
    backend_.Type(w, Value(1), "other");
    backend_.Click(w, kCancel);
  }));
  EXPECT_EQ(form_.Fields[0].Middle, "^acme*");

  // Clear empties every value.
  EXPECT_TRUE(Ask([&](WindowHandle w) {
    backend_.Click(w, kClear);
    backend_.Click(w, kOk);
  }));
  EXPECT_EQ(form_.GetFilter(), "");
}

TEST_F(QueryFormTest, AValueThatIsNoNumberIsRefusedAndItsEntryTakesTheFocus) {
  form_.Fields[1].ForceEditPicture = 1;  // taken as typed: the picture does not clean it
  const size_t boxes = BoxCount();
  EXPECT_TRUE(Ask([&](WindowHandle w) {
    backend_.Type(w, Value(1), "acme");
    backend_.Type(w, Value(2), "5) OR (1=1");
    backend_.ScriptAnswers({button::Ok});
    backend_.Click(w, kOk);
    EXPECT_TRUE(WaitFor([&] { return BoxCount() == boxes + 1; }));
    EXPECT_TRUE(WaitFor([&] { return backend_.Focus(w) == Value(2); }));
    EXPECT_TRUE(backend_.IsShown(w));  // the form stays
    backend_.Type(w, Value(2), "5");
    backend_.Click(w, kOk);
  }));
  ASSERT_EQ(BoxCount(), boxes + 1);
  EXPECT_EQ(Boxes()[boxes].caption, "Invalid Query Value");
  EXPECT_NE(Boxes()[boxes].text.find("Rate"), std::string::npos);
  EXPECT_EQ(form_.GetFilter(), "(DAT:COMPANY = 'acme') AND (DAT:RATE = 5)");
}

TEST_F(QueryFormTest, QueriesAreSavedUnderUsableNamesAndUsedAgain) {
  EXPECT_TRUE(Ask([&](WindowHandle w) {
    backend_.Type(w, Value(1), "*bank");
    for (const char* refused : {"", "a$b", "tsMRU", "x]y", " lead"}) {
      backend_.Type(w, kName, refused);
      backend_.Click(w, kSave);
    }
    backend_.Type(w, kName, "Banks");
    backend_.Click(w, kSave);
    EXPECT_TRUE(WaitFor([&] { return backend_.Control(w, kSaved).rows == std::vector<std::string>{"Banks"}; }));
    backend_.Click(w, kClear);
    EXPECT_TRUE(WaitFor([&] { return backend_.Control(w, Value(1)).text.empty(); }));
    backend_.ChooseRow(w, kSaved, 1);
    backend_.Click(w, kUse);
    EXPECT_TRUE(WaitFor([&] { return backend_.Control(w, Value(1)).text == "*bank"; }));
    backend_.Click(w, kOk);
  }));
  EXPECT_EQ(form_.QueryNames(), std::vector<std::string>{"Banks"});
  EXPECT_EQ(form_.GetFilter(), "INSTRING('bank',DAT:COMPANY,1,1) <> 0");
}

}  // namespace
}  // namespace mivo::testing
