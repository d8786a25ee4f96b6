// BUILD of a dynamic INDEX with a filter over a real WMK file: the index holds an entry for
// exactly the records the filter (the expression language, fields by label or bare name)
// passes; a filter that does not compile fails with 800 and leaves the index as it was; an
// empty filter builds every record; OEM texts are filtered as the record buffer holds them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/error_state.h"
#include "runtime/files/file_declaration.h"
#include "runtime/files/record_filter.h"
#include "runtime/files/statements.h"
#include "runtime/files/wmk/wmk_driver.h"
#include "runtime/views/expression.h"
#include "runtime/views/view_record_filter.h"
#include "tests/support/temp_folder.h"

namespace mivo::views {
namespace {

using files::FileDescriptor;

using mivo::testing::TempFolder;

std::string Trimmed(const FieldRef& field) {
  std::string text = FieldToText(field);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Creates and opens a file for reading and writing; false with the error posted.
bool CreateAndOpen(FileDescriptor& file) {
  files::Create(file);
  if (ERRORCODE() != 0) return false;
  files::Open(file, files::AccessMode::ReadWrite | files::AccessMode::DenyNone);
  return ERRORCODE() == 0;
}

// ORD: COMPANY (STRING 20), CITY (STRING 10), AMOUNT (LONG); key 1 KeyCompany (unique),
// index 2 DynIndex (COMPANY to start with, rebuilt by the tests).
FileDescriptor DeclareOrders(const std::string* path, bool oem = false) {
  wmk::InstallWmkDriver();
  files::FileDeclaration declaration("ORD");
  declaration.Prefix("ORD").Driver("WMK").NameVariable(path).Create();
  if (oem) declaration.Oem();
  return declaration.String("COMPANY", 20, "@s20")
      .String("CITY", 10, "@s10")
      .Long("AMOUNT")
      .Key("KeyCompany", {"COMPANY"}, 0)
      .Index("DynIndex", {"COMPANY"}, files::KeyAttr::Dup)
      .Build();
}

class BuildFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreateAndOpen(file_)) << ERRORCODE() << " " << ERROR();
    // 30 records: C00..C29, every third in Oslo, the others in Rome, AMOUNT = 10 * i.
    for (int i = 0; i < 30; ++i) {
      file_.ClearRecord();
      const std::string company = (i < 10 ? "C0" : "C") + std::to_string(i);
      FieldFromText(file_.Field(1), company);
      FieldFromText(file_.Field(2), i % 3 == 0 ? "Oslo" : "Rome");
      FieldFromText(file_.Field(3), std::to_string(10 * i));
      files::Add(file_);
      ASSERT_EQ(ERRORCODE(), 0) << ERROR();
    }
  }
  void TearDown() override { files::Close(file_); }

  files::KeyDescriptor& Index() { return file_.Key(2); }

  // The COMPANY of every record the index holds, in its order.
  std::vector<std::string> WalkIndex() {
    std::vector<std::string> seen;
    files::Set(Index());
    EXPECT_EQ(ERRORCODE(), 0) << ERROR();
    for (;;) {
      files::Next(file_);
      if (ERRORCODE() != 0) break;
      seen.push_back(Trimmed(file_.Field(1)));
      if (seen.size() > 100) break;
    }
    EXPECT_EQ(ERRORCODE(), 33) << ERROR();  // the walk ends at the end of the index
    return seen;
  }

  // The COMPANY of every record for which `condition` holds, evaluated independently by the
  // expression language over the record buffer, walking the unique key.
  std::vector<std::string> Matching(const std::string& condition) {
    ExpressionBindings bindings;
    for (int n = 1; n <= 3; ++n) bindings.Bind(file_.FieldAt(n).label, file_.Field(n));
    Expression expression;
    EXPECT_TRUE(expression.Compile(condition, bindings)) << expression.ErrorMessage();
    std::vector<std::string> seen;
    files::Set(file_.Key(1));
    for (;;) {
      files::Next(file_);
      if (ERRORCODE() != 0) break;
      if (expression.IsTrue()) seen.push_back(Trimmed(file_.Field(1)));
    }
    return seen;
  }

  TempFolder dir_;
  std::string path_ = dir_.File("orders.wmk");
  FileDescriptor file_ = DeclareOrders(&path_);
};

TEST_F(BuildFilterTest, TheLanguageIsRegisteredWhereverItIsLinked) {
  EXPECT_NE(files::GetRecordFilterCompiler(), nullptr);
}

TEST_F(BuildFilterTest, FilteredIndexHoldsExactlyTheMatchingRecords) {
  // Bare names, descending by AMOUNT: the Oslo records above 50.
  files::Build(Index(), "-ORD:AMOUNT", "CITY = 'Oslo' AND AMOUNT > 50");
  ASSERT_EQ(ERRORCODE(), 0) << ERROR() << " / " << FILEERROR();
  const std::vector<std::string> expected = {"C27", "C24", "C21", "C18", "C15", "C12", "C09",
                                             "C06"};
  EXPECT_EQ(WalkIndex(), expected);
  // The same set the language picks when it reads each record itself.
  std::vector<std::string> independent = Matching("ORD:CITY = 'Oslo' AND ORD:AMOUNT > 50");
  EXPECT_EQ(independent.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(independent.rbegin(), independent.rend()), expected);

  // Labels work too, and a new filter replaces the old entries entirely.
  files::Build(Index(), "+ORD:COMPANY", "ORD:AMOUNT < 40 OR ORD:COMPANY = 'C29'");
  ASSERT_EQ(ERRORCODE(), 0) << ERROR() << " / " << FILEERROR();
  EXPECT_EQ(WalkIndex(), (std::vector<std::string>{"C00", "C01", "C02", "C03", "C29"}));

  // A filter no record passes leaves the index empty.
  files::Build(Index(), "+ORD:COMPANY", "AMOUNT > 10000");
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  EXPECT_TRUE(WalkIndex().empty());

  // The unique key still holds every record.
  EXPECT_EQ(Matching("1").size(), 30u);
}

