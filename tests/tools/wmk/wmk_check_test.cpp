// wmk check: a sound file passes; damage to pages, records or keys is found and named on
// the last line, and the check never changes the file.
#include <gtest/gtest.h>

#include "runtime/files/wmk/record_kinds.h"
#include "tools/wmk/store_reader.h"
#include "wmk_process.h"

namespace wmk_test {
namespace {

class WmkCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = dir_.File("data.wmk");
    ASSERT_EQ(RunWmk({"create", file_, "--declare", Fixture("data.decl")}).status, 0);
    std::string csv = "COMPANY,RATES,ID,URL\n";
    for (int i = 0; i < 400; ++i) {
      csv += "Company " + std::to_string(i % 37) + ",rate " + std::to_string(i) + ",id" +
             std::to_string(i * 7919 % 1000) + ",https://example.com/" + std::to_string(i) + "\n";
    }
    WriteText(dir_.File("rows.csv"), csv);
    ASSERT_EQ(RunWmk({"import", file_, "--csv", dir_.File("rows.csv"), "--commit-every", "50"}).status, 0);
  }
  TempFolder dir_{"wmk-test"};
  std::string file_;
};

TEST_F(WmkCheck, SoundFilePasses) {
  Result r = RunWmk({"check", file_});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(LastLine(r.out), "sound");
  EXPECT_NE(r.out.find("1 table(s), 400 record(s)"), std::string::npos) << r.out;
  Result json = RunWmk({"check", file_, "--json"});
  EXPECT_EQ(json.status, 0);
  EXPECT_NE(json.out.find("\"sound\": true"), std::string::npos);
}

TEST_F(WmkCheck, DamagedPagesAreFound) {
  const std::string original = ReadAll(file_);
  ASSERT_GT(original.size(), 2048u);
  auto le32 = [&](size_t at) {
    return uint32_t(uint8_t(original[at])) | uint32_t(uint8_t(original[at + 1])) << 8 |
           uint32_t(uint8_t(original[at + 2])) << 16 | uint32_t(uint8_t(original[at + 3])) << 24;
  };
  const size_t root = size_t(le32(28)) * 256 + 512;
  size_t firstPage = 0;  // the first page of the lowest block in use
  for (size_t n = 1; n < 60 && firstPage == 0; ++n) {
    if (le32(272 + 4 * n) > le32(32 + 4 * n)) firstPage = size_t(le32(32 + 4 * n)) * 256 + 512;
  }
  ASSERT_NE(firstPage, 0u);
  // The root page's own offset, its sizes, and the records of a page: each is found.
  for (size_t at : {root, root + 4, firstPage + 13 + 16}) {
    std::string damaged = original;
    for (size_t i = at; i < at + 8 && i < damaged.size(); ++i) damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
    WriteText(file_, damaged);
    Result r = RunWmk({"check", file_});
    EXPECT_EQ(r.status, 1) << at << "\n" << r.out;
    EXPECT_EQ(LastLine(r.out).rfind("FAILED: ", 0), 0u) << at << "\n" << r.out;
    EXPECT_EQ(ReadAll(file_), damaged);
  }
  WriteText(file_, original);
  EXPECT_EQ(RunWmk({"check", file_}).status, 0);
}

// A check reads one state of the file without keeping its reader slot: a station commits while
// the reader is open (it would wait for the slot and give up), and the reader still sees the
// state it began with, every record of it.
TEST_F(WmkCheck, AReaderLetsStationsCommitAndKeepsTheStateItBeganWith) {
  wmk::StoreReader reader;
  ASSERT_TRUE(reader.Open(file_, "").ok());
  std::string more = "COMPANY,RATES,ID,URL\n";
  for (int i = 0; i < 10; ++i) more += "Later,rate,later" + std::to_string(i) + ",https://example.com/\n";
  WriteText(dir_.File("more.csv"), more);
  Result import = RunWmk({"import", file_, "--csv", dir_.File("more.csv")});
  ASSERT_EQ(import.status, 0) << import.out << import.err;

  auto records = [](wmk::StoreReader& store) {
    std::vector<wmk::StoredTable> tables;
    EXPECT_TRUE(store.Tables(&tables).ok());
    EXPECT_EQ(tables.size(), 1u);
    uint32_t count = 0;
    bool present = false;
    if (!tables.empty()) {
      EXPECT_TRUE(store.ReadCount(tables[0].number, mivo::wmk::kKindDataRecord, &count, &present).ok());
    }
    return count;
  };
  EXPECT_EQ(records(reader), 400u);
  uint32_t scanned = 0;
  ASSERT_TRUE(reader.Scan("", [&](std::string_view, std::string_view) { return ++scanned, true; }).ok());
  reader.Close();
  wmk::StoreReader after;
  ASSERT_TRUE(after.Open(file_, "").ok());
  EXPECT_EQ(records(after), 410u);
  uint32_t scannedAfter = 0;
  ASSERT_TRUE(after.Scan("", [&](std::string_view, std::string_view) { return ++scannedAfter, true; }).ok());
  EXPECT_GT(scannedAfter, scanned);
  Result check = RunWmk({"check", file_});
  EXPECT_EQ(LastLine(check.out), "sound") << check.out;
}

}  // namespace
}  // namespace wmk_test
