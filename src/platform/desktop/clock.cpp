/*
 * Reads the steady clock in whole milliseconds; its epoch is arbitrary, so only differences carry
 * meaning.
 */
#include "platform/desktop/clock.h"

#include <chrono>

namespace kelvaro::platform::desktop {

std::int64_t steadyClockMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace kelvaro::platform::desktop
