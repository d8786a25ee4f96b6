// Thumb steps: the fixed tables, the run-time table spread between two limits below their
// common root, and the round trip between thumb positions and values.
#include "framework/browse_step.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mivo::testing {
namespace {


TEST(StepTables, FixedTablesAreAscendingWithABlankFirstEntry) {
  struct Case {
    uint8_t mode;
    size_t width;
    std::vector<std::pair<size_t, std::string>> entries;  // (1-based entry, text)
  };
  const std::vector<Case> cases = {
      {step_lookup::Names, 3, {{1, "   "}, {2, "ALB"}, {57, "MAR"}, {100, "YOR"}}},
      {step_lookup::Alphabet, 2, {{1, "  "}, {2, "AF"}, {4, "AT"}, {5, "B "}, {99, "Z "}, {100, "ZN"}}},
  };
  for (const Case& c : cases) {
    StepStringClass steps;
    steps.Init(step_control::Alpha, c.mode);
    ASSERT_NE(steps.Ref, nullptr);
    EXPECT_EQ(steps.Ref->size(), 100 * c.width);
    EXPECT_EQ(steps.TestLen, c.width);
    for (size_t k = 2; k <= 100; ++k) EXPECT_LT(steps.Entry(k - 1), steps.Entry(k)) << "mode " << int(c.mode) << " entry " << k;
    for (const auto& [k, text] : c.entries) EXPECT_EQ(steps.Entry(k), text) << "mode " << int(c.mode);
    EXPECT_FALSE(steps.SetLimitNeeded());
  }
  // Q and Z have two entries each in the alphabet table.
  const std::string& alphabet = StepAlphabetTable();
  EXPECT_NE(alphabet.find("Q QNR "), std::string::npos);
}

TEST(StepTables, SortCharactersFollowTheControlBits) {
  struct Case {
    uint8_t controls;
    std::string expected;
  };
  std::string overrides;
  for (int code = 1; code <= 255; ++code) {
    if (StepOverrideCharacters().find(static_cast<char>(code)) != std::string_view::npos) overrides += static_cast<char>(code);
  }
  const std::vector<Case> cases = {
      {step_control::Alpha, "ABCDEFGHIJKLMNOPQRSTUVWXYZ "},
      {step_control::Alpha | step_control::Digits, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ "},
      {step_control::Alpha | step_control::CaseSensitive,
       "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz "},
      {step_control::Punctuation, overrides + " "},
  };
  for (const Case& c : cases) {
    StepStringClass steps;
  steps.Init(c.controls, step_lookup::Runtime);
    EXPECT_EQ(steps.SortChars, c.expected) << "controls " << int(c.controls);
    EXPECT_TRUE(steps.SetLimitNeeded());
  }
  EXPECT_EQ(StepOverrideCharacters().size(), 31u);
  EXPECT_NE(overrides.find('\xA3'), std::string::npos);
}

TEST(StepHash, HashAndUnhashRoundTripAndIgnoreCaseUnlessCaseSensitive) {
  StepStringClass steps;
  steps.Init(step_control::Alpha, step_lookup::Runtime);
  for (const std::string four : {"AAAA", "ABCD", "MILL", "ZZZZ", "A   ", "    "}) {
    EXPECT_EQ(steps.Unhash(steps.Hash(four)), four);
  }
  EXPECT_EQ(steps.Hash("abcd"), steps.Hash("ABCD"));
  EXPECT_EQ(steps.Hash("AAAA"), 0);
  EXPECT_EQ(steps.Hash("AAAB"), 1);
  EXPECT_EQ(steps.Hash("AABA"), 27);
  EXPECT_EQ(steps.Hash("A?AB"), 1);  // a character that does not count counts as the first

  StepStringClass cased;
  cased.Init(step_control::Alpha | step_control::CaseSensitive, step_lookup::Runtime);
  EXPECT_NE(cased.Hash("abcd"), cased.Hash("ABCD"));
  EXPECT_EQ(cased.Unhash(cased.Hash("MiLl")), "MiLl");
}

TEST(StepLimits, SharedPrefixBecomesTheRootOfEveryValue) {
  StepStringClass steps;
  steps.Init(step_control::Alpha, step_lookup::Runtime);
  steps.SetLimit("SMITH               ", "SMYTHE              ");
  EXPECT_EQ(steps.Root, "SM");
  for (int p = 0; p <= 100; ++p) {
    const std::string value = steps.GetValue(static_cast<uint8_t>(p));
    EXPECT_EQ(value.substr(0, 2), "SM") << p;
    EXPECT_EQ(value.size(), 6u);
  }
  EXPECT_EQ(steps.GetValue(1), "SMITHA");
  EXPECT_EQ(steps.GetValue(0), steps.GetValue(1));
  // The steps ascend in the order of the sort characters (the blank counts last there).
  for (int p = 2; p <= 100; ++p) {
    EXPECT_LT(steps.Hash(steps.GetValue(uint8_t(p - 1)).substr(2)), steps.Hash(steps.GetValue(uint8_t(p)).substr(2))) << p;
  }
  // A value of the table maps back to its own position (or the next, where the following
  // entry holds a blank, which sorts first in the key but last among the sort characters).
  for (int p = 1; p <= 100; p += 7) {
    const std::string value = steps.GetValue(static_cast<uint8_t>(p));
    if (value.find(' ') != std::string::npos) continue;
    EXPECT_NEAR(steps.GetPercentile(value), p, 1) << value;
  }
}

TEST(StepLimits, IdenticalLimitsSpreadOverEveryContinuation) {
  StepStringClass steps;
  steps.Init(step_control::Alpha, step_lookup::Runtime);
  const std::string name = "WIDGETS AND GADGETS OF EVERY KIND AND COLOUR";
  steps.SetLimit(name, name);
  EXPECT_EQ(steps.Root, name.substr(0, StepStringClass::kRootWidth));
  EXPECT_EQ(steps.GetValue(1), steps.Root + "AAAA");
  const size_t root = steps.Root.size();
  EXPECT_GT(steps.Hash(steps.GetValue(100).substr(root)), steps.Hash(steps.GetValue(50).substr(root)));
  EXPECT_GT(steps.Hash(steps.GetValue(50).substr(root)), steps.Hash(steps.GetValue(1).substr(root)));
  EXPECT_EQ(steps.GetPercentile(steps.Root + "AAAA"), 1);
}

TEST(StepPercentiles, NeverZeroAndCaseBlindWithLetters) {
  StepStringClass steps;
  steps.Init(step_control::Alpha, step_lookup::Runtime);
  steps.SetLimit("ADAMS", "YOUNG");
  EXPECT_EQ(steps.Root, "");
  EXPECT_EQ(steps.GetPercentile(std::string_view("AAAA")), 1);    // before the first entry
  EXPECT_EQ(steps.GetPercentile(std::string_view("ZZZZZ")), 100);
  EXPECT_EQ(steps.GetPercentile(std::string_view("miller")), steps.GetPercentile(std::string_view("MILLER")));
  const int middle = steps.GetPercentile(std::string_view("MILLER"));
  EXPECT_GT(middle, 40);
  EXPECT_LT(middle, 60);
}

TEST(StepPercentiles, RootComparedWithoutRegardToCaseOnACaseBlindKey) {
  // A case-blind key holds "MacDonald" first and "MAZUR" last: the root is what both share
  // as the key sees them, and values that differ from it in case alone still find their place.
  StepStringClass steps;
  steps.Init(step_control::Alpha, step_lookup::Runtime);
  steps.SetLimit("MacDonald", "MAZUR");
  EXPECT_EQ(steps.Root, "Ma");
  const int mac = steps.GetPercentile(std::string_view("MACKAY"));
  const int may = steps.GetPercentile(std::string_view("mayer"));
  EXPECT_LT(mac, may);
  // Values that no longer begin with the root (the limits are out of date) go to the ends.
  EXPECT_EQ(steps.GetPercentile(std::string_view("ADAMS")), 1);
  EXPECT_EQ(steps.GetPercentile(std::string_view("ZIMMER")), 100);
  // A case-sensitive table takes the root as written.
  StepStringClass cased;
  cased.Init(step_control::Alpha | step_control::CaseSensitive, step_lookup::Runtime);
  cased.SetLimit("MacDonald", "MAZUR");
  EXPECT_EQ(cased.Root, "M");
}

TEST(StepPercentiles, DescendingOrderMirrorsThePositions) {
  // Over a descending key the first record holds the highest value.
  StepStringClass steps;
  steps.Init(step_control::Alpha | step_control::Descending, step_lookup::Runtime);
  steps.SetLimit("YOUNG", "ADAMS");
  EXPECT_EQ(steps.GetValue(0).substr(0, 1), "Y");
  EXPECT_EQ(steps.GetValue(100).substr(0, 1), "A");
  EXPECT_LT(steps.GetPercentile(std::string_view("WILSON")), steps.GetPercentile(std::string_view("BAKER")));
  EXPECT_GE(steps.GetPercentile(std::string_view("ZZZZ")), 1);

  StepStringClass names;
  names.Init(step_control::Alpha | step_control::Descending, step_lookup::Names);
  EXPECT_EQ(names.GetValue(0), "YOR");
  EXPECT_EQ(names.GetPercentile(std::string_view("ZZZ")), 1);
}

TEST(StepBase, KnowsNoValuesAndSitsInTheMiddle) {
  StepClass base;
  base.Init(step_control::Alpha);
  char text[4] = {'A', 'B', 'C', 'D'};
  const FieldRef value{FieldType::String, text, sizeof text};
  EXPECT_EQ(base.GetPercentile(value), 50);
  EXPECT_FALSE(base.SetLimitNeeded());
}

}  // namespace
}  // namespace mivo::testing
