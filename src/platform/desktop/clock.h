#pragma once

#include <cstdint>

// The clock every desktop's deadlines are counted on: the seam's monotonicMillis() reads it, so
// a deadline the logic computed means the same moment whichever desktop waits for it.
namespace kelvaro::platform::desktop {

// Whole milliseconds of the steady clock: never goes back, whatever the wall clock does.
[[nodiscard]] std::int64_t steadyClockMillis();

}  // namespace kelvaro::platform::desktop
