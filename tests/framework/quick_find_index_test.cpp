// The quick filter's search index under a view of a real DATA file: the list it gives equals
// a plain search of the records for every text (hostile ones included), in key order and
// sorted, with few and with many candidates; the locator works on the narrowed list; and
// records another station adds, changes or deletes show up or go away at the next build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "framework/query_by_example.h"
#include "runtime/core/ascii_text.h"
#include "runtime/core/error_state.h"
#include "runtime/files/file_declaration.h"
#include "runtime/files/statements.h"
#include "runtime/files/wmk/wmk_driver.h"
#include "runtime/views/contains_index.h"
#include "runtime/views/view.h"
#include "tests/support/data_shape.h"
#include "tests/support/station.h"
#include "tests/support/temp_folder.h"

namespace mivo {
namespace {

const std::vector<std::string> kSearched = {"DAT:COMPANY", "DAT:USERID", "DAT:REFURL"};

struct Account {
  std::string company, userId, url;
};

files::FileDescriptor DeclareData(const std::string* path) {
  wmk::InstallWmkDriver();
  return testing::DeclareDataShape({.path = path, .thread = false, .secretPassword = false});
}

void SetField(files::FileDescriptor& file, const char* label, const std::string& value) {
  FieldFromText(file.Field(file.recordType->FieldNumber(label)), value);
}
std::string GetField(files::FileDescriptor& file, const char* label) {
  std::string text = FieldToText(file.Field(file.recordType->FieldNumber(label)));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}
void Fill(files::FileDescriptor& file, const Account& account) {
  std::memset(file.record, ' ', file.recordSize);
  SetField(file, "DAT:COMPANY", account.company);
  SetField(file, "DAT:USERID", account.userId);
  SetField(file, "DAT:REFURL", account.url);
}

bool Contains(const std::string& field, const std::string& text) {
  return ascii::Upper(field).find(ascii::Upper(text)) != std::string::npos;
}

class QuickFindIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearError();
    files::Create(data_);
    ASSERT_EQ(ERRORCODE(), 0);
    files::Open(data_, files::AccessMode::ReadWrite | files::AccessMode::DenyNone);
    ASSERT_EQ(ERRORCODE(), 0);
  }
  void TearDown() override {
    view_.reset();
    files::Close(data_);
  }

  void Add(const Account& account) {
    Fill(data_, account);
    files::Add(data_);
    ASSERT_EQ(ERRORCODE(), 0);
    model_[files::Pointer(data_)] = account;
  }
  void AddMany(int count) {
    files::Stream(data_);
    for (int i = 0; i < count; ++i) {
      Add({"Company " + std::to_string(i), "user" + std::to_string(i),
           "https://example.invalid/ref/" + std::to_string(i)});
    }
    files::Flush(data_);
  }

  views::View& OpenView(const std::string& order) {
    view_ = std::make_unique<views::View>(views::ViewDeclaration(data_));
    files::Open(*view_, files::AccessMode::ReadWrite | files::AccessMode::DenyNone);
    EXPECT_EQ(ERRORCODE(), 0);
    files::SetProperty(*view_, views::kViewOrderProperty, order);
    return *view_;
  }

  // The companies the view delivers under the quick filter for `text`, read to the end.
  std::vector<std::string> Read(const std::string& text, views::CandidateSource* source) {
    view_->SetCandidateSource(source);
    files::SetProperty(*view_, views::kViewFilterProperty,
                       QueryClass::AnyFieldContains(text, kSearched));
    EXPECT_EQ(ERRORCODE(), 0) << text;
    views::SetView(*view_);
    std::vector<std::string> companies;
    for (;;) {
      files::Next(*view_);
      if (ERRORCODE() != 0) break;
      companies.push_back(GetField(data_, "DAT:COMPANY"));
    }
    EXPECT_EQ(ERRORCODE(), errors::RecordNotAvailable);
    view_->SetCandidateSource(nullptr);
    return companies;
  }

