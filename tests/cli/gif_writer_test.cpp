/*
 * Tests the GIF encoder from its parts up to whole files: how frame intervals become delays in
 * hundredths of a second, how colours are collected up to a limit, and whether encoded files read
 * back through Qt hold the same pixels. The encoding tests draw their input with stripes() and
 * hand it over through encode(). A picture with too many colours for a palette comes back as an
 * index in the result, with no bytes.
 */
#include "cli/gif_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "image_decoding.h"

namespace kelvaro::cli {
namespace {

// An odd-sized picture whose channels differ, with `colours` distinct colours laid out in
// stripes, so a swapped channel, a flipped row or a wrong palette index all show.
Image stripes(int width, int height, int colours, int seed) {
    Image image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // k runs from 0 to colours - 1, so the picture needs at least that many pixels to show
            // them all; 41 x 17 gives 697, enough for 257. The high bits of k go into green
            // because red wraps: k = 256 has red 0 like k = 0, but green 0x41 instead of 0x40.
            const int k = (x + y * width + seed) % colours;
            image.setPixel(
                x, y,
                rgb(static_cast<std::uint8_t>(k & 0xFF), static_cast<std::uint8_t>(0x40 + (k >> 8)),
                    static_cast<std::uint8_t>((k * 7 + seed) & 0xFF)));
        }
    }
    return image;
}

GifResult encode(const std::vector<Image>& pictures, std::int64_t intervalMs) {
    // The lambda spells out its return type because a deduced one would be Image, a copy instead
    // of a reference.
    return encodeGif(
        static_cast<int>(pictures.size()),
        [&](int k) -> const Image& { return pictures[static_cast<std::size_t>(k)]; }, intervalMs);
}

TEST(GifDelays, RoundedHalfToEvenWithTheRemainderCarried) {
    // At 33 ms a frame wants 3.3 hundredths: 3 leaves 0.3, then 3.6 gives 4 and leaves -0.4, 2.9
    // and 3.2 give 3, and 3.5 goes to the even 4. At 1 ms the fifth sum, 0.5, goes to the even 0,
    // so the 1 falls on the sixth frame.
    struct Case {
        const char* name;
        std::int64_t intervalMs;
        std::vector<int> delays;
    } cases[] = {
        {"20 fps", 50, {5, 5, 5, 5}},
        {"30 fps", 33, {3, 4, 3, 3, 4, 3}},
        {"40 fps: halves alternate", 25, {2, 3, 2, 3}},
        {"7 fps", 142, {14, 14, 15, 14, 14}},
        {"1000 fps", 1, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
        {"1 fps", 1000, {100, 100}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gifDelays(static_cast<int>(c.delays.size()), c.intervalMs), c.delays) << c.name;
    }
}

TEST(GifDelays, EveryPrefixKeepsTheWholeTimeWithinHalfAHundredth) {
    for (std::int64_t interval = 1; interval <= 1000; ++interval) {
        const std::vector<int> delays = gifDelays(300, interval);
        std::int64_t shownMs = 0;
        for (std::size_t k = 0; k < delays.size(); ++k) {
            shownMs += std::int64_t{delays[k]} * 10;
            const std::int64_t wantedMs = static_cast<std::int64_t>(k + 1) * interval;
            // The bound is reached: at 25 ms the first frame gets 20 ms, 5 short, and the second
            // brings the sum to 50.
            ASSERT_LE(std::llabs(shownMs - wantedMs), 5) << interval << " ms, frame " << k;
        }
    }
}

TEST(ExactColours, SortedDistinctColoursOrNoneAboveTheLimit) {
    // Three of the six pixels stay unset and count as black. With 0x010203 set twice but listed
    // once that makes three colours, one more than the limit of 2 tried below.
    Image image(3, 2);
    image.setPixel(0, 0, rgb(1, 2, 3));
    image.setPixel(2, 1, rgb(1, 2, 3));
    image.setPixel(1, 1, rgb(0xFF, 0, 0));
    const auto colours = exactColours(image, 256);
    ASSERT_TRUE(colours.has_value());
    EXPECT_EQ(*colours, (std::vector<std::uint32_t>{0x000000, 0x010203, 0xFF0000}));
    EXPECT_FALSE(exactColours(image, 2).has_value());
    EXPECT_EQ(exactColours(stripes(41, 17, 256, 0), 256)->size(), 256u);
    EXPECT_FALSE(exactColours(stripes(41, 17, 257, 0), 256).has_value());
}

TEST(EncodeGif, DecodesToTheSamePixelsWithSharedOrOwnPalettes) {
    struct Case {
        const char* name;
        std::vector<int> coloursPerPicture;  // together above 256: one palette per picture
    } cases[] = {
        {"one picture, one colour", {1}},
        {"shared palette", {3, 2, 17}},
        {"own palettes", {200, 256, 120}},
    };
    for (const Case& c : cases) {
        std::vector<Image> pictures;
        int seed = 0;
        for (int colours : c.coloursPerPicture)
            pictures.push_back(stripes(37, 23, colours, seed += 101));
        const GifResult gif = encode(pictures, 50);
        ASSERT_TRUE(gif.error.empty()) << c.name << ": " << gif.error;
        ASSERT_FALSE(gif.tooManyColours.has_value()) << c.name;
        const testing::DecodedGif decoded = testing::decodeGif(gif.bytes);
        ASSERT_EQ(decoded.frames.size(), pictures.size()) << c.name;
        for (std::size_t k = 0; k < pictures.size(); ++k)
            EXPECT_EQ(decoded.frames[k], pictures[k]) << c.name << ", picture " << k;
        EXPECT_TRUE(decoded.loopsForever) << c.name;
    }
}

TEST(EncodeGif, PictureWithMoreThan256ColoursIsNamedAndNothingIsEncoded) {
    // Picture 1 has exactly 256 colours and is accepted, so the index reported is 2, counted from
    // zero.
    const std::vector<Image> pictures = {stripes(40, 40, 2, 0), stripes(40, 40, 256, 1),
                                         stripes(40, 40, 257, 2), stripes(40, 40, 3, 3)};
    const GifResult gif = encode(pictures, 50);
    ASSERT_TRUE(gif.tooManyColours.has_value());
    EXPECT_EQ(*gif.tooManyColours, 2);
    EXPECT_TRUE(gif.bytes.empty());
}

}  // namespace
}  // namespace kelvaro::cli
