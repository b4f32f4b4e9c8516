/*
 * Checks area-average scaling and left-right mirroring pixel by pixel against results worked out
 * independently. Scaling is compared with plain integer block means, with small tables worked by
 * hand, and with scaleAreaAverageWeighted, which must agree byte for byte at a ratio of 8.
 * Mirroring is compared with its definition, column x taken from width - 1 - x, and with small
 * pictures drawn as text. Sizes that leave nothing to read or nothing to write are covered for
 * both.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/colour.h"
#include "raster/image.h"
#include "raster/mirror.h"
#include "raster/raster_fixtures.h"
#include "raster/resample.h"

namespace kelvaro {
namespace {

using test::channelFixture;

TEST(ScaleAreaAverage, CanvasToThumbnailIsTheRoundedMeanOfEach8x8Block) {
    const Image picture = channelFixture(400, 400);
    const Image thumbnail = scaleAreaAverage(picture, 50, 50);
    ASSERT_EQ(thumbnail.width(), 50);
    ASSERT_EQ(thumbnail.height(), 50);
    for (int ty = 0; ty < 50; ++ty) {
        for (int tx = 0; tx < 50; ++tx) {
            // A block's sum reaches at most 64 * 255 = 16320, so an int holds it with room to
            // spare.
            int sums[3] = {0, 0, 0};
            // Block 49, the last one, covers pixels 392 to 399, so the blocks tile the picture
            // with no remainder.
            for (int y = 8 * ty; y < 8 * ty + 8; ++y) {
                for (int x = 8 * tx; x < 8 * tx + 8; ++x) {
                    const Colour c = picture.pixel(x, y);
                    sums[0] += redOf(c);
                    sums[1] += greenOf(c);
                    sums[2] += blueOf(c);
                }
            }
            // Rounded to nearest, a half (32 of 64) upwards.
            const Colour expected = rgb(static_cast<std::uint8_t>((sums[0] + 32) / 64),
                                        static_cast<std::uint8_t>((sums[1] + 32) / 64),
                                        static_cast<std::uint8_t>((sums[2] + 32) / 64));
            ASSERT_EQ(thumbnail.pixel(tx, ty), expected) << "block " << tx << "," << ty;
        }
    }
}

// Rows of red values in, rows of red values out; green and blue carry fixed values that must
// survive untouched.
TEST(ScaleAreaAverage, WeighsPartlyCoveredPixelsByTheirCoveredArea) {
    // Both tables are indexed [y][x], and source needs at least one row with all rows equally
    // long, because the picture's width is read from row 0.
    struct Case {
        const char* name;
        std::vector<std::vector<int>> source;
        int width, height;
        std::vector<std::vector<int>> expected;
    };
    // Three into two: each target pixel covers 1.5 source pixels, so the first is (0 + 90 / 2) /
    // 1.5 = 30 and the second (90 / 2 + 180) / 1.5 = 150. Two into three: the middle pixel covers
    // a third of each source pixel, half 10 and half 21, and 15.5 rounds up to 16. With both axes,
    // the top left is 20 from row 0 and 50 from row 1, giving (20 + 50 / 2) / 1.5 = 30.
    const Case cases[] = {
        {"a half rounds up", {{10, 11}}, 1, 1, {{11}}},
        {"a third rounds down", {{0, 0, 1}}, 1, 1, {{0}}},
        {"three into two: a whole and a half each", {{0, 90, 180}}, 2, 1, {{30, 150}}},
        {"two into three", {{10, 21}}, 3, 1, {{10, 16, 21}}},
        {"columns too", {{0}, {90}, {180}}, 1, 2, {{30}, {150}}},
        {"both axes at once",
         {{0, 60, 120}, {30, 90, 150}, {60, 120, 180}},
         2,
         2,
         {{30, 110}, {70, 150}}},
        {"same size is a copy", {{1, 2}, {3, 4}}, 2, 2, {{1, 2}, {3, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image source(static_cast<int>(c.source[0].size()), static_cast<int>(c.source.size()));
        for (int y = 0; y < source.height(); ++y) {
            for (int x = 0; x < source.width(); ++x) {
                // The mean of a constant is that constant whatever the weights, so a change in
                // green or blue means weights that do not add up or channels that mix.
                source.setPixel(x, y, rgb(static_cast<std::uint8_t>(c.source[y][x]), 77, 200));
            }
        }
        const Image result = scaleAreaAverage(source, c.width, c.height);
        ASSERT_EQ(result.width(), c.width);
        ASSERT_EQ(result.height(), c.height);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                EXPECT_EQ(result.pixel(x, y),
                          rgb(static_cast<std::uint8_t>(c.expected[y][x]), 77, 200))
                    << "at " << x << "," << y;
            }
        }
    }
}

TEST(ScaleAreaAverage, DegenerateSizes) {
    EXPECT_TRUE(scaleAreaAverage(channelFixture(4, 4), 0, 3).empty());
    EXPECT_TRUE(scaleAreaAverage(channelFixture(4, 4), 3, -1).empty());
    // An empty source still gives a picture of the requested size, unlike an empty target, which
    // gives an empty image.
    EXPECT_EQ(scaleAreaAverage(Image(), 2, 2), Image(2, 2)) << "nothing to average: black";
}

TEST(MirrorLeftRight, SwapsColumnsAndKeepsRows) {
    // The same table turns text into pixels and pixels back into text, so each colour needs a
    // letter of its own.
    const std::vector<test::Ink> inks = {
        {'.', kWhite}, {'r', rgb(255, 0, 0)}, {'g', rgb(0, 255, 0)}, {'b', rgb(0, 0, 255)}};
    const Image source = test::imageFromArt({"rg.", "..b"}, inks);
    EXPECT_EQ(test::artFromImage(mirrorLeftRight(source), inks),
              (std::vector<std::string>{".gr", "b.."}));
}

TEST(MirrorLeftRight, ColumnXComesFromTheOppositeColumnAndTwiceIsTheIdentity) {
    // An odd width has a middle column that stays in place: for 7, column 3 comes from 7 - 1 - 3 =
    // 3. A width of 1 must come back unchanged.
    for (const auto& [width, height] : {std::pair{400, 400}, {7, 3}, {1, 5}}) {
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        const Image source = channelFixture(width, height);
        const Image mirrored = mirrorLeftRight(source);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                ASSERT_EQ(mirrored.pixel(x, y), source.pixel(width - 1 - x, y));
            }
        }
        EXPECT_EQ(mirrorLeftRight(mirrored), source);
    }
    EXPECT_TRUE(mirrorLeftRight(Image()).empty());
}

// Whole ratios of 8 take plain block sums; they must give the bytes of the weighted resample on
// patterned, random, flat and extreme pictures and on sizes other than the canvas.
TEST(ScaleAreaAverage, BlockSumsAtRatioEightGiveTheWeightedResultsBytes) {
    // The fixed seed makes every run use the same pictures, so a failure can be repeated.
    std::mt19937 random(3);
    // The generator is captured by reference, so each call carries on its sequence and the two 400
    // x 400 random pictures differ.
    auto randomPicture = [&](int width, int height) {
        Image image(width, height);
        for (std::size_t i = 0; i < image.byteCount(); ++i)
            image.data()[i] = static_cast<std::uint8_t>(random());
        return image;
    };
    // Flat pictures test the limits of the sums: an all-white block gives (16320 + 32) / 64, which
    // truncates to 255 and still fits a byte.
    auto flat = [](int width, int height, std::uint8_t value) {
        Image image(width, height);
        for (std::size_t i = 0; i < image.byteCount(); ++i)
            image.data()[i] = value;
        return image;
    };
    struct Case {
        const char* name;
        Image source;
    };
    const Case cases[] = {
        {"the channel pattern", channelFixture(400, 400)},
        {"random bytes", randomPicture(400, 400)},
        {"more random bytes", randomPicture(400, 400)},
        {"all white", flat(400, 400, 255)},
        {"all black", flat(400, 400, 0)},
        {"a half everywhere rounds up", flat(400, 400, 128)},
        {"one block", randomPicture(8, 8)},
        {"a narrow strip with leftover bytes", randomPicture(56, 16)},
        {"wide and short", randomPicture(808, 24)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both sides of every source are multiples of 8, so these divisions are exact and the
        // ratio is 8 on each axis; 808 x 24, for example, becomes 101 x 3.
        const int width = c.source.width() / 8;
        const int height = c.source.height() / 8;
        EXPECT_EQ(scaleAreaAverage(c.source, width, height),
                  scaleAreaAverageWeighted(c.source, width, height));
    }
}

}  // namespace
}  // namespace kelvaro