TEST_F(BuildFilterTest, FilteredIndexSurvivesCloseAndReopen) {
  files::Build(Index(), "+ORD:COMPANY", "CITY = 'Rome' AND AMOUNT >= 250");
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  files::Close(file_);
  files::Open(file_, files::AccessMode::ReadWrite | files::AccessMode::DenyNone);
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  // The entries are in the file: the index still holds only the records that passed.
  EXPECT_EQ(WalkIndex(), (std::vector<std::string>{"C25", "C26", "C28", "C29"}));
}

TEST_F(BuildFilterTest, BadFilterFailsWith800AndLeavesTheIndex) {
  files::Build(Index(), "+ORD:AMOUNT", "AMOUNT < 30");
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  const std::vector<std::string> before = {"C00", "C01", "C02"};
  ASSERT_EQ(WalkIndex(), before);

  for (const char* bad : {"AMOUNT <", "NOPE = 1", "(CITY = 'Oslo'", "ORD:CITY = FOO(1)"}) {
    files::Build(Index(), "-ORD:COMPANY", bad);
    EXPECT_EQ(ERRORCODE(), kExpressionErrorCode) << bad;
    EXPECT_EQ(FILEERRORCODE(), kExpressionErrorCode) << bad;
    EXPECT_NE(FILEERROR().find("Expression"), std::string::npos) << bad << ": " << FILEERROR();
    // Neither the entries nor the components changed.
    EXPECT_EQ(WalkIndex(), before) << bad;
  }
  // The components were not touched either: a plain BUILD of the index orders by AMOUNT
  // (C00 first), not by the descending COMPANY the failed builds named.
  files::Build(Index());
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  const std::vector<std::string> all = WalkIndex();
  ASSERT_EQ(all.size(), 30u);
  EXPECT_EQ(all.front(), "C00");
  EXPECT_EQ(all.back(), "C29");
  // The message names the problem.
  files::Build(Index(), "+ORD:COMPANY", "NOPE = 1");
  EXPECT_NE(FILEERROR().find("NOPE"), std::string::npos) << FILEERROR();
}

TEST_F(BuildFilterTest, WithoutACompilerAFilterIsUnsupported) {
  files::Build(Index(), "+ORD:AMOUNT", "AMOUNT < 30");
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  files::SetRecordFilterCompiler(nullptr);
  files::Build(Index(), "-ORD:COMPANY", "AMOUNT < 50");
  const int error = ERRORCODE();
  // A BUILD without a filter needs no compiler.
  files::Build(Index(), "+ORD:AMOUNT", "");
  const int unfiltered = ERRORCODE();
  InstallRecordFilterCompiler();
  EXPECT_EQ(error, 80);
  EXPECT_EQ(unfiltered, 0);
  EXPECT_EQ(WalkIndex().size(), 30u);
}

TEST_F(BuildFilterTest, EmptyFilterBuildsEveryRecord) {
  files::Build(Index(), "+ORD:AMOUNT", "AMOUNT > 100");
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  ASSERT_EQ(WalkIndex().size(), 19u);

  files::Build(Index(), "-ORD:AMOUNT", "");
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  std::vector<std::string> all = WalkIndex();
  ASSERT_EQ(all.size(), 30u);
  EXPECT_EQ(all.front(), "C29");
  EXPECT_EQ(all.back(), "C00");

  // BUILD without a filter at all does the same.
  files::Build(Index(), "+ORD:COMPANY");
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  EXPECT_EQ(WalkIndex(), Matching("1"));
}

TEST(BuildFilterOemTest, OemTextIsFilteredAsTheRecordBufferHoldsIt) {
  TempFolder dir;
  const std::string path = dir.File("oem.wmk");
  FileDescriptor file = DeclareOrders(&path, true);
  ASSERT_TRUE(CreateAndOpen(file)) << ERRORCODE() << " " << ERROR();
  const char* cities[] = {"Z\xFCrich", "Zurich", "M\xE1laga", "Malaga", "Z\xFCrich"};
  for (int i = 0; i < 5; ++i) {
    file.ClearRecord();
    FieldFromText(file.Field(1), "C" + std::to_string(i));
    FieldFromText(file.Field(2), cities[i]);
    FieldFromText(file.Field(3), std::to_string(i));
    files::Add(file);
    ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  }
  files::Build(file.Key(2), "+ORD:AMOUNT", "CITY = 'Z\xFCrich' OR CITY = 'M\xE1laga'");
  ASSERT_EQ(ERRORCODE(), 0) << ERROR() << " / " << FILEERROR();
  std::vector<std::string> seen;
  files::Set(file.Key(2));
  for (files::Next(file); ERRORCODE() == 0 && seen.size() < 10; files::Next(file)) {
    seen.push_back(Trimmed(file.Field(1)));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"C0", "C2", "C4"}));
  files::Close(file);
}

}  // namespace
}  // namespace mivo::views
