#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "base/colour.h"
#include "raster/blit.h"
#include "raster/image.h"
#include "raster/line.h"
#include "raster/raster_fixtures.h"

namespace kelvaro {
namespace {

using test::filled;
using Pixels = std::set<std::pair<int, int>>;

// floor((a * b + c) / d) worked out on 128 bits held in two words, schoolbook style, so that
// the reference shares nothing with the drawing's own arithmetic and needs no wider integer
// type than the 32-bit targets have.
std::uint64_t wideQuotient(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d) {
    const std::uint64_t aLo = a & 0xFFFFFFFF, aHi = a >> 32;
    const std::uint64_t bLo = b & 0xFFFFFFFF, bHi = b >> 32;
    const std::uint64_t low = aLo * bLo;
    const std::uint64_t mid1 = aHi * bLo + (low >> 32);
    const std::uint64_t mid2 = aLo * bHi + (mid1 & 0xFFFFFFFF);
    std::uint64_t hi = aHi * bHi + (mid1 >> 32) + (mid2 >> 32);
    std::uint64_t lo = (mid2 << 32) | (low & 0xFFFFFFFF);
    lo += c;
    hi += lo < c ? 1 : 0;
    std::uint64_t quotient = 0;
    std::uint64_t rest = 0;
    for (int bit = 127; bit >= 0; --bit) {
        const std::uint64_t carry = rest >> 63;
        rest = (rest << 1) | ((bit >= 64 ? hi >> (bit - 64) : lo >> bit) & 1);
        quotient <<= 1;
        if (carry != 0 || rest >= d) {
            rest -= d;
            quotient |= 1;
        }
    }
    return quotient;
}

constexpr Colour kInk = rgb(0x30, 0x30, 0x3A);

// Only an exact match with kInk counts, so a pixel drawn in a blended or wrong colour is missing
// from the result and makes the callers' comparisons fail.
Pixels inked(const Image& image) {
    Pixels pixels;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == kInk) {
                pixels.emplace(x, y);
            }
        }
    }
    return pixels;
}

// What a line must be, checked from its own pixels: both ends, one pixel per step along the
// longer axis, each within half a pixel of the ideal line, so consecutive pixels touch.
void expectBresenhamLine(const Pixels& pixels, int x1, int y1, int x2, int y2) {
    // The differences are plain int, so the end points must lie close together; the callers stay
    // within a 48 x 48 image.
    const int dx = x2 - x1;
    const int dy = y2 - y1;
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    const int n = std::max(std::abs(dx), std::abs(dy));
    // A set holds no duplicates, so this is the number of distinct pixels. A single point has n =
    // 0 and must give exactly one.
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(n) + 1);
    EXPECT_TRUE(pixels.count({x1, y1})) << "first end point";
    EXPECT_TRUE(pixels.count({x2, y2})) << "last end point";
    // INT_MIN marks a step that has no pixel yet. With n + 1 pixels, all on steps 0 to n and no
    // two on the same step, each entry is filled by the time the gap check reads it.
    std::vector<int> minorAt(static_cast<std::size_t>(n) + 1, INT_MIN);
    for (const auto& [x, y] : pixels) {
        // Counts steps from the first end point whichever way the line runs: for the line from
        // 30,8 to 2,8 the pixel at x = 25 is step 5.
        const int i = xMajor ? (dx >= 0 ? x - x1 : x1 - x) : (dy >= 0 ? y - y1 : y1 - y);
        ASSERT_GE(i, 0);
        ASSERT_LE(i, n);
        ASSERT_EQ(minorAt[static_cast<std::size_t>(i)], INT_MIN) << "two pixels on step " << i;
        minorAt[static_cast<std::size_t>(i)] = xMajor ? y : x;
        if (n > 0) {
            // The ideal minor coordinate is start + i * delta / n; stay within half a pixel.
            const int start = xMajor ? y1 : x1;
            const int delta = xMajor ? dy : dx;
            // Both sides are multiplied by 2n to stay in whole numbers. From 0,0 to 4,2, step 1 is
            // ideally at 0.5: y = 0 and y = 1 both give 4, which is allowed since n = 4, while y =
            // 2 gives 12 and fails.
            EXPECT_LE(std::abs(2 * ((xMajor ? y : x) - start) * n - 2 * i * delta), n)
                << "step " << i << " strays from the ideal line";
        }
    }
    for (int i = 1; i <= n; ++i) {
        EXPECT_LE(std::abs(minorAt[static_cast<std::size_t>(i)] -
                           minorAt[static_cast<std::size_t>(i - 1)]),
                  1)
            << "gap after step " << i;
    }
}

