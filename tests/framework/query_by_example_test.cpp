// Query by example: value syntax, canonical operators, every term form, refused values,
// saved queries in a real INI file and the quick popup that offers them.
#include <gtest/gtest.h>

#include "framework/error_manager.h"
#include "framework/query_by_example.h"
#include "framework/ini_file.h"
#include "framework/popup.h"
#include "runtime/window/event_codes.h"
#include "tests/framework/file_fixture.h"

namespace mivo::testing {
namespace {

TEST(QueryOperators, CanonicalForms) {
  const struct {
    const char* typed;
    const char* canonical;
  } cases[] = {{"=", "="}, {"=<", "<="}, {"=>", ">="}, {"=<>", "<>"}, {"=~", "~="},
               {">=", ">="}, {"==", "="}, {"<>=", "<>"}, {">", ">"}};
  for (const auto& c : cases) EXPECT_EQ(QueryClass::CanonicalOperator(c.typed), c.canonical) << c.typed;
  EXPECT_EQ(QueryClass::Quote("O'Neil"), "'O''Neil'");
}

class QueryTest : public ManagerTest {
 protected:
  QueryTest() {
    ini_.Init(folder_.File("mivo.INI"));
    query_.Init(&ini_, "BrowseData", &errors_);
    query_.AddItem("DAT:COMPANY", "Company", "S20");
    query_.AddItem("DAT:RATE", "Rate", "N10.2");
    query_.AddItem("DAT:NOTE", "Note", "@s40");
  }
  ~QueryTest() override {
    query_.Kill();
    ini_.Kill();
  }
  QueryField& F(int i) { return query_.Fields[size_t(i)]; }
  INIClass ini_;
  QueryClass query_;
};

TEST_F(QueryTest, EachValueFormGivesItsTerm) {
  const struct {
    int field;
    const char* middle;
    const char* filter;
  } cases[] = {
      {0, "*acme", "INSTRING('acme',DAT:COMPANY,1,1) <> 0"},
      {0, "^*acme", "INSTRING('ACME',UPPER(DAT:COMPANY),1,1) <> 0"},
      {0, "abc*", "SUB(DAT:COMPANY,1,3) = 'abc'"},
      {0, "O'Neil", "(DAT:COMPANY = 'O''Neil')"},
      {0, "<>x", "(DAT:COMPANY <> 'x')"},
      {1, ">100", "(DAT:RATE >= 100)"},
      {1, "<>", "(DAT:RATE <> 0)"},
      {1, "~5", "(DAT:RATE ~= 5)"},
      {1, "*12", "INSTRING('12',UPPER(FORMAT(DAT:RATE,@N10.2)),1,1) <> 0"},
      {2, "x'y", "(DAT:NOTE = 'x''y')"},
  };
  for (const auto& c : cases) {
    query_.ClearQuery();
    F(0).Name = "DAT:COMPANY";
    F(c.field).Middle = c.middle;
    EXPECT_EQ(query_.GetFilter(), c.filter) << c.middle;
  }
  EXPECT_EQ(BoxCount(), 0u);

  query_.ClearQuery();
  F(0).Middle = "acme";
  F(1).Low = "10";
  F(1).High = "20";
  EXPECT_EQ(query_.GetFilter(),
            "(DAT:COMPANY = 'acme') AND (DAT:RATE > 10) AND (DAT:RATE < 20)");
  F(1).Middle = "10";
  EXPECT_EQ(query_.GetFilter(),
            "(DAT:COMPANY = 'acme') AND (DAT:RATE >= 10) AND (DAT:RATE < 20)");
}

TEST_F(QueryTest, TypedTextCannotBreakOutOfANumericTerm) {
  for (const char* attack : {"1) OR (1=1", "0 OR DAT:RATE", "abc", "1'"}) {
    query_.ClearQuery();
    F(1).Middle = attack;
    F(1).ForceEditPicture = 1;
    F(0).Middle = "acme";
    backend_.ScriptAnswers({button::Ok});
    EXPECT_EQ(query_.GetFilter(), "(DAT:COMPANY = 'acme')") << attack;
    EXPECT_EQ(query_.Refused, (std::vector<std::string>{"DAT:RATE"}));
    EXPECT_EQ(LastBox().caption, "Invalid Query Value");
  }
}

TEST_F(QueryTest, ItsMessageIsAddedOnceAndAProgramsOwnWordingStays) {
  const size_t rows = errors_.Errors->size();
  query_.Init(&ini_, "BrowseData", &errors_);
  QueryClass second;
  second.Init(&ini_, "BrowseReport", &errors_);
  EXPECT_EQ(errors_.Errors->size(), rows);

  // The program words the message its own way; later Inits leave it in force.
  static const std::vector<uint8_t> own = PackErrorBlock(std::vector<ErrorDefinition>{
      {QueryClass::kValueNotNumber, LevelNotify, "Not A Number", "Type digits for %Field."}});
  errors_.AddErrors(own);
  query_.Init(&ini_, "BrowseData", &errors_);
  second.Init(&ini_, "BrowseReport", &errors_);
  EXPECT_EQ(errors_.Errors->size(), rows + 1);
  query_.AddItem("DAT:RATE", "Rate", "N10.2");
  query_.Fields[0].Middle = "abc";
  query_.Fields[0].ForceEditPicture = 1;
  backend_.ScriptAnswers({button::Ok});
  EXPECT_EQ(query_.GetFilter(), "");
  EXPECT_EQ(LastBox().caption, "Not A Number");
  second.Kill();
}

TEST_F(QueryTest, SavedQueriesComeBackAndDroppedColumnsAreReported) {
  F(0).Middle = "^acme";
  query_.GetFilter();  // wraps the name in UPPER(...)
  F(1).Middle = ">5";
  query_.Save("Mine");
  query_.Save("tsMRU");

  query_.ClearQuery();
  query_.Restore("Mine");
  EXPECT_EQ(F(0).Middle, "^acme");  // stored case-blind, the caret is not doubled
  EXPECT_EQ(F(1).Middle, ">5");

  SectorQueue saved;
  query_.GetQueries(saved);
  ASSERT_EQ(saved.Rows.Records(), 1u);
  saved.Rows.Get(1);
  EXPECT_STREQ(saved.Record.Item, "Mine");

  // A column that is no longer a query field.
  QueryClass other;
  other.Init(&ini_, "BrowseData", &errors_);
  other.AddItem("DAT:RATE", "Rate", "N10.2");
  backend_.ScriptAnswers({button::Ok, button::Ok});
  const size_t shown = BoxCount();
  other.Restore("Mine");
  ASSERT_EQ(BoxCount(), shown + 2);  // DAT:COMPANY and DAT:NOTE are dropped
  EXPECT_EQ(Boxes()[shown].caption, "Unsupported QBE Column");
  EXPECT_EQ(Boxes()[shown].text,
            "The saved QBE column, UPPER(DAT:COMPANY) is not supported. It will be dropped from "
            "the query.");
  EXPECT_EQ(other.Fields[0].Middle, ">5");
}

// The quick popup on a browse's popup menu: its entries under the Query entry, and what
// choosing one does, with quick support on and off.
class QuickPopupTest : public QueryTest {
 protected:
  static constexpr int32_t kQueryButton = 1;
  QuickPopupTest() {
    WindowSpec spec;
    spec.name = "P1$Window";
    ControlSpec button;
    button.kind = ControlKind::Button;
    button.number = kQueryButton;
    button.rect = {0, 0, 40, 14};
    button.text = "&Query";
    spec.controls.push_back(button);
    engine_.Open(spec);
    popup_.Init();
    popup_.AddItemMimic("!&Query", kQueryButton, "&Query");
    popup_.AddItem("&Print", "Print");
  }
  // Chooses the n-th choosable entry of the menu as a person would.
  std::string Choose(int32_t entry) {
    backend_.ScriptPopupAnswers({entry});
    return popup_.Ask(10, 10);
  }
  PopupClass popup_;
};

TEST_F(QuickPopupTest, SavedQueriesAreOfferedAndTheChoiceIsRestoredAndKept) {
  F(0).Middle = "acme*";
  query_.Save("Mine");
  query_.ClearQuery();
  F(1).Middle = ">5";
  query_.Save("Alpha (rates)");
  query_.Save("tsMRU");  // never offered
  query_.ClearQuery();

  query_.SetQuickPopup(&popup_, kQueryButton);
  query_.SetQuickPopup(&popup_, kQueryButton);  // replaces, does not add twice
  EXPECT_EQ(popup_.GetMenuText(), "&Query|{View|Alpha (rates)|Mine|-|Empty|C&lear}|&Print");

  // Entries: 1 Query, 2 Alpha, 3 Mine, 4 Empty, 5 Clear, 6 Print.
  query_.QuickPopup = 1;
  EXPECT_EQ(Choose(3), std::string(QueryClass::kSavedEntry) + "Mine");
  // The entry asks the browse to take the choice: NewSelection for the query control.
  bool posted = false;
  for (int i = 0; i < 5 && !posted && engine_.AcceptNext(0); ++i) {
    posted = engine_.CurrentEvent() == event::NewSelection && engine_.CurrentField() == kQueryButton;
  }
  EXPECT_TRUE(posted);
  EXPECT_EQ(query_.Take(&popup_), 1);
  EXPECT_EQ(query_.GetFilter(), "SUB(DAT:COMPANY,1,4) = 'acme'");
  // Kept as the most recent query, which the popup does not offer.
  QueryClass again;
  again.Init(&ini_, "BrowseData", &errors_);
  again.AddItem("DAT:COMPANY", "Company", "S20");
  again.AddItem("DAT:RATE", "Rate", "N10.2");
  again.AddItem("DAT:NOTE", "Note", "@s40");
  again.Restore(QueryClass::kMostRecent);
  EXPECT_EQ(again.Fields[0].Middle, "acme*");
  EXPECT_EQ(again.QueryNames(), (std::vector<std::string>{"Alpha (rates)", "Mine"}));

  // Empty and Clear both clear the query, and the cleared query is the most recent one.
  for (int32_t entry : {4, 5}) {
    query_.Restore("Alpha (rates)");
    Choose(entry);
    EXPECT_EQ(query_.Take(&popup_), 1);
    EXPECT_EQ(query_.GetFilter(), "");
    again.Restore(QueryClass::kMostRecent);
    EXPECT_EQ(again.GetFilter(), "");
  }

  // Without quick support a choice is not the query's: nothing changes.
  query_.QuickPopup = 0;
  query_.Restore("Mine");
  Choose(2);
  EXPECT_EQ(query_.Take(&popup_), 0);
  EXPECT_EQ(F(0).Middle, "acme*");
  EXPECT_EQ(F(1).Middle, "");
}

TEST_F(QuickPopupTest, SavedQueriesOutliveTheSettingsObjectAndAMissingPopupIsAnAssertion) {
  F(0).Middle = "^*bank";
  query_.Save("Banks");
  query_.Kill();
  ini_.Kill();  // the program ends: the sector register is written

  INIClass ini;
  ini.Init(folder_.File("mivo.INI"));
  QueryClass restarted;
  restarted.Init(&ini, "BrowseData", &errors_);
  restarted.AddItem("DAT:COMPANY", "Company", "S20");
  restarted.AddItem("DAT:RATE", "Rate", "N10.2");
  restarted.AddItem("DAT:NOTE", "Note", "@s40");
  restarted.QuickPopup = 1;
  restarted.SetQuickPopup(&popup_, kQueryButton);
  EXPECT_EQ(popup_.GetMenuText(), "&Query|{View|Banks|-|Empty|C&lear}|&Print");
  Choose(2);
  EXPECT_EQ(restarted.Take(&popup_), 1);
  EXPECT_EQ(restarted.GetFilter(), "INSTRING('BANK',UPPER(DAT:COMPANY),1,1) <> 0");

  EXPECT_THROW(restarted.Take(nullptr), ProgramTerminated);
  EXPECT_EQ(Stops::assertion, "A quick query choice without a popup");
  EXPECT_THROW(restarted.SetQuickPopup(nullptr, kQueryButton), ProgramTerminated);
  EXPECT_EQ(Stops::assertion, "A quick query popup without a popup");
  restarted.Kill();
  ini.Kill();
  ini_.Init(folder_.File("mivo.INI"));
}

}  // namespace
}  // namespace mivo::testing
