// The data dictionary: DATA as declared, created, filled and read in every key order through
// Relate:DATA and Access:DATA, and the references that DctInit and DctKill set.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/dictionary.h"
#include "runtime/files/statements.h"
#include "runtime/window/engine.h"
#include "runtime/window/headless_backend.h"
#include "tests/framework/file_fixture.h"

namespace mivo::app {
namespace {

using mivo::testing::TempFolder;

// The layout checked here is six consecutive string fields filling the 200-byte record exactly.
// Only REFURL is 100 bytes wide (offset 80 to 180), and only the password is secret.
TEST(DataDeclaration, FieldsKeysAndAttributes) {
  EXPECT_EQ(DATA.recordSize, 200u);
  EXPECT_EQ(DATA.attributes, 0x14);
  const struct {
    const char* label;
    uint32_t offset, size;
    bool secret;
  } fields[] = {{"DAT:COMPANY", 0, 20, false},   {"DAT:RATES", 20, 20, false},
                {"DAT:USERID", 40, 20, false},    {"DAT:PASSWORD", 60, 20, true},
                {"DAT:REFURL", 80, 100, false},   {"DAT:RECEIVEDCHECK", 180, 20, false}};
  ASSERT_EQ(DATA.recordType->fields.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    // Field numbers are 1-based, hence i + 1.
    const auto& f = DATA.FieldAt(i + 1);
    EXPECT_EQ(f.label, fields[i].label);
    EXPECT_EQ(f.type, FieldType::String);
    EXPECT_EQ(f.offset, fields[i].offset);
    EXPECT_EQ(f.size, fields[i].size);
    EXPECT_EQ(f.secret, fields[i].secret) << f.label;
  }
  ASSERT_EQ(DATA.keyCount, 6);
  for (int k = 1; k <= 6; ++k) {
    EXPECT_EQ(DATA.Key(k).attributes, 5);
    // Each key k has field k as its only component, so key k orders the records by field k.
    EXPECT_EQ(DATA.Key(k).components, std::vector<int32_t>{k});
  }
}

class DictionaryTest : public ::testing::Test {
 protected:
  DictionaryTest() : engine_(backend_, WindowEngine::Options{true, true}), main_(engine_) {
    SetDataFolder(folder_.Path());
    GlobalErrors.Init();
    DctInit();
  }
  // Tears down in the reverse order of the constructor. The data folder is reset in the body,
  // before folder_ is destroyed.
  ~DictionaryTest() override {
    DctKill();
    GlobalErrors.Kill();
    SetDataFolder("");
  }
  HeadlessBackend backend_;
  WindowEngine engine_;
  WindowEngine::MainThread main_;
  TempFolder folder_;
};

TEST_F(DictionaryTest, DataIsCreatedFilledAndReadInEveryKeyOrder) {
  ASSERT_NE(Access_DATA, nullptr);
  ASSERT_EQ(Relate_DATA, &Hide_Relate_DATA);
  EXPECT_EQ(Hide_Relate_DATA.UseLogout, 1);
  EXPECT_EQ(Access_DATA->GetName(), "data");
  // Opening creates the file, so the key file must exist afterwards.
  ASSERT_EQ(Relate_DATA->Open(), LevelBenign);
  EXPECT_TRUE(std::filesystem::exists(folder_.File("data.WMK")));

  // The fields are in declaration order. RATES holds the row tags 1, 2 and 3, which the loop below
  // reads back to identify each record.
  const std::vector<std::array<std::string, 6>> rows = {
      {"beta", "3", "u2", "pw-c", std::string(60, 'x') + "url-long", "no"},
      {"Alpha", "1", "u3", "pw-a", "url-b", "yes"},
      {"alpha", "2", "u1", "pw-b", "url-a", "maybe"},
  };
  for (const auto& row : rows) {
    DATA.Current().ClearRecord();
    for (int f = 0; f < 6; ++f) FieldFromText(DATA.Current().Field(f + 1), row[size_t(f)]);
    ASSERT_EQ(Access_DATA->Insert(), LevelBenign);  // duplicates are allowed in every key
  }
  // Key order ignores letter case; the long URL is stored whole.
  const struct {
    int key;
    std::vector<std::string> firstFields;
  } orders[] = {{1, {"1", "2", "3"}}, {2, {"1", "2", "3"}}, {3, {"2", "3", "1"}},
                {4, {"1", "2", "3"}}, {5, {"2", "1", "3"}}, {6, {"2", "3", "1"}}};
  for (const auto& order : orders) {
    Access_DATA->SetSequence(&DATA.Key(order.key));
    std::vector<std::string> seen;
    while (Access_DATA->TryNext() == LevelBenign) {
      // RATES is a 20-byte field padded with spaces; cutting at the first space leaves the tag.
      std::string rates(DAT_Record().RATES, 20);
      seen.push_back(rates.substr(0, rates.find(' ')));
    }
    if (order.key == 1) {
      // Alpha and alpha sort together before beta, in either order.
      ASSERT_EQ(seen.size(), 3u);
      EXPECT_EQ(seen[2], "3");
    } else {
      EXPECT_EQ(seen, order.firstFields) << "key " << order.key;
    }
  }
  DAT_Record() = {};
  // An upper-case "BETA" still fetches "beta", because the company key ignores case.
  FieldFromText(DATA.Current().Field(DAT_COMPANY), "BETA");
  ASSERT_EQ(Access_DATA->Fetch(DAT_KeyCompany()), LevelBenign);
  // The 68 characters are the 60 'x's plus "url-long", more than the 20 bytes of the other fields,
  // which shows REFURL is stored whole.
  EXPECT_EQ(std::string(DAT_Record().REFURL, 68), std::string(60, 'x') + "url-long");
  Relate_DATA->Close();
}

// Runs without the fixture: DctInit points Access_DATA at the hidden object, and DctKill sets both
// references back to null.
TEST(DictionaryLifecycle, ReferencesAreNullAfterDctKill) {
  GlobalErrors.Init();
  DctInit();
  EXPECT_EQ(Access_DATA, &Hide_Access_DATA);
  DctKill();
  EXPECT_EQ(Access_DATA, nullptr);
  EXPECT_EQ(Relate_DATA, nullptr);
  GlobalErrors.Kill();
}

}  // namespace
}  // namespace mivo::app
