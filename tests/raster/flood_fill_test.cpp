/*
 * Checks a flood fill that spreads from a seed through the four direct neighbours and stops only
 * at one boundary colour. Small cases are drawn as text, turned into images through a table of
 * inks, filled, and turned back for comparison. Two larger tests follow: one fills limb outlines
 * at many angles and looks for leaks, the other compares the fill with a simple pixel search on
 * random walls, once for each row search the CPU supports.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "base/colour.h"
#include "raster/flood_fill.h"
#include "raster/image.h"
#include "raster/line.h"
#include "raster/raster_fixtures.h"

namespace kelvaro {
namespace {

using test::artFromImage;
using test::imageFromArt;
using test::Ink;

constexpr Colour kOutline = rgb(0x33, 0x30, 0x30);
constexpr Colour kPaint = rgb(0x10, 0xFF, 0x10);
// One step of red away from the outline colour, so a search that compares colours loosely would
// wrongly stop at it.
constexpr Colour kOther = rgb(0x34, 0x30, 0x30);
// Read in both directions, from character to colour and back, so no character or colour may appear
// twice.
const std::vector<Ink> kInks = {{'.', kWhite}, {'#', kOutline}, {'o', kPaint}, {'x', kOther}};

struct FillCase {
    const char* name;
    std::vector<std::string> before;
    // Column and row of the seed, counted from 0 at the top left of the drawing.
    int x, y;
    Colour fill;
    std::vector<std::string> after;
};

// The boundary is kOutline in each case; only the picture, the seed and the fill colour vary. A
// new image is made for each case, so none sees another's paint.
void runFillCases(const std::vector<FillCase>& cases) {
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        Image image = imageFromArt(c.before, kInks);
        floodFill(image, c.x, c.y, kOutline, c.fill);
        EXPECT_EQ(artFromImage(image, kInks), c.after);
    }
}

// clang-format off
TEST(FloodFill, StopsAtTheBoundaryAndNeverCrossesADiagonal) {
    // On the diagonal, the wall pixels touch only at their corners, so a fill that also took
    // diagonal steps would slip between them. In the second case the fill colour is the boundary
    // colour, so painted pixels turn into wall while the fill is still running. In the third, two
    // of the region's sides are the image's own edges.
    runFillCases({
        {"a diagonal line is a wall",
         {"......#",
          ".....#.",
          "....#..",
          "...#...",
          "..#....",
          ".#.....",
          "#......"},
         0, 0, kPaint,
         {"oooooo#",
          "ooooo#.",
          "oooo#..",
          "ooo#...",
          "oo#....",
          "o#.....",
          "#......"}},
        {"a staircase outline painted in its own colour",
         {"..........",
          "...####...",
          "..#....#..",
          ".#......#.",
          ".#..x...#.",
          "..#....#..",
          "...####...",
          ".........."},
         4, 3, kOutline,
         {"..........",
          "...####...",
          "..######..",
          ".########.",
          ".########.",
          "..######..",
          "...####...",
          ".........."}},
        {"the image edge closes the region",
         {"..#...",
          "..#...",
          "###...",
          "......"},
         0, 0, kPaint,
         {"oo#...",
          "oo#...",
          "###...",
          "......"}},
    });
}

TEST(FloodFill, FollowsWindingRegionsUpAndDown) {
    // The comb is entered at the top of one gap, so the fill must go down to the open row and
    // climb again into the others. From its centre, the spiral leads up, down, up and down once
    // more, which a fill that sweeps in one vertical direction would leave half done. The column
    // behind the wall on the right must stay white.
    runFillCases({
        {"a comb reached only through its back",
         {"#.#.#.#.#",
          "#.#.#.#.#",
          "#.#.#.#.#",
          "#.......#",
          "#########"},
         1, 0, kOutline,
         {"#########",
          "#########",
          "#########",
          "#########",
          "#########"}},
        {"a spiral beside a walled-off column",
         {"........#.",
          ".######.#.",
          ".#....#.#.",
          ".#.##.#.#.",
          ".#.#..#.#.",
          ".#.####.#.",
          ".#......#.",
          ".########."},
         4, 4, kPaint,
         {"oooooooo#.",
          "o######o#.",
          "o#oooo#o#.",
          "o#o##o#o#.",
          "o#o#oo#o#.",
          "o#o####o#.",
          "o#oooooo#.",
          "o########."}},
    });
}

// Only the boundary colour stops the fill: pixels of another limb, or pixels that already have
// the fill colour, are painted over and passed through.
TEST(FloodFill, PaintsOverEveryOtherColourAndTerminates) {
    // In the second case the way from the seed to the right-hand side leads over pixels that
    // already have the fill colour, at the bottom left and in the gap at column 3. A fill that
    // took this colour as a sign of finished work would stop at row 2 and leave the right side
    // white.
    runFillCases({
        {"another outline inside is painted over",
         {"#######",
          "#.xxx.#",
          "#.x.x.#",
          "#.xxx.#",
          "#######"},
         1, 1, kOutline,
         {"#######",
          "#######",
          "#######",
          "#######",
          "#######"}},
        {"fill-coloured pixels are passed through, not treated as done",
         {"..#ooo.",
          "..#o#..",
          "ooo.#..",
          "###.###"},
         0, 0, kPaint,
         {"oo#oooo",
          "oo#o#oo",
          "oooo#oo",
          "###o###"}},
        {"a different fill colour over a whole open image",
         {"....",
          "....",
          "...."},
         3, 2, kOther,
         {"xxxx",
          "xxxx",
          "xxxx"}},
    });
}
// clang-format on

TEST(FloodFill, SeedOutsideOrOnTheBoundaryDoesNothing) {
    struct Case {
        const char* name;
        int x, y;
    };
    // The image is 4 x 3, so x = 4 and y = 3 are the first positions outside it. The last seed is
    // inside but on the wall itself, which must not be painted or crossed.
    const Case cases[] = {
        {"left of the image", -1, 0},   {"above the image", 0, -1},
        {"right of the image", 4, 1},   {"below the image", 1, 3},
        {"far away", INT_MIN, INT_MAX}, {"on the boundary colour", 2, 1},
    };
    const std::vector<std::string> art = {"..#.", "..#.", "..#."};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image = imageFromArt(art, kInks);
        floodFill(image, c.x, c.y, kOutline, kPaint);
        EXPECT_EQ(artFromImage(image, kInks), art);
    }
}

// A limb: four lines around a band 6 pixels wide, then a fill from 5 pixels behind the tip, all
// in the limb's own colour. Whatever the angle, the outline must hold the fill.
TEST(FloodFill, LimbBandOutlineHoldsTheFillAtEveryAngle) {
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kHalfWidth = 3.0;
    constexpr int kSize = 200;
    // Steps of seven degrees give 103 directions, a few along the axes and the others slanted,
    // where the stepped lines and rounded corners could open a gap.
    for (int angle = -360; angle <= 360; angle += 7) {
        for (const int length : {8, 25, 70}) {
            SCOPED_TRACE(testing::Message() << "angle " << angle << ", length " << length);
            const double theta = angle * kPi / 180.0;
            const double ax = 100;
            const double ay = 100;
            // Angle 0 points up and angles grow clockwise, since y runs downwards. The tip is
            // rounded to a whole pixel, so the drawn axis can differ slightly from the nominal
            // angle.
            const double tx = std::nearbyint(ax + length * std::sin(theta));
            const double ty = std::nearbyint(ay - length * std::cos(theta));
            auto moved = [](double px, double py, double distance, double degrees) {
                const double phi = degrees * kPi / 180.0;
                return std::pair{static_cast<int>(std::nearbyint(px + distance * std::sin(phi))),
                                 static_cast<int>(std::nearbyint(py - distance * std::cos(phi)))};
            };
            const auto a1 = moved(ax, ay, kHalfWidth, angle - 90);
            const auto a2 = moved(ax, ay, kHalfWidth, angle + 90);
            const auto t2 = moved(tx, ty, kHalfWidth, angle + 90);
            const auto t1 = moved(tx, ty, kHalfWidth, angle - 90);
            // For angle -360 and length 25 the tip is (100, 75), the corners are (97, 100), (103,
            // 100), (103, 75) and (97, 75), and the seed is (100, 80). Even the shortest limb, 8
            // pixels, leaves the seed about 3 pixels from its base.
            const auto seed = moved(tx, ty, 5, angle - 180);

            Image image = test::filled(kSize, kSize, kWhite);
            // Each line starts at the exact pixel where the one before ended, and the last returns
            // to the first corner, so the corners leave no opening.
            drawLine(image, a1.first, a1.second, a2.first, a2.second, kOutline);
            drawLine(image, a2.first, a2.second, t2.first, t2.second, kOutline);
            drawLine(image, t2.first, t2.second, t1.first, t1.second, kOutline);
            drawLine(image, t1.first, t1.second, a1.first, a1.second, kOutline);
            floodFill(image, seed.first, seed.second, kOutline, kOutline);

            // Every painted pixel lies within the band, allowing for the rounded corners.
            const double ux = tx - ax;
            const double uy = ty - ay;
            const double axisLength = std::hypot(ux, uy);
            for (int y = 0; y < kSize; ++y) {
                for (int x = 0; x < kSize; ++x) {
                    if (image.pixel(x, y) != kOutline) {
                        continue;
                    }
                    // Position along the axis and distance from it, measured on the rounded axis.
                    // With the axis (0, -25), pixel (97, 90) gives along = 250 / 25 = 10 and
                    // across = 75 / 25 = 3, the edge of the band. Escaped paint would spread over
                    // the white surroundings and soon break these limits.
                    const double along = ((x - ax) * ux + (y - ay) * uy) / axisLength;
                    const double across = std::abs((x - ax) * uy - (y - ay) * ux) / axisLength;
                    ASSERT_LE(across, kHalfWidth + 1.5) << "leak at " << x << "," << y;
                    ASSERT_GE(along, -1.5) << "leak at " << x << "," << y;
                    ASSERT_LE(along, axisLength + 1.5) << "leak at " << x << "," << y;
                }
            }
            // The limits above would also hold if the fill had painted nothing, so the seed is
            // checked as well.
            EXPECT_EQ(image.pixel(seed.first, seed.second), kOutline);
        }
    }
}

// The painted set is the 4-connected region of pixels not in the boundary colour around the
// seed, whichever order a fill visits it in. A plain search over a copy finds that region one
// pixel at a time; the fill must paint exactly it, with each row search this CPU runs, on noise
// walls of every density, wide enough for the many-pixels-at-a-time searches and with odd widths
// for their leftovers.
TEST(FloodFill, PaintsExactlyTheRegionAPixelByPixelSearchFinds) {
    std::mt19937 random(20240601);
    // The wall colour comes first and the others are picked with 1 + random() % 4, so the chosen
    // percentage alone decides where walls stand. The last ink is the outline with red and blue
    // swapped.
    const Colour inks[] = {kOutline, kWhite, kOther, kPaint, rgb(0x30, 0x30, 0x33)};
    struct Size {
        int width, height;
    };
    const Size sizes[] = {{1, 1}, {17, 3}, {37, 23}, {64, 9}, {131, 40}, {400, 60}};
    for (const Size size : sizes) {
        for (const int wallPercent : {0, 10, 35, 50, 60}) {
            for (const Colour fill : {kOutline, kPaint}) {
                SCOPED_TRACE(testing::Message() << size.width << " x " << size.height << ", walls "
                                                << wallPercent << "%, fill " << fill);
                Image image(size.width, size.height);
                for (int y = 0; y < size.height; ++y) {
                    for (int x = 0; x < size.width; ++x) {
                        const bool wall = static_cast<int>(random() % 100) < wallPercent;
                        image.setPixel(x, y, wall ? kOutline : inks[1 + random() % 4]);
                    }
                }
                const int seedX = static_cast<int>(random() % static_cast<unsigned>(size.width));
                const int seedY = static_cast<int>(random() % static_cast<unsigned>(size.height));

                Image expected = image;
                // The random seed can fall on a wall; expected then stays an unchanged copy, as
                // the fill must do nothing.
                if (image.pixel(seedX, seedY) != kOutline) {
                    // Visits are tracked apart from the colours, because the fill colour may equal
                    // the wall or a pixel already there. The search reads the untouched image and
                    // paints only expected.
                    std::vector<bool> seen(static_cast<std::size_t>(size.width * size.height));
                    std::vector<std::pair<int, int>> todo{{seedX, seedY}};
                    seen[static_cast<std::size_t>(seedY * size.width + seedX)] = true;
                    while (!todo.empty()) {
                        const auto [x, y] = todo.back();
                        todo.pop_back();
                        expected.setPixel(x, y, fill);
                        const std::pair<int, int> next[] = {
                            {x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
                        for (const auto& [nx, ny] : next) {
                            // For a neighbour outside the image this index may be meaningless,
                            // even wrapped round from -1, so contains has to be tested before seen
                            // is read.
                            const auto at = static_cast<std::size_t>(ny * size.width + nx);
                            if (image.contains(nx, ny) && !seen[at] &&
                                image.pixel(nx, ny) != kOutline) {
                                // Marked when queued, not when painted, so no pixel enters the
                                // list twice.
                                seen[at] = true;
                                todo.emplace_back(nx, ny);
                            }
                        }
                    }
                }
                for (const RowSearch search : {RowSearch::Narrow, RowSearch::Wide}) {
                    if (!rowSearchSupported(search))
                        continue;
                    // Each search starts from the unfilled image; reusing the first result would
                    // hide errors of the second.
                    Image filled = image;
                    floodFillUsing(search, filled, seedX, seedY, kOutline, fill);
                    ASSERT_EQ(filled, expected) << (search == RowSearch::Wide ? "wide" : "narrow");
                }
            }
        }
    }
}

}  // namespace
}  // namespace kelvaro