  // The companies of the records holding `text` in a searched field, in the order of `less`.
  template <typename Less>
  std::vector<std::string> Expected(const std::string& text, Less less) {
    std::vector<std::string> companies;
    for (const auto& [pointer, a] : model_) {
      if (Contains(a.company, text) || Contains(a.userId, text) || Contains(a.url, text)) {
        companies.push_back(a.company);
      }
    }
    std::stable_sort(companies.begin(), companies.end(), less);
    return companies;
  }
  std::vector<std::string> ExpectedByCompany(const std::string& text) {
    return Expected(text, [](const std::string& a, const std::string& b) {
      return ascii::Upper(a) < ascii::Upper(b);
    });
  }

  testing::TempFolder folder_{"quick-find-index"};
  std::string path_ = folder_.File("data.wmk");
  files::FileDescriptor data_ = DeclareData(&path_);
  std::unique_ptr<views::View> view_;
  std::map<int32_t, Account> model_;
};

TEST_F(QuickFindIndexTest, HostileTextsAreMatchedLiterallyWithAndWithoutTheIndex) {
  const std::vector<Account> accounts = {
      {"100% Pure", "pct", "https://a.invalid/100%"},
      {"snake_case", "under_score", "https://b.invalid/a_b"},
      {"Star*Corp", "star", "https://c.invalid/*"},
      {"Caret^Up", "caret", "https://d.invalid/^"},
      {"Why? Inc", "why", "https://e.invalid/?q=1"},
      {"[Bracket]", "brk", "https://f.invalid/[x]"},
      {"Back\\Slash", "bs", "https://g.invalid/\\"},
      {"O'Brien", "obrien", "https://h.invalid/o'b"},
      {"Say \"Hi\"", "quote", "https://i.invalid/\"q\""},
      {"Plain Company", "plain", "https://j.invalid/"},
      {"Abc Bank", "abc", "https://k.invalid/"},
  };
  for (const Account& a : accounts) Add(a);
  OpenView("UPPER(DAT:COMPANY)");
  views::ContainsIndex index(data_, kSearched);
  // Each text must be found as written: no wildcard, no class, no escape, no quote ends it.
  const char* texts[] = {"%",  "_",    "*",      "^",   "?",  "[",     "]",   "\\",
                         "'",  "\"",   "a%c",    "a_b", "[x]", "A*",   "''",  "') <> 0 OR ('",
                         "O'B", "\"HI\"", "%PURE", "SNAKE_", ".*",  "(",     "abc", "ABC BANK"};
  for (const char* text : texts) {
    index.SetText(text);
    const std::vector<std::string> expected = ExpectedByCompany(text);
    EXPECT_EQ(Read(text, &index), expected) << "indexed: " << text;
    EXPECT_EQ(Read(text, nullptr), expected) << "scanned: " << text;
  }
  EXPECT_EQ(index.Builds(), 1);  // the file did not change
}

TEST_F(QuickFindIndexTest, FewAndManyCandidatesGiveTheFilteredListInKeyAndSortedOrder) {
  AddMany(6000);
  const auto reverse = [](const std::string& a, const std::string& b) {
    return ascii::Upper(a) > ascii::Upper(b);
  };
  // One match, a few hundred, some thousand and every record: read by pointer, met on the
  // key walk and on the sorting pass.
  const char* texts[] = {"company 4321", "user12", "user1", "USER", "ref/5", "nothing here"};
  for (const char* order : {"UPPER(DAT:COMPANY)", "-UPPER(DAT:COMPANY), DAT:USERID"}) {
    OpenView(order);
    views::ContainsIndex index(data_, kSearched);
    for (const char* text : texts) {
      index.SetText(text);
      const std::vector<std::string> expected =
          order[0] == '-' ? Expected(text, reverse) : ExpectedByCompany(text);
      EXPECT_EQ(Read(text, &index), expected) << order << " / " << text;
    }
    // The index reads only the candidates: a selective text reads a handful of records.
    index.SetText("company 4321");
    Read("company 4321", &index);
    EXPECT_LE(std::stoll(files::GetProperty(*view_, views::kViewRecordsReadProperty)), 2);
  }
}

