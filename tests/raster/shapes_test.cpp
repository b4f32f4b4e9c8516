/*
 * Checks the box and disc fills pixel by pixel on small images. Each test starts from a white
 * image, draws one shape in kInk, then compares the pixels with an expectation reached by another
 * route: a table of half-open ranges, a separately computed circle, or art written out by hand.
 * midpointHalfWidths supplies the circle and expectMidpointDisc applies it to a whole image, so
 * pixels outside the disc are tested as well as those inside. The extreme integer cases use
 * hand-written results, since the circle helper would need a table as long as the radius.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/colour.h"
#include "raster/image.h"
#include "raster/raster_fixtures.h"
#include "raster/shapes.h"

namespace kelvaro {
namespace {

using test::filled;

// The three channels differ from one another and from white, so mixing them up between writing and
// reading a pixel changes the value.
constexpr Colour kInk = rgb(0x30, 0x31, 0x32);

TEST(FillBox, CoversExactlyTheHalfOpenRectangleClippedToTheImage) {
    struct Case {
        const char* name;
        int x, y, w, h;
        // Expected covered columns and rows, half-open, on a 12 x 10 image.
        int x0, x1, y0, y1;
    };
    // The edges near the int limits follow from exact sums. INT_MIN + 5 plus a width of INT_MAX
    // ends at 4, so columns 0 to 3 are covered, and INT_MIN + 2 plus a height of INT_MAX ends at
    // 1, which leaves row 0. INT_MAX - 1 plus INT_MAX doesn't fit in an int, yet the box must
    // still count as lying right of the image.
    const Case cases[] = {
        {"inside", 2, 3, 4, 5, 2, 6, 3, 8},
        {"one pixel", 11, 9, 1, 1, 11, 12, 9, 10},
        {"clipped left and top", -3, -2, 5, 4, 0, 2, 0, 2},
        {"clipped right and bottom", 9, 8, 10, 10, 9, 12, 8, 10},
        {"larger than the image", -100, -100, 600, 500, 0, 12, 0, 10},
        {"zero width", 2, 2, 0, 5, 0, 0, 0, 0},
        {"zero height", 2, 2, 5, 0, 0, 0, 0, 0},
        {"negative size", 8, 8, -3, -3, 0, 0, 0, 0},
        {"right of the image", 12, 0, 5, 5, 0, 0, 0, 0},
        {"x + w past INT_MAX", INT_MAX - 1, 0, INT_MAX, 5, 0, 0, 0, 0},
        {"y + h past INT_MAX", 0, 7, 3, INT_MAX, 0, 3, 7, 10},
        {"from INT_MIN reaching the image", INT_MIN + 5, INT_MIN, INT_MAX, -1, 0, 0, 0, 0},
        {"from INT_MIN reaching column 3", INT_MIN + 5, INT_MIN + 2, INT_MAX, INT_MAX, 0, 4, 0, 1},
        {"negative width near INT_MIN", INT_MIN, 0, INT_MIN, 4, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image = filled(12, 10, kWhite);
        fillBox(image, c.x, c.y, c.w, c.h, kInk);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Empty results are written as 0, 0, 0, 0, which makes this false everywhere, so
                // the whole image must stay white.
                const bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                ASSERT_EQ(image.pixel(x, y), inside ? kInk : kWhite) << "at " << x << "," << y;
            }
        }
    }
}

// The textbook incremental midpoint circle, filled with spans: the reference the disc must
// match pixel for pixel.
std::vector<int> midpointHalfWidths(int r) {
    // Entry i is the half-width of the rows i above and below the centre. The -1 marks a row not
    // reached yet and loses to a real half-width, even 0. The radius must not be negative, because
    // it sizes the table.
    std::vector<int> half(static_cast<std::size_t>(r) + 1, -1);
    int x = r;
    int y = 0;
    int d = 1 - r;
    // One octant is walked, from (r, 0) to the diagonal, and each point also fills the row of its
    // mirror image. For r = 3 the points are (3, 0), (3, 1) and (2, 2), which gives half-widths 3,
    // 3, 2, 1.
    while (x >= y) {
        half[static_cast<std::size_t>(y)] = std::max(half[static_cast<std::size_t>(y)], x);
        // While x stays the same and y grows, this row is met several times; the maximum keeps the
        // widest span.
        half[static_cast<std::size_t>(x)] = std::max(half[static_cast<std::size_t>(x)], y);
        ++y;
        if (d < 0) {
            d += 2 * y + 1;
        } else {
            --x;
            d += 2 * (y - x) + 1;
        }
    }
    return half;
}

// An ASSERT in here leaves this helper and not the calling test, so a caller's loop goes on to its
// next radius or case.
void expectMidpointDisc(const Image& image, int cx, int cy, int r) {
    const std::vector<int> half = midpointHalfWidths(r);
    for (int y = 0; y < image.height(); ++y) {
        const int dy = std::abs(y - cy);
        for (int x = 0; x < image.width(); ++x) {
            // The test on dy must come first: it keeps the index inside the table, which ends at
            // r.
            const bool inside = dy <= r && std::abs(x - cx) <= half[static_cast<std::size_t>(dy)];
            ASSERT_EQ(image.pixel(x, y), inside ? kInk : kWhite)
                << "r " << r << " at " << x << "," << y;
        }
    }
}

TEST(FillDisc, MatchesTheIncrementalMidpointCircleForEveryRadiusUpTo60) {
    for (int r = 0; r <= 60; ++r) {
        // With the centre at 62, a radius of 60 spans 2 to 122, so two blank pixels remain on each
        // side to show a disc that is too wide.
        Image image = filled(125, 125, kWhite);
        fillDisc(image, 62, 62, r, kInk);
        expectMidpointDisc(image, 62, 62, r);
    }
}

TEST(FillDisc, IsTwoRPlusOneAcrossAndSymmetricInEveryOctant) {
    for (const int r : {0, 1, 3, 23, 28}) {
        SCOPED_TRACE(r);
        const int c = 30;
        Image image = filled(61, 61, kWhite);
        fillDisc(image, c, c, r, kInk);
        int rowCount = 0;
        int columnCount = 0;
        // Both lines run through the centre, where the disc is widest: radius 28 must give 57
        // pixels each way.
        for (int i = 0; i < 61; ++i) {
            rowCount += image.pixel(i, c) == kInk;
            columnCount += image.pixel(c, i) == kInk;
        }
        EXPECT_EQ(rowCount, 2 * r + 1);
        EXPECT_EQ(columnCount, 2 * r + 1);
        for (int a = 0; a <= 30; ++a) {
            for (int b = 0; b <= 30; ++b) {
                const Colour here = image.pixel(c + a, c + b);
                // These are the seven other reflections of (a, b) about the centre. With c = 30
                // and offsets up to 30, they stay within 0 to 60.
                for (const auto& [sx, sy] : {std::pair{c - a, c + b},
                                             {c + a, c - b},
                                             {c - a, c - b},
                                             {c + b, c + a},
                                             {c - b, c + a},
                                             {c + b, c - a},
                                             {c - b, c - a}}) {
                    ASSERT_EQ(image.pixel(sx, sy), here) << "offset " << a << "," << b;
                }
            }
        }
    }
    Image image = filled(3, 3, kWhite);
    fillDisc(image, 1, 1, 0, kInk);
    EXPECT_EQ(image, test::imageFromArt({"...", ".#.", "..."}, {{'.', kWhite}, {'#', kInk}}));
}

TEST(FillDisc, NegativeRadiusDrawsNothing) {
    // INT_MIN is included because its negation doesn't fit in an int.
    for (const int r : {-1, -28, INT_MIN}) {
        Image image = filled(9, 9, kWhite);
        fillDisc(image, 4, 4, r, kInk);
        EXPECT_EQ(image, filled(9, 9, kWhite)) << "r " << r;
    }
}

TEST(FillDisc, ClippedDiscIsTheCropOfTheWholeDisc) {
    struct Case {
        const char* name;
        int cx, cy, r;
    };
    // A centre at column -28 with radius 28 touches just column 0, which tests the last column
    // before the disc leaves the image.
    const Case cases[] = {
        {"over the top left corner", 2, -5, 23}, {"over the right edge", 27, 10, 6},
        {"over the bottom edge", 12, 23, 3},     {"centre outside, rim inside", -28, 10, 28},
        {"covers the whole image", 10, 10, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image = filled(30, 20, kWhite);
        fillDisc(image, c.cx, c.cy, c.r, kInk);
        expectMidpointDisc(image, c.cx, c.cy, c.r);
    }
}

TEST(FillDisc, FarAwayOrHugeDiscsAreClippedWithoutOverflow) {
    struct Case {
        const char* name;
        int cx, cy, r;
        std::vector<std::string> art;
    };
    // The rims come from centre plus radius: INT_MIN + INT_MAX is -1, one column short of the
    // image, while -1000000000 + 1000000002 is 2. In the last case row 1 is the disc's final row,
    // but it is still tens of thousands of pixels wide and fills all four columns.
    const Case cases[] = {
        {"far away, head-sized", 2000000000, -2000000000, 28, {"....", "....", "...."}},
        {"at the int32 corner, huge radius", INT_MAX, INT_MAX, INT_MAX, {"....", "....", "...."}},
        {"at INT_MIN, reaching just short", INT_MIN, 1, INT_MAX, {"....", "....", "...."}},
        {"covering everything", 2, 1, INT_MAX, {"####", "####", "####"}},
        // Within 31622 rows of the centre the half-width is still the whole radius.
        {"huge, its right rim on column 2", -1000000000, 1, 1000000002, {"###.", "###.", "###."}},
        {"huge, its bottom rim on row 1", 1, -1000000000, 1000000001, {"####", "####", "...."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image = filled(4, 3, kWhite);
        fillDisc(image, c.cx, c.cy, c.r, kInk);
        EXPECT_EQ(test::artFromImage(image, {{'.', kWhite}, {'#', kInk}}), c.art);
    }
}

}  // namespace
}  // namespace kelvaro
