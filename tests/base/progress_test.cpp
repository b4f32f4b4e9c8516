/*
 * Checks that progressUnits fits a 64-bit count into an int bar: counts outside the range are
 * clamped, a maximum of zero or less gives 0, and maxima beyond int are scaled down.
 */
#include "base/progress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace kelvaro {
namespace {

TEST(ProgressUnits, StayInsideTheBarAndReachItsEnd) {
    constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();
    constexpr std::int64_t kHuge = std::int64_t{1} << 40;
    struct Case {
        std::int64_t done, maximum;
        int units;
    };
    // In the last case 2^40 / (2^31 - 1) is 512, so the divisor is 513 and 2^39 done gives
    // 1071648760 units.
    const Case cases[] = {
        {0, 10, 0},
        {3, 10, 3},
        {10, 10, 10},
        {-5, 10, 0},
        {11, 10, 10},
        {5, 0, 0},
        {5, -3, 0},
        {kIntMax, kIntMax, static_cast<int>(kIntMax)},
        {kHuge / 2, kHuge, static_cast<int>(kHuge / 2 / (kHuge / kIntMax + 1))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.done << " of " << c.maximum);
        EXPECT_EQ(progressUnits(c.done, c.maximum), c.units);
    }
    // Past int, the end is still the bar's own end: its range is set from the same figure.
    EXPECT_EQ(progressUnits(kHuge, kHuge), progressUnits(kHuge + 7, kHuge));
    EXPECT_LE(progressUnits(kHuge, kHuge), kIntMax);
    EXPECT_GT(progressUnits(kHuge, kHuge), kIntMax / 2);
}

}  // namespace
}  // namespace kelvaro
