// wmk commands over real files: help and usage errors, bad input files, create and dump,
// export in its orders and formats, encrypted files, build, pack, info and stats.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "runtime/platform/file.h"
#include "wmk_process.h"

namespace wmk_test {
namespace {

// Three rows that exercise the CSV reader. Line ends are CR LF, and the headers use mixed case and
// the ord: prefix, which import must still match. Row 1 has a quoted field with a comma and
// doubled quotes, row 2 has empty AT and NOTES, and row 3 has a quoted bare LF. Only CODES[1] is
// given, so export shows CODES[2] as 0. The NUMBER values 1..3 let the order tests identify rows
// by their first column.
const char kOrdersCsv[] =
    "NUMBER,customer,ord:amount,DAY,AT,RATE,COUNT,CODES[1],NOTES\r\n"
    "1,Acme,12.50,2024/03/15,09:05:00,0.5,-3,7,\"hello, \"\"world\"\"\"\r\n"
    "2,bolt,7,2023/01/01,,1.25,0,0,\r\n"
    "3,ACME,99.99,2025/12/31,23:59:59,-2,12,255,\"two\nlines\"\r\n";

// Each test builds its files inside dir_, so tests never share a file; MakeOrders can be called
// with several names, but each call rewrites the same orders.csv first.
class WmkFiles : public ::testing::Test {
 protected:
  // A file of the ORDERS shape with three rows.
  std::string MakeOrders(const std::string& name = "orders.wmk") {
    // This uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
    // that return void. A failed create or import is recorded, but the path is still returned and
    // the calling test goes on.
    const std::string file = dir_.File(name);
    EXPECT_EQ(RunWmk({"create", file, "--declare", Fixture("orders.decl")}).status, 0);
    WriteText(dir_.File("orders.csv"), kOrdersCsv);
    Result r = RunWmk({"import", file, "--csv", dir_.File("orders.csv")});
    EXPECT_EQ(r.status, 0) << r.err;
    return file;
  }
  TempFolder dir_{"wmk-test"};
};

// Help requests exit 0 and print to stdout. Usage errors exit 2, print their message to stderr,
// and every one must also print the usage text there. The file names given here are never opened,
// because the argument errors are found first.
TEST(WmkUsage, HelpAndUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* expect;  // in stdout (status 0) or stderr
  } cases[] = {
      {{"--help"}, 0, "Usage: wmk COMMAND FILE"},
      {{"export", "--help"}, 0, "--picture LABEL=PICTURE"},
      {{"help", "import"}, 0, "--commit-every"},
      {{"salvage", "--help"}, 0, "3 when NEW was written but something could\nnot be read"},
      {{"salvage", "a.wmk"}, 2, "salvage needs --out NEW"},
      {{}, 2, "no command given"},
      {{"frobnicate", "x"}, 2, "unknown command"},
      {{"info"}, 2, "'info' needs a FILE"},
      {{"info", "a.wmk", "--bogus"}, 2, "unknown option --bogus"},
      {{"export", "a.wmk", "--format", "xml"}, 2, "--format is csv or json"},
      {{"import", "a.wmk"}, 2, "import needs --csv"},
      {{"import", "a.wmk", "--csv"}, 2, "needs a value"},
      {{"info", "a.wmk", "b.wmk"}, 2, "unexpected argument"},
  };
  // Each case picks the stream by status: the expected text is searched in stdout for status 0 and
  // in stderr otherwise.
  for (const Case& c : cases) {
    Result r = RunWmk(c.args);
    EXPECT_EQ(r.status, c.status) << c.expect;
    EXPECT_NE((c.status == 0 ? r.out : r.err).find(c.expect), std::string::npos)
        << c.expect << "\n" << r.out << r.err;
    if (c.status == 2) {
      EXPECT_NE(r.err.find("Usage: wmk"), std::string::npos);
    }
  }
}

// Three bad inputs: a file that does not exist, 600 bytes of text, and a four-byte file. Each of
// seven commands must exit 1 with nothing on stdout and exactly one stderr line, and no command
// may change the file's bytes.
TEST_F(WmkFiles, BadFilesGiveOneLineAndStayUntouched) {
  WriteText(dir_.File("text.wmk"), std::string(600, 'x'));
  WriteText(dir_.File("short.wmk"), "wMrK");
  struct Case {
    std::string file;
    std::string line;
  } cases[] = {
      {dir_.File("missing.wmk"), "File Not Found (2)"},
      {dir_.File("text.wmk"), "Invalid Data File (36)"},
      {dir_.File("short.wmk"), "Invalid Data File (36)"},
  };
  for (const Case& c : cases) {
    const std::string before = ReadAll(c.file);
    for (const char* command : {"info", "check", "stats", "export", "dump", "build", "pack"}) {
      Result r = RunWmk({command, c.file});
      EXPECT_EQ(r.status, 1) << command << " " << c.file;
      // rfind(prefix, 0) == 0 is the starts-with check: the stderr line must begin with "wmk: ",
      // the path, and then the error name with its number.
      EXPECT_EQ(r.err.rfind("wmk: " + c.file + ": " + c.line, 0), 0u) << command << ": " << r.err;
      // Counting newlines proves the whole message is one line, with no usage text or extra detail
      // after it.
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_TRUE(r.out.empty()) << command;
    }
    // The bytes are compared only after all seven commands have run, so a change made by any one
    // of them fails here.
    EXPECT_EQ(ReadAll(c.file), before);
  }
}

// A second handle in this process opens the file read-write and denies all sharing. While it is
// held, info and export must fail with Access Denied (5) as their entire stderr. Once reset()
// releases the handle, export works again, which shows the refusal came from the lock and not from
// the file.
TEST_F(WmkFiles, FileLockedByAnotherStationIsAccessDenied) {
  const std::string file = MakeOrders();
  std::unique_ptr<mivo::platform::File> other;
  ASSERT_EQ(mivo::platform::DiskFileSystem().Open(file, mivo::platform::OpenMode::ReadWrite,
                                                  mivo::platform::CreateMode::OpenExisting, &other),
            0);
  ASSERT_EQ(other->Share(mivo::platform::ShareMode::DenyAll), 0);
  for (const char* command : {"info", "export"}) {
    Result r = RunWmk({command, file});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "wmk: " + file + ": Access Denied (5)\n") << command;
  }
  other.reset();
  EXPECT_EQ(RunWmk({"export", file}).status, 0);
}

