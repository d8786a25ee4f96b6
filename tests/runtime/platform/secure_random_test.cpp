// The secure random source: draws below a bound stay below it and favour no value, also for
// a bound where plain remainders would favour the low third twice over.
#include "runtime/platform/secure_random.h"

#include <gtest/gtest.h>

#include <array>

namespace mivo::platform {
namespace {

TEST(SecureRandomTest, DrawsStayInRangeAndNoBoundIsRefused) {
  EXPECT_FALSE(SecureRandomBelow(0));
  for (int i = 0; i < 100; ++i) EXPECT_EQ(SecureRandomBelow(1), 0u);
  std::array<uint8_t, 64> bytes{};
  ASSERT_TRUE(SecureRandomBytes(bytes.data(), bytes.size()));
  EXPECT_NE(bytes, (std::array<uint8_t, 64>{}));
}

TEST(SecureRandomTest, ABoundNearTheTopOfTheRangeIsNotBiased) {
  // Of the 2^32 draws, remainders below 2^30 would come from two draws each without the
  // redraw: one half of the results instead of one third.
  constexpr uint32_t kBound = 0xC0000000u;
  constexpr int kDraws = 30000;
  int low = 0;
  for (int i = 0; i < kDraws; ++i) {
    const auto draw = SecureRandomBelow(kBound);
    ASSERT_TRUE(draw);
    ASSERT_LT(*draw, kBound);
    if (*draw < 0x40000000u) ++low;
  }
  // One third is 10000; the standard deviation is about 82.
  EXPECT_NEAR(low, kDraws / 3, 600);
}

}  // namespace
}  // namespace mivo::platform
