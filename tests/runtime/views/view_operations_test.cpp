// The view engine over real WMK files: orders through keys and through the ordered buffer,
// range narrowing, filters, SET(view, n), positions, joins, PUT through a view, errors and
// the trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <tuple>
#include <vector>

#include "runtime/views/view.h"
#include "tests/runtime/views/view_test_files.h"
#include "tests/support/file_text.h"

namespace mivo::views::testing {
namespace {

using namespace mivo::files;

// Builds a 97-record accounts file and a 5-record groups file in a temporary directory for each
// test, then drives views over them. Each test sets order, filter or run limit as properties,
// calls SetView, and reads with Next or Previous, checking the amounts left in the accounts record
// buffer against sequences Expected computes in memory. AccountAt both fills the file and builds
// the expected results, so the two stay in step. Errors are read through ERRORCODE after each
// call, and every walk is expected to end with 33.
constexpr int kAccounts = 97;
constexpr int kGroups = 5;  // group 0..6 used by accounts; 5 and 6 have no GRP record

// Mirrors the four accounts fields in order (company, rates, amount, group), so expected orders
// can be computed without reading the file.
struct Account {
  std::string company;
  std::string rates;
  int amount;
  int group;
};

// Since 37 and 97 are coprime, (i * 37) % 97 visits each of 0..96 once; e.g. i = 3 gives 111 % 97
// = 14. Company repeats every 13 records, rates and group every 7.
Account AccountAt(int i) {
  // Distinct amounts; companies in mixed case with repeats.
  return {std::string(i % 2 ? "co" : "Co") + std::to_string(i % 13), "r" + std::to_string(i % 7),
          (i * 37) % kAccounts, i % 7};
}

class ViewOps : public ::testing::Test {
 protected:
  // Both files are created and filled before each test; a fatal failure here stops the test body
  // from running. Group records get IDs 0..4 and names group0..group4.
  void SetUp() override {
    accountsPath = dir.File("acct.wmk");
    groupsPath = dir.File("grp.wmk");
    ASSERT_TRUE(CreateAndOpen(accounts)) << ERROR();
    ASSERT_TRUE(CreateAndOpen(groups)) << ERROR();
    ASSERT_TRUE(BulkAdd(accounts, kAccounts, [&](int i) {
      const Account a = AccountAt(i);
      // Clearing first keeps fields of the previous record from carrying over.
      accounts.ClearRecord();
      FieldFromText(accounts.Field(1), a.company);
      FieldFromText(accounts.Field(2), a.rates);
      FieldFromText(accounts.Field(3), std::to_string(a.amount));
      FieldFromText(accounts.Field(4), std::to_string(a.group));
    })) << ERROR();
    ASSERT_TRUE(BulkAdd(groups, kGroups, [&](int i) {
      groups.ClearRecord();
      FieldFromText(groups.Field(1), std::to_string(i));
      FieldFromText(groups.Field(2), "group" + std::to_string(i));
    })) << ERROR();
  }
  void TearDown() override {
    Close(accounts);
    Close(groups);
  }