// For both fixtures, the text dump prints is fed back to create as a declaration. Dumping the new
// file must give the same text apart from its first line, which names the file. withoutName keeps
// everything from the first CR LF on.
TEST_F(WmkFiles, DumpGivesBackADeclarationThatCreateTakes) {
  for (const char* fixture : {"data.decl", "orders.decl"}) {
    const std::string first = dir_.File(std::string("first-") + fixture + ".wmk");
    const std::string second = dir_.File(std::string("second-") + fixture + ".wmk");
    ASSERT_EQ(RunWmk({"create", first, "--declare", Fixture(fixture)}).status, 0);
    Result dump = RunWmk({"dump", first});
    ASSERT_EQ(dump.status, 0) << dump.err;
    EXPECT_NE(dump.out.find("                    RECORD\r\n"), std::string::npos);
    WriteText(dir_.File("dump.txt"), dump.out);
    Result made = RunWmk({"create", second, "--declare", dir_.File("dump.txt")});
    ASSERT_EQ(made.status, 0) << made.err;
    // The same declaration, apart from the NAME of the file.
    std::string again = RunWmk({"dump", second}).out;
    auto withoutName = [](std::string text) { return text.substr(text.find("\r\n")); };
    EXPECT_EQ(withoutName(again), withoutName(dump.out));
    // An existing table is never replaced.
    Result twice = RunWmk({"create", second, "--declare", dir_.File("dump.txt")});
    EXPECT_EQ(twice.status, 1);
    EXPECT_NE(twice.err.find("exists already"), std::string::npos);
  }
}

// Dump prints one line per field: the label padded to a fixed width, strings quoted and
// blank-padded to the field's size, dates in day-month-year words, and decimals with their places.
TEST_F(WmkFiles, DumpPrintsEveryRecord) {
  const std::string file = MakeOrders();
  Result r = RunWmk({"dump", file});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  ORD:CUSTOMER      : 'Acme                '\r\n"), std::string::npos);
  EXPECT_NE(r.out.find("  ORD:DAY           : 31 Dec 2025"), std::string::npos);
  EXPECT_NE(r.out.find("  ORD:AMOUNT        : 99.99\r\n"), std::string::npos);
}

