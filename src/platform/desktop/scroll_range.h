#pragma once

// Scroll bars take a maximum and a page length the way the logic thinks of them: positions run
// from the minimum to maximum - page, never below the minimum. Each desktop hands this range to
// its own scroll bar in the terms that bar takes.
namespace kelvaro::platform::desktop {

struct ScrollRange {
    int minimum = 0;
    int top = 0;   // the last position, where the page ends at the maximum
    int page = 0;  // never negative

    [[nodiscard]] int clamp(int position) const;
};

[[nodiscard]] ScrollRange scrollRange(int minimum, int maximum, int pageLength);

}  // namespace kelvaro::platform::desktop
