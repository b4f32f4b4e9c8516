/*
 * Checks the arithmetic of a scroll bar's range: scrollRange turns a minimum, a maximum and a page
 * into the highest reachable position, and clamp holds a position between the two ends.
 */
#include "platform/desktop/scroll_range.h"

#include <gtest/gtest.h>

namespace kelvaro::platform::desktop {
namespace {

TEST(ScrollRange, PositionsRunFromTheMinimumToMaximumMinusPage) {
    struct Case {
        const char* name;
        int minimum;
        int maximum;
        int page;
        int expectedTop;
        int expectedPage;
    };
    // The top is maximum minus page, but not below the minimum: 490 - 400 gives 90, while 370 -
    // 400 would be -30 and gives 0. A negative page is taken as 0 before the subtraction, so -5
    // leaves the top at 490 and not 495, and the largest maximum does not overflow.
    const Case cases[] = {
        {"content shorter than the view", 0, 370, 400, 0, 400},
        {"eighth item scrolls to the end", 0, 490, 400, 90, 400},
        {"as created", 0, 100, 400, 0, 400},
        {"no page", 0, 490, 0, 490, 0},
        {"a negative page counts as none", 0, 490, -5, 490, 0},
        {"a minimum above the end", 10, 5, 0, 10, 0},
        {"a negative minimum", -50, 100, 30, 70, 30},
        {"the largest content", 0, 2147483647, 400, 2147483247, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScrollRange range = scrollRange(c.minimum, c.maximum, c.page);
        EXPECT_EQ(range.minimum, c.minimum);
        EXPECT_EQ(range.top, c.expectedTop);
        EXPECT_EQ(range.page, c.expectedPage);
    }
}

// With the range 0 to 90, a position of 480 lies within the content but past the last scroll
// position, so it comes back as 90.
TEST(ScrollRange, APositionIsKeptInsideTheRange) {
    const ScrollRange range = scrollRange(0, 490, 400);
    struct Case {
        const char* name;
        int position;
        int expected;
    };
    const Case cases[] = {
        {"within", 50, 50},
        {"at the end", 90, 90},
        {"past the end", 480, 90},
        {"negative", -5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(range.clamp(c.position), c.expected);
    }
    EXPECT_EQ(scrollRange(0, 370, 400).clamp(360), 0);  // nothing to scroll: always the top
}

}  // namespace
}  // namespace kelvaro::platform::desktop