// A case whose expected text contains CR LF must match the whole export. Any other case lists the
// NUMBER column in output order. For example, with --order -ORD:RATE the rates 0.5, 1.25 and -2
// sort descending to rows 2, 1, 3. The filter AMOUNT > 10 AND COUNT <> 0 drops row 2, whose amount
// is 7. With KeyCustomer, Acme and ACME tie under NOCASE, so amount descending puts 99.99 (row 3)
// before 12.50 (row 1), and bolt comes last.
TEST_F(WmkFiles, ExportFormatsAndOrders) {
  const std::string file = MakeOrders();
  struct Case {
    std::vector<std::string> options;
    std::string expected;
  } cases[] = {
      {{},
       "ORD:NUMBER,ORD:CUSTOMER,ORD:AMOUNT,ORD:DAY,ORD:AT,ORD:RATE,ORD:COUNT,ORD:CODES[1],"
       "ORD:CODES[2],ORD:NOTES\r\n"
       "1,Acme,12.50,2024/03/15,09:05:00,0.5,-3,7,0,\"hello, \"\"world\"\"\"\r\n"
       "2,bolt,7.00,2023/01/01,,1.25,0,0,0,\r\n"
       "3,ACME,99.99,2025/12/31,23:59:59,-2,12,255,0,\"two\nlines\"\r\n"},
      // Key order: NOCASE customer ascending, then amount descending.
      {{"--key", "KeyCustomer"}, "3,1,2"},
      {{"--key", "ORD:KEYDAY"}, "3,1,2"},
      {{"--order", "-ORD:RATE"}, "2,1,3"},
      {{"--order", "UPPER(CUSTOMER),NUMBER"}, "1,3,2"},
      {{"--filter", "AMOUNT > 10 AND COUNT <> 0"}, "1,3"},
      // Through a view: the key's order narrowed by the filter, orders sorted with filters.
      {{"--key", "KeyCustomer", "--filter", "AMOUNT < 50"}, "1,2"},
      {{"--order", "-AMOUNT", "--filter", "ORD:COUNT >= 0"}, "3,2"},
      {{"--order", "UPPER(CUSTOMER), -NUMBER"}, "3,1,2"},
      {{"--order", "ORD:DAY"}, "2,1,3"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"export", file};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Result r = RunWmk(args);
    ASSERT_EQ(r.status, 0) << r.err;
    if (c.expected.find("\r\n") != std::string::npos) {
      EXPECT_EQ(r.out, c.expected);
      continue;
    }
    // The header line is skipped, and each row contributes the text before its first comma. The
    // jump to the next CR LF passes over row 3's quoted bare LF, which is why multi-line notes do
    // not break the count.
    std::string numbers;
    size_t at = r.out.find("\r\n") + 2;
    while (at < r.out.size()) {
      numbers += (numbers.empty() ? "" : ",") + r.out.substr(at, r.out.find(',', at) - at);
      // The next record: rows end with CR LF outside quotes (no quoted CR LF in these rows).
      at = r.out.find("\r\n", at) + 2;
    }
    EXPECT_EQ(numbers, c.expected) << c.options.front();
  }
}