  // A view over the accounts file projecting all four fields, with no order or filter set yet.
  View PlainView() {
    ViewDeclaration declaration(accounts);
    declaration.Project(1).Project(2).Project(3).Project(4);
    return View(std::move(declaration));
  }
  // The view delivers each record into the accounts record buffer, so the amount is read from
  // there.
  int Amount() { return std::stoi(FieldToText(accounts.Field(3))); }
  // Reads with NEXT (or PREVIOUS) to the end; the amounts read and the final error.
  std::vector<int> ReadAll(View& view, bool forward, int* finalError = nullptr) {
    std::vector<int> amounts;
    // The loop is capped at kAccounts + 2 calls, so a view that never reports an end cannot hang
    // the test; a full walk needs 97 reads plus the one that fails.
    for (int guard = 0; guard <= kAccounts + 1; ++guard) {
      forward ? Next(view) : Previous(view);
      if (ERRORCODE() != 0) break;
      amounts.push_back(Amount());
    }
    if (finalError != nullptr) *finalError = ERRORCODE();
    return amounts;
  }
  // A fatal assertion inside a void helper returns only from the helper, so the caller goes on;
  // the message shows the text and the file error.
  void Order(View& view, const std::string& order) {
    SetProperty(view, kViewOrderProperty, order);
    ASSERT_EQ(ERRORCODE(), 0) << order << ": " << FILEERROR();
  }
  void Filter(View& view, const std::string& filter) {
    SetProperty(view, kViewFilterProperty, filter);
    ASSERT_EQ(ERRORCODE(), 0) << filter << ": " << FILEERROR();
  }
  // Parses a numeric view property such as the read or delivered counts.
  long Stat(View& view, int32_t property) { return std::stol(GetProperty(view, property)); }

