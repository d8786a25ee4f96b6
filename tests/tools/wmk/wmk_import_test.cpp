// wmk import: values read back through pictures, errors that name line and column, and the
// rollback of only the failed transaction.
#include <gtest/gtest.h>

#include <filesystem>

#include "wmk_process.h"

namespace wmk_test {
namespace {

// Each test starts from a newly created, empty ORDERS file.
class WmkImport : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = dir_.File("orders.wmk");
    ASSERT_EQ(RunWmk({"create", file_, "--declare", Fixture("orders.decl")}).status, 0);
  }
  // The CSV is written to in.csv, overwriting any earlier one, so each Import call sees only its
  // own rows.
  Result Import(const std::string& csv, std::vector<std::string> options = {}) {
    WriteText(dir_.File("in.csv"), csv);
    std::vector<std::string> args = {"import", file_, "--csv", dir_.File("in.csv")};
    args.insert(args.end(), options.begin(), options.end());
    return RunWmk(args);
  }
  // Lists the NUMBER of each row in KEYNUMBER order. A file with only the header line gives "",
  // because the start offset already equals the output size.
  std::string Numbers() {
    Result r = RunWmk({"export", file_, "--key", "KEYNUMBER"});
    std::string out;
    size_t at = r.out.find("\r\n") + 2;
    while (at < r.out.size()) {
      out += (out.empty() ? "" : ",") + r.out.substr(at, r.out.find(',', at) - at);
      at = r.out.find("\r\n", at) + 2;
    }
    return out;
  }
  TempFolder dir_{"wmk-test"};
  std::string file_;
};

TEST_F(WmkImport, BadValuesNameLineAndColumnAndKeepEarlierTransactions) {
  struct Case {
    std::string rows;        // after the header NUMBER,CUSTOMER,AMOUNT,DAY,COUNT
    std::string message;     // on the first error line
    std::string kept;        // numbers in the file afterwards
  } cases[] = {
      {"1,a,1,,0\n2,b,1,,0\n3,c,1.234,,0\n", "line 4, column 3 (ORD:AMOUNT): '1.234' has more than 2 decimal places", "1,2"},
      {"1,a,1,,0\n2,b,1,,0\n3,c,1,,40000\n", "line 4, column 5 (ORD:COUNT): '40000' out of the field's range", "1,2"},
      {"1,a,1,2024/02/30,0\n", "line 2, column 4 (ORD:DAY): '2024/02/30' not a date under the picture @D010", ""},
      {"1,a,x,,0\n", "line 2, column 3 (ORD:AMOUNT): 'x' not a number", ""},
      {"1,this name is far too long,1,,0\n", "line 2, column 2 (ORD:CUSTOMER)", ""},
      {"1,a,1,,0\n2,b\n", "line 3: the row has 2 fields, the header 5", ""},
      {"1,a,1,,0\n2,b,1,,0\n3,c,1,,0\n2,d,1,,0\n", "line 5, column 1 (ORD:NUMBER): Creates Duplicate Key (40) in key ORD:KEYNUMBER", "1,2"},
      {"1,\"a,1,,0\n", "a quoted field that starts on line 2 has no closing quote", ""},
  };
  for (const Case& c : cases) {
    // The file is removed and recreated for every case, so the kept numbers reflect that case
    // alone. check must then find the file sound after the rollback.
    std::filesystem::remove(file_);
    ASSERT_EQ(RunWmk({"create", file_, "--declare", Fixture("orders.decl")}).status, 0);
    Result r = Import("NUMBER,CUSTOMER,AMOUNT,DAY,COUNT\n" + c.rows, {"--commit-every", "2"});
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(Numbers(), c.kept) << c.message;
    EXPECT_EQ(RunWmk({"check", file_}).status, 0) << c.message;
  }
}

// Header names are matched without regard to case or the ord: prefix, so ord:number repeats
// NUMBER. Both errors are reported at the header, before any row is stored.
TEST_F(WmkImport, UnknownOrRepeatedColumns) {
  Result unknown = Import("NUMBER,COLOUR\n1,red\n");
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.err.find("line 1, column 2: unknown column 'COLOUR'"), std::string::npos) << unknown.err;
  Result twice = Import("NUMBER,ord:number\n1,1\n");
  EXPECT_EQ(twice.status, 1);
  EXPECT_NE(twice.err.find("column 2: column 'ord:number' given twice"), std::string::npos);
  EXPECT_EQ(Numbers(), "");
}