// JSON writes the amount as a number that keeps its two decimals, escapes quotes, and shows the
// empty PHOTO blob as "". --raw prints the stored DAY and AT numbers instead of formatted text.
// --picture accepts labels in any case and with or without the prefix.
TEST_F(WmkFiles, ExportJsonRawAndPictures) {
  const std::string file = MakeOrders();
  Result json = RunWmk({"export", file, "--format", "json", "--filter", "NUMBER = 1"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find("\"ORD:AMOUNT\": 12.50,"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"ORD:NOTES\": \"hello, \\\"world\\\"\""), std::string::npos);
  EXPECT_NE(json.out.find("\"ORD:PHOTO\": \"\""), std::string::npos);
  EXPECT_EQ(json.out.front(), '[');

  Result raw = RunWmk({"export", file, "--raw", "--filter", "NUMBER = 1"});
  ASSERT_EQ(raw.status, 0) << raw.err;
  EXPECT_NE(raw.out.find("1,Acme,12.50,81527,3270001,"), std::string::npos) << raw.out;

  Result pictured = RunWmk({"export", file, "--picture", "DAY=@D6", "--picture",
                            "ord:amount=@N$10.2", "--filter", "NUMBER = 1"});
  ASSERT_EQ(pictured.status, 0) << pictured.err;
  // An explicit picture gives exactly its text, without blanks at the ends.
  EXPECT_NE(pictured.out.find("1,Acme,$    12.50,15/ 3/2024,"), std::string::npos) << pictured.out;

  // With --out, nothing goes to stdout, and the file must hold the same bytes an export to stdout
  // prints.
  Result out = RunWmk({"export", file, "--out", dir_.File("out.csv")});
  ASSERT_EQ(out.status, 0);
  EXPECT_TRUE(out.out.empty());
  EXPECT_EQ(ReadAll(dir_.File("out.csv")), RunWmk({"export", file}).out);

  // Bad pictures, filters and orders are usage errors (status 2), found before any row is read. A
  // missing key is only found in the file, so it exits 1 and names the key.
  EXPECT_EQ(RunWmk({"export", file, "--picture", "NOPE=@N5"}).status, 2);
  EXPECT_EQ(RunWmk({"export", file, "--picture", "DAY=@Q"}).status, 2);
  EXPECT_EQ(RunWmk({"export", file, "--filter", "AMOUNT >"}).status, 2);
  EXPECT_EQ(RunWmk({"export", file, "--order", "NOPE"}).status, 2);
  EXPECT_EQ(RunWmk({"export", file, "--order", "  "}).status, 2);
  Result noKey = RunWmk({"export", file, "--key", "KEYNOPE"});
  EXPECT_EQ(noKey.status, 1);
  EXPECT_NE(noKey.err.find("no key KEYNOPE"), std::string::npos);
}

// A base64 PHOTO is imported as a blob. A plain CSV export leaves the PHOTO column out, --blobs
// adds it back with the same base64 text, and JSON always includes it.
TEST_F(WmkFiles, BlobsTravelAsBase64) {
  const std::string file = dir_.File("blobs.wmk");
  ASSERT_EQ(RunWmk({"create", file, "--declare", Fixture("orders.decl")}).status, 0);
  WriteText(dir_.File("in.csv"), "NUMBER,PHOTO\r\n1,AAEC/w==\r\n");
  Result imported = RunWmk({"import", file, "--csv", dir_.File("in.csv")});
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(RunWmk({"export", file}).out.find("PHOTO"), std::string::npos);
  Result csv = RunWmk({"export", file, "--blobs"});
  EXPECT_NE(csv.out.find(",AAEC/w==\r\n"), std::string::npos) << csv.out;
  Result json = RunWmk({"export", file, "--format", "json"});
  EXPECT_NE(json.out.find("\"ORD:PHOTO\": \"AAEC/w==\""), std::string::npos) << json.out;
}

// The declaration gains ENCRYPT by replacing the seven characters of ",CREATE". Create without a
// password is a usage error (2). A password can come from a file, from WMK_PASSWORD or from
// --password. No password gives Invalid Data File (36), and a wrong one exits 1.
TEST_F(WmkFiles, EncryptedFileNeedsItsPassword) {
  const std::string file = dir_.File("secret.wmk");
  WriteText(dir_.File("decl"), ReadAll(Fixture("data.decl")).replace(
                                   ReadAll(Fixture("data.decl")).find(",CREATE"), 7, ",CREATE,ENCRYPT"));
  WriteText(dir_.File("pw"), "s3cret pass\n");
  ASSERT_EQ(RunWmk({"create", file, "--declare", dir_.File("decl")}).status, 2);
  Result made = RunWmk({"create", file, "--declare", dir_.File("decl"), "--password-file", dir_.File("pw")});
  ASSERT_EQ(made.status, 0) << made.err;
  WriteText(dir_.File("rows.csv"), "COMPANY,URL\r\nZeta,https://z.example\r\n");
  ASSERT_EQ(RunWmk({"import", file, "--csv", dir_.File("rows.csv")}, {"WMK_PASSWORD=s3cret pass"}).status, 0);

  Result without = RunWmk({"export", file});
  EXPECT_EQ(without.status, 1);
  EXPECT_NE(without.err.find("Invalid Data File (36)"), std::string::npos);
  EXPECT_EQ(RunWmk({"info", file, "--password", "wrong"}).status, 1);
  Result with = RunWmk({"export", file}, {"WMK_PASSWORD=s3cret pass"});
  ASSERT_EQ(with.status, 0) << with.err;
  EXPECT_NE(with.out.find("Zeta,,,,https://z.example,"), std::string::npos);
  Result check = RunWmk({"check", file, "--password-file", dir_.File("pw")});
  EXPECT_EQ(check.status, 0) << check.out;
  Result dump = RunWmk({"dump", file}, {"WMK_PASSWORD=s3cret pass"});
  EXPECT_NE(dump.out.find(",OWNER(******)"), std::string::npos);
  // None of the commands may echo the password, and dump masks OWNER with asterisks.
  for (const Result& r : {made, without, with, check, dump}) {
    EXPECT_EQ((r.out + r.err).find("s3cret"), std::string::npos);
  }
  // The password never stands in the file itself.
  EXPECT_EQ(ReadAll(file).find("s3cret"), std::string::npos);
  // The imported company name must not appear as plain bytes, which shows the records themselves
  // are stored encrypted.
  EXPECT_EQ(ReadAll(file).find("Zeta"), std::string::npos);
}

// A table can be named with the path suffix \!NAME or with --table. Opening a file that holds two
// tables without naming one exits 1 and lists the tables in upper case, in alphabetical order.
TEST_F(WmkFiles, TablesOfOneFile) {
  const std::string file = dir_.File("multi.wmk");
  ASSERT_EQ(RunWmk({"create", file + "\\!orders", "--declare", Fixture("orders.decl")}).status, 0);
  ASSERT_EQ(RunWmk({"create", file, "--table", "data", "--declare", Fixture("data.decl")}).status, 0);
  Result open = RunWmk({"export", file});
  EXPECT_EQ(open.status, 1);
  EXPECT_NE(open.err.find("tables: DATA, ORDERS"), std::string::npos) << open.err;
  Result info = RunWmk({"info", file + "\\!DATA", "--json"});
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("\"tables\": [\n    \"DATA\",\n    \"ORDERS\"\n  ]"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("\"label\": \"DAT:KEYCOMPANY\""), std::string::npos);
  EXPECT_NE(info.out.find("\"attributes\": [\n          \"DUP\",\n          \"NOCASE\"\n        ]"),
            std::string::npos);
  EXPECT_EQ(RunWmk({"info", file, "--table", "NOPE"}).status, 1);
}

// build must work on all keys, on one key, and fail with 1 on an unknown key. After pack, check
// must pass and the export must be unchanged. Exporting by KEYCUSTOMER must equal ordering by
// UPPER(CUSTOMER),-AMOUNT, which confirms the key's NOCASE ascending and descending-amount parts.
TEST_F(WmkFiles, InfoStatsBuildAndPack) {
  const std::string file = MakeOrders();
  Result info = RunWmk({"info", file});
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("Table UNNAMED: 3 records"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("ORD:KEYCUSTOMER"), std::string::npos);
  EXPECT_NE(info.out.find("DUP,NOCASE"), std::string::npos);
  EXPECT_NE(info.out.find("+ORD:CUSTOMER,-ORD:AMOUNT  (3 entries)"), std::string::npos);
  EXPECT_NE(info.out.find("MEMO(300)"), std::string::npos);

  Result stats = RunWmk({"stats", file, "--json"});
  ASSERT_EQ(stats.status, 0) << stats.err;
  EXPECT_NE(stats.out.find("\"blocks\": ["), std::string::npos);

  const std::string exported = RunWmk({"export", file}).out;
  Result built = RunWmk({"build", file});
  EXPECT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(RunWmk({"build", file, "--key", "KEYDAY"}).status, 0);
  EXPECT_EQ(RunWmk({"build", file, "--key", "NOPE"}).status, 1);
  Result packed = RunWmk({"pack", file});
  EXPECT_EQ(packed.status, 0) << packed.err;
  EXPECT_EQ(RunWmk({"check", file}).status, 0);
  EXPECT_EQ(RunWmk({"export", file}).out, exported);
  EXPECT_EQ(RunWmk({"export", file, "--key", "KEYCUSTOMER"}).out,
            RunWmk({"export", file, "--order", "UPPER(CUSTOMER),-AMOUNT"}).out);
}

}  // namespace
}  // namespace wmk_test