  ViewTempDir dir;
  std::string accountsPath, groupsPath;
  // accountsPath and groupsPath are declared above these, so the strings already exist when their
  // addresses are passed.
  FileDescriptor accounts = DeclareAccounts(&accountsPath);
  FileDescriptor groups = DeclareGroups(&groupsPath);
};

// The expected sequence of amounts for an order given as a comparison of accounts.
template <typename Less>
std::vector<int> Expected(Less less, bool (*keep)(const Account&) = nullptr) {
  // Keeps the accounts that pass keep (all of them when it is null) in index order; stable_sort
  // leaves equal ones in that order, and only the amounts are returned.
  std::vector<Account> all;
  for (int i = 0; i < kAccounts; ++i) {
    if (keep == nullptr || keep(AccountAt(i))) all.push_back(AccountAt(i));
  }
  std::stable_sort(all.begin(), all.end(), less);
  std::vector<int> amounts;
  for (const Account& a : all) amounts.push_back(a.amount);
  return amounts;
}

std::string Upper(std::string s) {
  // The cast to unsigned char keeps bytes above 127 valid input for toupper.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST_F(ViewOps, OrdersThroughKeysAndThroughTheBufferDeliverTheSameSequences) {
  const std::vector<int> byAmount =
      Expected([](const Account& a, const Account& b) { return a.amount < b.amount; });
  std::vector<int> byAmountDown(byAmount.rbegin(), byAmount.rend());
  // Swapping the amounts between the tuples sorts by group ascending and, within a group, by
  // amount descending.
  const std::vector<int> byGroupThenAmountDown = Expected([](const Account& a, const Account& b) {
    return std::tie(a.group, b.amount) < std::tie(b.group, a.amount);
  });
  const std::vector<int> byRatesThenAmount = Expected([](const Account& a, const Account& b) {
    return std::tie(a.rates, a.amount) < std::tie(b.rates, b.amount);
  });
  const std::vector<int> byUpperCompanyThenAmount = Expected([](const Account& a, const Account& b) {
    return std::make_tuple(Upper(a.company), a.amount) < std::make_tuple(Upper(b.company), b.amount);
  });
  struct Case {
    const char* order;
    const std::vector<int>* expected;
    int runLimit;  // 0: in memory; else records per sorted run (external merge)
  };
  // Group descending, amount ascending: the exact reverse, matching the order with both signs
  // flipped.
  const std::vector<int> reversedGroups(byGroupThenAmountDown.rbegin(), byGroupThenAmountDown.rend());
  const Case cases[] = {
      {"ACC:AMOUNT", &byAmount, 0},                        // key 2
      {"ACC:AMOUNT + 0", &byAmount, 0},                    // buffer
      {"ACC:AMOUNT + 0", &byAmount, 7},                    // buffer, merged runs
      {"-ACC:AMOUNT", &byAmountDown, 0},                   // key 2 walked backwards
      {"  - ACC:AMOUNT * 1 ", &byAmountDown, 5},           // buffer
      {"ACC:GROUPID,-ACC:AMOUNT", &byGroupThenAmountDown, 0},   // key 3
      {"ACC:GROUPID+0,-ACC:AMOUNT", &byGroupThenAmountDown, 0}, // buffer
      {"-ACC:GROUPID,+ACC:AMOUNT", &reversedGroups, 0},         // key 3 backwards
      {"ACC:RATES, ACC:AMOUNT", &byRatesThenAmount, 3},
      {"UPPER(ACC:COMPANY), ACC:AMOUNT", &byUpperCompanyThenAmount, 0},
  };
  View view = PlainView();
  Open(view);
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    // Each case sets its own run limit; the order text must read back exactly as given, blanks
    // included.
    SetProperty(view, kViewRunLimitProperty, std::to_string(c.runLimit));
    Order(view, c.order);
    EXPECT_EQ(GetProperty(view, kViewOrderProperty), c.order);
    SetView(view);
    int finalError = 0;
    // A forward walk must deliver every account in the expected order and end with 33; a further
    // Next stays at the end.
    EXPECT_EQ(ReadAll(view, true, &finalError), *c.expected);
    EXPECT_EQ(finalError, 33);
    Next(view);
    EXPECT_EQ(ERRORCODE(), 33);
    // SetView restarts the walk so Previous begins from the last record; reversed, the result must
    // match the same sequence.
    SetView(view);
    std::vector<int> backwards = ReadAll(view, false, &finalError);
    std::reverse(backwards.begin(), backwards.end());
    EXPECT_EQ(backwards, *c.expected);
    EXPECT_EQ(finalError, 33);
  }
  Close(view);
}

TEST_F(ViewOps, TwoLabelsWithALeadingMinusGiveTwoItemsTheFirstDescending) {
  View view = PlainView();
  Open(view);
  Order(view, "-ACC:GROUPID, ACC:AMOUNT");
  SetView(view);
  // Group descending, then amount ascending: the minus applies only to the first item.
  const std::vector<int> expected = Expected([](const Account& a, const Account& b) {
    return std::tie(b.group, a.amount) < std::tie(a.group, b.amount);
  });
  EXPECT_EQ(ReadAll(view, true), expected);
}

TEST_F(ViewOps, RangeTermsNarrowTheRecordsRead) {
  // At most the records in range and the one that ends it are read (and the one equal to a
  // strict bound where the walk starts).
  struct Case {
    const char* order;
    const char* filter;
    long delivered;
    long maxRead;
  };
  // Amounts are 0..96 once each, so 20..29 holds 10 records, and reading the first record past the
  // range ends the walk: 11 reads.
  const Case cases[] = {
      {"ACC:AMOUNT", "ACC:AMOUNT >= 20 AND ACC:AMOUNT < 30", 10, 11},
      {"-ACC:AMOUNT", "ACC:AMOUNT > 19 AND ACC:AMOUNT <= 29", 10, 11},
      // Buffered: the range read to fill the buffer, then each record read again to deliver it.
      {"ACC:RATES", "ACC:AMOUNT >= 20 AND ACC:AMOUNT < 30", 10, 11 + 10},
      {"", "ACC:GROUPID = 3", 14, 15},                                   // key 3 chosen
      {"ACC:GROUPID,-ACC:AMOUNT", "ACC:GROUPID = 3 AND ACC:AMOUNT < 50", 8, 10},  // 50 read, not taken,
      {"UPPER(ACC:COMPANY)", "UPPER(ACC:COMPANY) = 'CO5'", 8, 9},
      {"ACC:AMOUNT", "ACC:RATES = 'r1'", 14, kAccounts},  // nothing to narrow by
  };
  // Group 3 is i % 7 == 3 (i = 3, 10, ..., 94): 14 accounts; CO5 is i % 13 == 5: 8 accounts; r1
  // gives 14 but narrows nothing, so all 97 may be read.
  View view = PlainView();
  Open(view);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.order) + " / " + c.filter);
    Order(view, c.order);
    Filter(view, c.filter);
    SetView(view);
    // Each case expects the delivered and read counters to cover only its own walk.
    const auto delivered = static_cast<long>(ReadAll(view, true).size());
    EXPECT_EQ(delivered, c.delivered);
    EXPECT_EQ(Stat(view, kViewRecordsDeliveredProperty), c.delivered);
    EXPECT_LE(Stat(view, kViewRecordsReadProperty), c.maxRead);
  }
}