// Row 1 is read through the pictures @D6 and @T1., and row 2 is given as stored values. Both
// export raw as the same numbers, which shows the pictures parse to exactly the raw values. The
// missing AMOUNT column reads back as 0.00.
TEST_F(WmkImport, PicturesAndRawReadBack) {
  ASSERT_EQ(Import("NUMBER,DAY,AT\n1,15/03/2024,9.05\n", {"--picture", "DAY=@D6", "--picture", "AT=@T1."}).status, 0);
  ASSERT_EQ(Import("NUMBER,DAY,AT\n2,81527,3270001\n", {"--raw"}).status, 0);
  Result r = RunWmk({"export", file_, "--raw"});
  EXPECT_NE(r.out.find("\r\n1,,0.00,81527,3270001,"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\r\n2,,0.00,81527,3270001,"), std::string::npos) << r.out;
}

// A row of edge values is exported, imported into a fresh copy, and exported again, and the two
// exports must match byte for byte. The missing CODES[1] shows as 0, and -0.5 is written as -0.50.
TEST_F(WmkImport, ExportedRowsImportIntoACopy) {
  ASSERT_EQ(Import("NUMBER,CUSTOMER,AMOUNT,DAY,AT,RATE,COUNT,CODES[2],NOTES\n"
                   "5,\"O'Neil, \"\"Ltd\"\"\",-0.5,1801/01/01,00:00:01,3.25,-32768,9,\"x\ny\"\n")
                .status,
            0);
  const std::string copy = dir_.File("copy.wmk");
  ASSERT_EQ(RunWmk({"create", copy, "--declare", Fixture("orders.decl")}).status, 0);
  const std::string exported = RunWmk({"export", file_}).out;
  WriteText(dir_.File("exported.csv"), exported);
  Result r = RunWmk({"import", copy, "--csv", dir_.File("exported.csv")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(RunWmk({"export", copy}).out, exported);
  EXPECT_NE(exported.find("\"O'Neil, \"\"Ltd\"\"\",-0.50,1801/01/01,00:00:01,3.25,-32768,0,9,\"x\ny\""),
            std::string::npos)
      << exported;
}

// What export writes, import gives back: every field type of the table, and the edges of
// TIME (no time, midnight, the last hundredth of the day) and DATE (none, the first and the
// last day).
TEST_F(WmkImport, ExportAndImportRoundTripEveryTypeAndTheEdgesOfTimesAndDates) {
  // Edge values are given raw. Row 2's zero DAY and AT must print as empty fields. Row 1's small
  // nonzero values must print as the first date and as midnight, so "none" and "zero time" stay
  // distinct.
  ASSERT_EQ(Import("NUMBER,CUSTOMER,AMOUNT,DAY,AT,RATE,COUNT,CODES[1],CODES[2],NOTES\n"
                   "1,midnight,0,4,1,0,0,0,0,\n"
                   "2,no time,-1234567.89,0,0,-1.5e300,-32768,0,255,\" lead\"\n"
                   "3,last moment,9999999.99,2994626,8640000,2.5,32767,255,1,\"a,\"\"b\"\"\"\n"
                   "4,one second,0.01,81527,101,1e-300,1,7,7,x\n",
                   {"--raw"})
                .status,
            0);
  const std::string raw = RunWmk({"export", file_, "--raw"}).out;
  const std::string shown = RunWmk({"export", file_}).out;
  EXPECT_NE(shown.find("\r\n1,midnight,0.00,1801/01/01,00:00:00,"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\r\n2,no time,-1234567.89,,,"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\r\n3,last moment,9999999.99,9999/12/31,23:59:59,"), std::string::npos) << shown;

  const std::string copy = dir_.File("copy.wmk");
  ASSERT_EQ(RunWmk({"create", copy, "--declare", Fixture("orders.decl")}).status, 0);
  WriteText(dir_.File("shown.csv"), shown);
  Result r = RunWmk({"import", copy, "--csv", dir_.File("shown.csv")});
  ASSERT_EQ(r.status, 0) << r.err;
  // The last hundredths are not shown by the picture: 23:59:59.99 comes back as 23:59:59.
  std::string expected = raw;
  // The nine replaced characters are exactly the comma-bounded AT field of row 3, so only that
  // value changes.
  expected.replace(expected.find(",8640000,"), 9, ",8639901,");
  EXPECT_EQ(RunWmk({"export", copy, "--raw"}).out, expected);

  // A time that is not all zeros but reads as none is still refused.
  Result bad = Import("NUMBER,AT\n9,ab:cd\n");
  EXPECT_EQ(bad.status, 1);
  // The message names @T04, the picture import falls back to for AT when no --picture is given.
  EXPECT_NE(bad.err.find("not a time under the picture @T04"), std::string::npos) << bad.err;
}

// DATA rows include a comma inside RATES, leading blanks, a doubled quote, a URL with & and ?, a
// line break, an all-empty row, and UTF-8 text. After the round trip, the dumps are compared from
// RECORD on, which skips the heading that names each file.
TEST(WmkRoundTrip, TheDataTableComesBackWhole) {
  TempFolder dir("wmk-test");
  const std::string file = dir.File("data.wmk"), copy = dir.File("copy.wmk");
  ASSERT_EQ(RunWmk({"create", file, "--declare", Fixture("data.decl")}).status, 0);
  ASSERT_EQ(RunWmk({"create", copy, "--declare", Fixture("data.decl")}).status, 0);
  WriteText(dir.File("in.csv"),
            "COMPANY,RATES,ID,PASSWORD,URL,CHECKS\n"
            "Acme,\"1,5%\",\"  lead\",\"p\"\"w\",http://x/?a=1&b=2,\"two\nlines\"\n"
            ",,,,,\n"
            "12345678901234567890,00:00:00,0,-1,\xc3\xa9t\xc3\xa9,last\n");
  ASSERT_EQ(RunWmk({"import", file, "--csv", dir.File("in.csv")}).status, 0);
  const std::string exported = RunWmk({"export", file}).out;
  WriteText(dir.File("out.csv"), exported);
  Result r = RunWmk({"import", copy, "--csv", dir.File("out.csv")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(RunWmk({"export", copy}).out, exported);
  EXPECT_EQ(RunWmk({"dump", copy}).out.substr(RunWmk({"dump", copy}).out.find("RECORD")),
            RunWmk({"dump", file}).out.substr(RunWmk({"dump", file}).out.find("RECORD")));
}

}  // namespace
}  // namespace wmk_test
