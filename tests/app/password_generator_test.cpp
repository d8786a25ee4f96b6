// The password generator: lengths within the field, the classes and look-alike characters
// asked for, every character of the alphabet equally likely (chi-square over many draws),
// and the rules kept in a real settings file.
#include "app/password_generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "app/program_settings.h"
#include "tests/support/temp_folder.h"

namespace mivo::app {
namespace {

bool AllOf(const std::string& text, const std::string& alphabet) {
  return text.find_first_not_of(alphabet) == std::string::npos;
}

TEST(PasswordGeneratorTest, LengthAndClassesAreThoseAskedFor) {
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const std::string digits = "0123456789";
  const struct {
    PasswordRules rules;
    size_t width;
    size_t length;
    std::string alphabet;
  } cases[] = {
      {{16, true, false, false, false}, 20, 16, letters},
      {{8, false, true, false, false}, 20, 8, digits},
      {{40, true, true, true, false}, 20, 20, ""},  // never longer than the field
      {{0, true, true, false, false}, 20, 1, letters + digits},
      {{-3, false, true, false, false}, 20, 1, digits},
      {{12, false, false, false, false}, 20, 12, letters},  // no class: letters
      {{20, false, true, false, true}, 20, 20, "23456789"},
      {{6, true, true, true, false}, 4, 4, ""},
  };
  for (const auto& c : cases) {
    const std::string alphabet = c.alphabet.empty() ? PasswordAlphabet(c.rules) : c.alphabet;
    for (int i = 0; i < 50; ++i) {
      const auto password = GeneratePassword(c.rules, c.width);
      ASSERT_TRUE(password);
      EXPECT_EQ(password->size(), c.length);
      EXPECT_TRUE(AllOf(*password, alphabet)) << *password;
    }
  }
  // All classes: printable ASCII without the space, each character once.
  PasswordRules all;
  const std::string every = PasswordAlphabet(all);
  EXPECT_EQ(every.size(), 94u);
  PasswordRules clear = all;
  clear.leaveOutAmbiguous = true;
  const std::string plain = PasswordAlphabet(clear);
  for (char c : std::string(kAmbiguousCharacters)) EXPECT_EQ(plain.find(c), std::string::npos) << c;
  EXPECT_EQ(plain.size(), every.size() - std::string(kAmbiguousCharacters).size());
}

TEST(PasswordGeneratorTest, EveryCharacterIsEquallyLikely) {
  PasswordRules rules;  // 94 characters
  rules.length = 20;
  const std::string alphabet = PasswordAlphabet(rules);
  std::map<char, long> counts;
  constexpr int kPasswords = 6000;  // 120000 characters, about 1277 of each
  for (int i = 0; i < kPasswords; ++i) {
    const auto password = GeneratePassword(rules, 20);
    ASSERT_TRUE(password);
    for (char c : *password) ++counts[c];
  }
  ASSERT_EQ(counts.size(), alphabet.size());
  const double expected = 20.0 * kPasswords / alphabet.size();
  double chiSquare = 0;
  for (const auto& [c, n] : counts) chiSquare += (n - expected) * (n - expected) / expected;
  // 93 degrees of freedom: mean 93, standard deviation about 13.6. A failure by chance
  // (more than five deviations) happens less than once in a million runs; a generator that
  // favours a tenth of the characters by 10 % lands near 190.
  EXPECT_LT(chiSquare, 93 + 5 * std::sqrt(2.0 * 93)) << chiSquare;
}

TEST(PasswordGeneratorTest, RulesAreKeptInTheSettings) {
  testing::TempFolder folder;
  INIMgr.Init(folder.File("mivo.INI"));
  EXPECT_EQ(LoadPasswordRules().length, PasswordRules::kDefaultLength);
  PasswordRules rules{12, true, false, true, true};
  SavePasswordRules(rules);
  const PasswordRules back = LoadPasswordRules();
  EXPECT_EQ(back.length, 12);
  EXPECT_TRUE(back.letters);
  EXPECT_FALSE(back.digits);
  EXPECT_TRUE(back.symbols);
  EXPECT_TRUE(back.leaveOutAmbiguous);
  INIMgr.Update("PasswordGenerator", "Length", "x");  // a hand-edited value
  EXPECT_EQ(LoadPasswordRules().length, PasswordRules::kDefaultLength);
  INIMgr.Kill();
}

}  // namespace
}  // namespace mivo::app