TEST_F(ViewOps, AnEmptyFilterRemovesTheFilter) {
  View view = PlainView();
  Open(view);
  Order(view, "ACC:AMOUNT");
  // Amounts below 10 are 0..9, ten records; the filter text reads back unchanged.
  Filter(view, "ACC:AMOUNT < 10");
  EXPECT_EQ(GetProperty(view, kViewFilterProperty), "ACC:AMOUNT < 10");
  SetView(view);
  EXPECT_EQ(ReadAll(view, true).size(), 10u);
  // An empty filter must both clear the text and let all 97 records through on the next walk.
  Filter(view, "");
  EXPECT_EQ(GetProperty(view, kViewFilterProperty), "");
  SetView(view);
  EXPECT_EQ(ReadAll(view, true).size(), static_cast<size_t>(kAccounts));
}

TEST_F(ViewOps, SetViewWithMoreItemsThanTheOrderHasIsClipped) {
  for (const char* order : {"ACC:AMOUNT", "ACC:AMOUNT + 0"}) {
    SCOPED_TRACE(order);
    View view = PlainView();
    Open(view);
    Order(view, order);
    // SET(view, n) takes its start from the record buffer, so amount 50 goes into field 3 first; n
    // = 5 exceeds the single order item.
    FieldFromText(accounts.Field(3), "50");
    SetView(view, 5);
    ASSERT_EQ(ERRORCODE(), 0);
    Next(view);
    ASSERT_EQ(ERRORCODE(), 0);
    EXPECT_EQ(Amount(), 50);
    // Set again for the second SET, since Next has just refilled the buffer.
    FieldFromText(accounts.Field(3), "50");
    // From 50, Previous delivers 50 itself and then 49, the next lower amount.
    SetView(view, 1);
    Previous(view);
    ASSERT_EQ(ERRORCODE(), 0);
    EXPECT_EQ(Amount(), 50);
    Previous(view);
    EXPECT_EQ(Amount(), 49);
  }
}