TEST(DrawLine, IsAConnectedBresenhamLineInEveryDirection) {
    struct Case {
        const char* name;
        int x1, y1, x2, y2;
    };
    const Case cases[] = {
        {"one point", 5, 5, 5, 5},          {"horizontal right", 2, 7, 30, 7},
        {"horizontal left", 30, 8, 2, 8},   {"vertical down", 4, 1, 4, 40},
        {"vertical up", 4, 40, 4, 1},       {"diagonal down right", 0, 0, 20, 20},
        {"diagonal up left", 20, 20, 0, 0}, {"anti-diagonal", 30, 2, 2, 30},
        {"shallow", 1, 10, 40, 17},         {"shallow rising leftwards", 40, 10, 1, 3},
        {"steep", 10, 1, 13, 44},           {"steep upwards and left", 13, 44, 10, 1},
        {"half-step ties", 0, 0, 4, 2},     {"one across, many down", 20, 0, 21, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image = filled(48, 48, kWhite);
        drawLine(image, c.x1, c.y1, c.x2, c.y2, kInk);
        expectBresenhamLine(inked(image), c.x1, c.y1, c.x2, c.y2);
    }
}

// Every line between two pixels of a 9 x 9 grid, both ways round: the rule and its symmetry
// hold for every slope and every tie.
TEST(DrawLine, EveryShortLineIsExactAndTheSameBothWays) {
    for (int x1 = 0; x1 < 9; ++x1) {
        for (int y1 = 0; y1 < 9; ++y1) {
            for (int x2 = 0; x2 < 9; ++x2) {
                for (int y2 = 0; y2 < 9; ++y2) {
                    SCOPED_TRACE(testing::Message() << x1 << "," << y1 << " - " << x2 << "," << y2);
                    Image forward = filled(9, 9, kWhite);
                    Image backward = filled(9, 9, kWhite);
                    drawLine(forward, x1, y1, x2, y2, kInk);
                    drawLine(backward, x2, y2, x1, y1, kInk);
                    // Rounding each tie relative to the first end point would pass the half-pixel
                    // check yet give different pixels here, because the two calls start from
                    // opposite ends.
                    ASSERT_EQ(forward, backward);
                    // A fatal assertion inside the helper only returns from the helper. This
                    // wrapper ends the test too, so one broken rule does not report thousands of
                    // lines.
                    ASSERT_NO_FATAL_FAILURE(expectBresenhamLine(inked(forward), x1, y1, x2, y2));
                }
            }
        }
    }
}

TEST(DrawLine, ClippedLineKeepsExactlyThePixelsOfTheWholeLine) {
    constexpr int kMargin = 800;
    constexpr int kSize = 400;
    Image whole = filled(kSize + 2 * kMargin, kSize + 2 * kMargin, kWhite);
    Image clipped = filled(kSize, kSize, kWhite);
    Image crop(kSize, kSize);
    std::mt19937 random(20240611);
    // The range is -800 to 1199. Shifted by the margin it becomes 0 to 1999, exactly the larger
    // image, so the reference line is never clipped.
    std::uniform_int_distribution<int> coordinate(-kMargin, kSize + kMargin - 1);
    for (int round = 0; round < 300; ++round) {
        const int x1 = coordinate(random);
        const int y1 = coordinate(random);
        const int x2 = coordinate(random);
        const int y2 = coordinate(random);
        SCOPED_TRACE(testing::Message() << x1 << "," << y1 << " - " << x2 << "," << y2);
        drawLine(clipped, x1, y1, x2, y2, kInk);
        drawLine(whole, x1 + kMargin, y1 + kMargin, x2 + kMargin, y2 + kMargin, kInk);
        // The negative offset brings pixel 800,800 of the large image to 0,0 of the crop, undoing
        // the shift used when drawing.
        blit(crop, whole, -kMargin, -kMargin);
        ASSERT_TRUE(clipped == crop);
        // The same line in white takes exactly its pixels away again.
        drawLine(clipped, x1, y1, x2, y2, kWhite);
        // Erasing by redrawing leaves both images white for the next round without refilling 2000
        // x 2000 pixels. A pixel missed in the small image would remain and spoil a later
        // comparison or the final one.
        drawLine(whole, x1 + kMargin, y1 + kMargin, x2 + kMargin, y2 + kMargin, kWhite);
    }
    EXPECT_EQ(clipped, filled(kSize, kSize, kWhite));
}

// For lines too long to draw whole, the expected pixel of each visible column or row comes
// straight from the stepping rule: step i lies round(i * m / n) from the start, halves rounding
// away from the end with the smaller coordinate on the longer axis.
TEST(DrawLine, LinesAcrossTheWholeInt32RangeClipExactly) {
    struct Case {
        const char* name;
        int x1, y1, x2, y2;
    };
    const Case cases[] = {
        {"long shallow line through row 6", -2000000000, 5, 2000000000, 7},
        {"the same line reversed", 2000000000, 7, -2000000000, 5},
        {"long steep line", 5, -2000000000, 7, 2000000000},
        {"corner to corner of int32", INT_MIN, INT_MIN, INT_MAX, INT_MAX},
        {"corner to corner, falling", INT_MIN, INT_MAX, INT_MAX, INT_MIN},
        {"full width, gentle slope", INT_MIN, 0, INT_MAX, 399},
        {"full height, gentle slope", -3, INT_MAX, 5, INT_MIN},
        {"steep, passing the corner", INT_MIN / 2, INT_MIN, INT_MAX / 2, INT_MAX},
        {"ties on every other step", 0, 0, 38, 19},
        {"ties, end points swapped", 38, 19, 0, 0},
        {"ties, falling", 0, 19, 38, 0},
        {"ties, steep and clipped", -3, -7, 23, 45},
        {"far away", INT_MIN, INT_MIN, INT_MIN + 10, INT_MIN + 1000},
        {"far right, parallel", INT_MAX, 0, INT_MAX, 30},
        {"below, parallel", INT_MIN, INT_MAX, INT_MAX, INT_MAX},
    };
    constexpr int kSize = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image = filled(kSize, kSize, kWhite);
        drawLine(image, c.x1, c.y1, c.x2, c.y2, kInk);

        std::int64_t a1 = c.x1, b1 = c.y1, a2 = c.x2, b2 = c.y2;  // a on the longer axis
        const bool xMajor = std::llabs(a2 - a1) >= std::llabs(b2 - b1);
        if (!xMajor) {
            std::swap(a1, b1);
            std::swap(a2, b2);
        }
        if (a1 > a2) {
            std::swap(a1, a2);
            std::swap(b1, b2);
        }
        const auto n = static_cast<std::uint64_t>(a2 - a1);
        const auto m = static_cast<std::uint64_t>(std::llabs(b2 - b1));
        const int step = b2 >= b1 ? 1 : -1;
        Pixels expected;
        for (std::int64_t a = 0; a < kSize; ++a) {
            if (a < a1 || a > a2) {
                continue;
            }
            const auto i = static_cast<std::uint64_t>(a - a1);
            const auto rise = static_cast<std::int64_t>(wideQuotient(2 * i, m, n, 2 * n));
            const std::int64_t b = b1 + step * rise;
            if (b >= 0 && b < kSize) {
                expected.emplace(xMajor ? std::pair{int(a), int(b)} : std::pair{int(b), int(a)});
            }
        }
        EXPECT_EQ(inked(image), expected);
    }
}

}  // namespace
}  // namespace kelvaro
