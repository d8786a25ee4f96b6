// Powers of ten for exact numbers: 10^0 .. 10^18, the scales an exact value can carry.
#pragma once

#include <cstdint>

namespace mivo {

// 18 is the largest exponent whose power of ten fits in int64_t; 10^19 exceeds its maximum of
// about 9.22e18.
inline constexpr int kMaxDecimalScale = 18;
// The table is indexed by scale: kPow10[s] equals 10^s, so kPow10[2] is 100 and kPow10[18] is the
// last entry. Indexes outside 0..18 are out of bounds.
inline constexpr int64_t kPow10[kMaxDecimalScale + 1] = {1,
                                                         10,
                                                         100,
                                                         1000,
                                                         10000,
                                                         100000,
                                                         1000000,
                                                         10000000,
                                                         100000000,
                                                         1000000000,
                                                         10000000000,
                                                         100000000000,
                                                         1000000000000,
                                                         10000000000000,
                                                         100000000000000,
                                                         1000000000000000,
                                                         10000000000000000,
                                                         100000000000000000,
                                                         1000000000000000000};

}  // namespace mivo