TEST_F(ViewOps, PositionAndResetReturnToTheSameRecord) {
  for (const char* order : {"ACC:AMOUNT", "ACC:RATES, ACC:AMOUNT", ""}) {
    SCOPED_TRACE(order);
    View view = PlainView();
    Open(view);
    Order(view, order);
    SetView(view);
    std::vector<int> firstTen;
    std::string fifth;
    for (int i = 0; i < 10; ++i) {
      Next(view);
      ASSERT_EQ(ERRORCODE(), 0);
      firstTen.push_back(Amount());
      // The position is taken at the fifth record, index 4.
      if (i == 4) fifth = Position(view);
    }
    ASSERT_EQ(fifth.size(), 4u);
    // Stored in a fixed-length text, as the browse keeps it.
    std::string stored = fifth + std::string(1020, ' ');
    // The 1020 blanks make a 1024-character text; the reset must ignore everything after the four
    // position characters.
    Reset(view, stored);
    ASSERT_EQ(ERRORCODE(), 0);
    // After the reset, Next delivers the saved record itself and then continues as the first walk
    // did.
    for (int i = 4; i < 10; ++i) {
      Next(view);
      ASSERT_EQ(ERRORCODE(), 0);
      EXPECT_EQ(Amount(), firstTen[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(Position(view).size(), 4u);
    // The reset also lets Previous deliver the saved record first, then the one before it.
    Reset(view, fifth);
    Previous(view);
    EXPECT_EQ(Amount(), firstTen[4]);
    Previous(view);
    EXPECT_EQ(Amount(), firstTen[3]);
    // RESET(view, file): from the primary file's current record.
    Reget(view, fifth);
    ASSERT_EQ(ERRORCODE(), 0);
    EXPECT_EQ(Amount(), firstTen[4]);
    // Reget made the fifth record current in the primary file, so resetting from it makes the next
    // Next deliver that record again.
    ResetView(view);
    ASSERT_EQ(ERRORCODE(), 0);
    Next(view);
    EXPECT_EQ(Amount(), firstTen[4]);
    Reset(view, std::string("\0\0\0\0", 4));
    EXPECT_EQ(ERRORCODE(), 35);
  }
}

TEST_F(ViewOps, PutAndDeleteActOnThePrimaryFilesCurrentRecord) {
  View view = PlainView();
  Open(view);
  Order(view, "ACC:AMOUNT");
  // Amount 40 matches exactly one account.
  Filter(view, "ACC:AMOUNT = 40");
  SetView(view);
  Next(view);
  ASSERT_EQ(ERRORCODE(), 0);
  FieldFromText(accounts.Field(2), "changed");
  Put(view);
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  // A fresh keyed Get on amount 40 reads the stored record, showing the rates change went through
  // the view's Put.
  accounts.ClearRecord();
  FieldFromText(accounts.Field(3), "40");
  Get(accounts, accounts.Key(2));
  ASSERT_EQ(ERRORCODE(), 0);
  EXPECT_EQ(Trimmed(accounts.Field(2)), "changed");
  // Records counts the primary file, still 97 after a Put.
  EXPECT_EQ(Records(view), kAccounts);
  // SetView again because the Get moved the primary file's record; the changed record still
  // matches amount 40 and is the one deleted.
  SetView(view);
  Next(view);
  Delete(view);
  ASSERT_EQ(ERRORCODE(), 0) << ERROR();
  EXPECT_EQ(Records(view), kAccounts - 1);
  SetView(view);
  Next(view);
  // With its only matching record gone, the walk ends at once.
  EXPECT_EQ(ERRORCODE(), 33);
}

TEST_F(ViewOps, OuterJoinsBlankTheJoinedFieldsAndInnerJoinsSkipTheRecord) {
  struct Case {
    bool inner;
    bool byExpression;
  };
  for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    SCOPED_TRACE(std::to_string(c.inner) + std::to_string(c.byExpression));
    ViewDeclaration declaration(accounts);
    declaration.Project(3).Project(4);
    // Both join forms tie group ID field 4 to the group record; the group name, field 2, is
    // projected.
    JoinDeclaration& join = c.byExpression ? declaration.Join(groups, "GRP:ID = ACC:GROUPID")
                                           : declaration.Join(groups, groups.Key(1)).Link(4);
    join.Project(2).Inner(c.inner);
    View view(std::move(declaration));
    Open(view);
    ASSERT_EQ(ERRORCODE(), 0) << FILEERROR();
    Order(view, "ACC:AMOUNT");
    SetView(view);
    int delivered = 0;
    while (Next(view), ERRORCODE() == 0) {
      ++delivered;
      const int group = std::stoi(FieldToText(accounts.Field(4)));
      const std::string name = Trimmed(groups.Field(2));
      // Groups 0..4 have records; 5 and 6 can reach the else branch only in an outer join, with
      // the name blank.
      if (group < kGroups) {
        EXPECT_EQ(name, "group" + std::to_string(group));
      } else {
        EXPECT_FALSE(c.inner);
        EXPECT_EQ(name, "");
      }
    }
    EXPECT_EQ(ERRORCODE(), 33);
    // Only the filter matters here: i % 7 < 5 holds for 70 of the 97 accounts (14 in each group
    // 0..4), so an inner join delivers 70 and an outer one 97.
    const int withGroup = static_cast<int>(
        Expected([](const Account& a, const Account& b) { return a.amount < b.amount; },
                 [](const Account& a) { return a.group < kGroups; })
            .size());
    EXPECT_EQ(delivered, c.inner ? withGroup : kAccounts);
  }
}

TEST_F(ViewOps, FaultyExpressionsAndUnsupportedOperationsAreReported) {
  View view = PlainView();
  Open(view);
  // A filter with no right operand fails with 800, names the column in FILEERROR and leaves the
  // filter empty.
  SetProperty(view, kViewFilterProperty, "ACC:AMOUNT >");
  EXPECT_EQ(ERRORCODE(), 800);
  EXPECT_NE(FILEERROR().find("column"), std::string::npos) << FILEERROR();
  EXPECT_EQ(GetProperty(view, kViewFilterProperty), "");
  // ACC:NOPE fails the order with 800, but -ACC:AMOUNT stays in force.
  SetProperty(view, kViewOrderProperty, "-ACC:AMOUNT, ACC:NOPE, ACC:RATES");
  EXPECT_EQ(ERRORCODE(), 800);
  // The filter was dropped and the order kept its first item.
  SetView(view);
  EXPECT_EQ(ReadAll(view, true).size(), static_cast<size_t>(kAccounts));
  SetView(view);
  Next(view);
  // Descending amount order starts at the highest amount, 96.
  EXPECT_EQ(Amount(), kAccounts - 1);
  // Add, Share and writing the read counter are each refused with 80.
  Add(view);
  EXPECT_EQ(ERRORCODE(), 80);
  Share(view);
  EXPECT_EQ(ERRORCODE(), 80);
  SetProperty(view, kViewRecordsReadProperty, "5");
  EXPECT_EQ(ERRORCODE(), 80);
  Close(view);
  // A call on a closed view reports 37.
  Next(view);
  EXPECT_EQ(ERRORCODE(), 37);
}

TEST_F(ViewOps, TheTraceWritesALinePerOperation) {
  const std::string ini = dir.File("win.ini");
  const std::string log = dir.File("VIEW.LOG");
  {
    std::ofstream out(ini);
    // The ini section sends the trace to VIEW.LOG in the temporary directory; TraceIntoFiles is
    // read back as a view property.
    out << "[QWVIEW]\nProfile=1\nTraceFile=" << log << "\nTraceIntoFiles=1\n";
  }
  const char* previous = std::getenv("MIVO_WIN_INI");
  // The value is copied before setenv, since setenv may reuse the storage that getenv's pointer
  // refers to.
  const std::string saved = previous != nullptr ? previous : "";
  setenv("MIVO_WIN_INI", ini.c_str(), 1);
  {
    // The view lives in its own scope so it is gone before the variable is restored and the log is
    // read.
    View view = PlainView();
    Open(view);
    EXPECT_EQ(GetProperty(view, kViewTraceIntoFilesProperty), "1");
    SetView(view);
    Next(view);
    Close(view);
  }
  // Restoring the variable keeps later tests from picking up this ini file.
  if (previous != nullptr) {
    setenv("MIVO_WIN_INI", saved.c_str(), 1);
  } else {
    unsetenv("MIVO_WIN_INI");
  }
  const std::string lines = mivo::testing::ReadAll(log);
  EXPECT_NE(lines.find("VIEW:"), std::string::npos);
  EXPECT_NE(lines.find("NEXT(ACCT)"), std::string::npos) << lines;
  EXPECT_NE(lines.find("CLOSE(ACCT)"), std::string::npos) << lines;
  // One Next was made, so the summary line must report one read.
  EXPECT_NE(lines.find("Reads: 1 Time Taken: "), std::string::npos) << lines;
}

}  // namespace
}  // namespace mivo::views::testing
