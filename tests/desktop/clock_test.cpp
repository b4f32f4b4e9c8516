#include "platform/desktop/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace kelvaro::platform::desktop {
namespace {

std::int64_t steadyNow() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The logic computes deadlines on this clock and every desktop waits on it, so it is the steady
// clock in whole milliseconds, not a clock of some other start or unit.
TEST(DesktopClock, ReadsTheSteadyClockInMilliseconds) {
    const std::int64_t before = steadyNow();
    const std::int64_t read = steadyClockMillis();
    const std::int64_t after = steadyNow();
    EXPECT_LE(before, read);
    EXPECT_LE(read, after);
}

TEST(DesktopClock, NeverGoesBack) {
    std::int64_t last = steadyClockMillis();
    for (int i = 0; i < 1000; ++i) {
        const std::int64_t now = steadyClockMillis();
        ASSERT_GE(now, last);
        last = now;
    }
}

}  // namespace
}  // namespace kelvaro::platform::desktop