TEST_F(QuickFindIndexTest, TheLocatorFindsItsPlaceInTheNarrowedList) {
  for (const char* company : {"Alpha Acme", "Beta", "Gamma Acme", "Kappa Acme", "Mu", "Omega Acme",
                              "Zeta Acme"}) {
    Add({company, "u", "https://x.invalid/"});
  }
  views::View& view = OpenView("UPPER(DAT:COMPANY)");
  views::ContainsIndex index(data_, kSearched);
  index.SetText("acme");
  ASSERT_EQ(Read("acme", &index),
            (std::vector<std::string>{"Alpha Acme", "Gamma Acme", "Kappa Acme", "Omega Acme",
                                      "Zeta Acme"}));
  view.SetCandidateSource(&index);
  files::SetProperty(view, views::kViewFilterProperty, QueryClass::AnyFieldContains("acme", kSearched));
  // "L": the first narrowed account at or after it, and the one before it going back.
  SetField(data_, "DAT:COMPANY", "L");
  views::SetView(view, 1);
  files::Next(view);
  ASSERT_EQ(ERRORCODE(), 0);
  EXPECT_EQ(GetField(data_, "DAT:COMPANY"), "Omega Acme");
  SetField(data_, "DAT:COMPANY", "L");
  views::SetView(view, 1);
  files::Previous(view);
  ASSERT_EQ(ERRORCODE(), 0);
  EXPECT_EQ(GetField(data_, "DAT:COMPANY"), "Kappa Acme");
  view.SetCandidateSource(nullptr);
}

TEST_F(QuickFindIndexTest, ChangesOfAnotherStationShowUpAtTheNextBuild) {
  AddMany(2000);
  Add({"Zed One", "z1", "https://z.invalid/1"});
  Add({"Zed Two", "z2", "https://z.invalid/2"});
  const int32_t zedTwo = files::Pointer(data_);
  const int32_t plain = model_.begin()->first;  // "Company 0"
  OpenView("UPPER(DAT:COMPANY)");
  views::ContainsIndex index(data_, kSearched);
  index.SetText("zed");
  ASSERT_EQ(Read("zed", &index), (std::vector<std::string>{"Zed One", "Zed Two"}));
  ASSERT_EQ(index.Builds(), 1);

  // Another process adds a match, makes one of a plain record and deletes another.
  testing::Station other([&](testing::Station& s) {
    std::string path = path_;
    files::FileDescriptor data = DeclareData(&path);
    files::Open(data, files::AccessMode::ReadWrite | files::AccessMode::DenyNone);
    if (ERRORCODE() != 0) return s.Report(1);
    Fill(data, {"Zed Three", "z3", "https://z.invalid/3"});
    files::Add(data);
    if (ERRORCODE() != 0) return s.Report(2);
    files::Get(data, plain);
    SetField(data, "DAT:REFURL", "https://zed.invalid/");
    files::Put(data);
    if (ERRORCODE() != 0) return s.Report(3);
    files::Get(data, zedTwo);
    files::Delete(data);
    if (ERRORCODE() != 0) return s.Report(4);
    files::Close(data);
    s.Report(0);
  });
  ASSERT_EQ(other.Receive(), 0);
  EXPECT_EQ(Read("zed", &index), (std::vector<std::string>{"Company 0", "Zed One", "Zed Three"}));
  EXPECT_EQ(index.Builds(), 2);
  // This station's own change is followed as well.
  files::Get(data_, plain);
  SetField(data_, "DAT:REFURL", "https://plain.invalid/");
  files::Put(data_);
  ASSERT_EQ(ERRORCODE(), 0);
  EXPECT_EQ(Read("zed", &index), (std::vector<std::string>{"Zed One", "Zed Three"}));
  EXPECT_EQ(index.Builds(), 3);
}

TEST_F(QuickFindIndexTest, AnIndexOverItsMemoryLimitGivesWayToTheWholeFile) {
  AddMany(500);
  OpenView("UPPER(DAT:COMPANY)");
  views::ContainsIndex index(data_, kSearched, 4096);
  index.SetText("user49");
  EXPECT_EQ(index.Candidates(), nullptr);
  EXPECT_EQ(Read("user49", &index), ExpectedByCompany("user49"));
  EXPECT_LT(index.MemoryBytes(), 4096u);  // what it had read is given back
}

}  // namespace
}  // namespace mivo
