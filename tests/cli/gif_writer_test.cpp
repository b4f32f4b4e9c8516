/*
 * Holds the GIF writer to giflib byte for byte, first for the coded pixel data alone and then for
 * whole files. Small generators supply streams and pictures that strain the coder in different
 * ways: noise, long runs, alternation and drawn frames. The remaining tests cover what surrounds
 * the coding, namely the rounding of frame delays, the collecting of exact colours and the refusal
 * of a picture with too many of them.
 */
#include "cli/gif_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "figure/pose.h"
#include "render/draw_frame.h"
#include "support/giflib_gif.h"
#include "writer_pictures.h"

namespace kelvaro::cli {
namespace {

// Indices drawn from a fixed generator (whose sequence the standard fixes), each below
// `colours`: noise that no dictionary holds for long.
std::vector<std::uint8_t> noise(std::size_t count, unsigned colours, unsigned seed) {
    // A remainder is taken instead of using a standard distribution, whose results may differ
    // between libraries. The number of colours must be from 1 to 256: zero would divide by zero,
    // and more would not fit a byte.
    std::mt19937 random(seed);
    std::vector<std::uint8_t> indices(count);
    for (std::uint8_t& index : indices)
        index = static_cast<std::uint8_t>(random() % colours);
    return indices;
}

// Runs of random length and colour: strings that grow long, then break.
std::vector<std::uint8_t> runs(std::size_t count, unsigned colours, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> indices;
    while (indices.size() < count) {
        // A run is 1 to 300 long, and the last one is cut to what is left, so the result holds
        // exactly count indices.
        const std::size_t length =
            std::min<std::size_t>(1 + random() % 300, count - indices.size());
        indices.insert(indices.end(), length, static_cast<std::uint8_t>(random() % colours));
    }
    return indices;
}

std::vector<std::uint8_t> alternating(std::size_t count) {
    std::vector<std::uint8_t> indices(count);
    for (std::size_t i = 0; i < count; ++i)
        indices[i] = static_cast<std::uint8_t>(i % 2);
    return indices;
}

// An image of `colours` random colours: a noise of them that fills the dictionary again and
// again.
Image noisePicture(int width, int height, unsigned colours, unsigned seed) {
    // The indices are laid out row by row, so pixel (x, y) is found at y * width + x.
    const std::vector<std::uint8_t> indices =
        noise(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), colours, seed);
    Image image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Red is the index itself, which keeps the colours distinct up to 256 of them.
            const unsigned k = indices[static_cast<std::size_t>(y) * width + x];
            image.setPixel(x, y,
                           rgb(static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(255 - k),
                               static_cast<std::uint8_t>(k * 13)));
        }
    }
    return image;
}

// The pixel data is compared without the file around it, so a difference here points to the coder
// and not to palettes or headers. The bits give the palette's size: 4 bits stand for 16 entries,
// of which a picture may use fewer.
TEST(GifLzw, CodesEveryStreamAsGiflibDoes) {
    struct Case {
        std::string name;
        std::vector<std::uint8_t> indices;
        int width;
        int colourBits;
    } cases[] = {
        {"one pixel", {0}, 1, 1},
        {"one colour, 400 x 400: strings grow to the longest", std::vector<std::uint8_t>(160000, 0),
         400, 1},
        {"two colours alternating: code size 2", alternating(10000), 100, 1},
        {"two colours of noise", noise(160000, 2, 1), 400, 1},
        {"three colours of noise in a palette of four", noise(90000, 3, 2), 300, 2},
        {"sixteen colours of noise", noise(160000, 16, 3), 400, 4},
        {"256 colours of noise: the dictionary fills every few hundred pixels",
         noise(160000, 256, 4), 400, 8},
        {"256 colours in runs", runs(160000, 256, 5), 400, 8},
        {"a dozen colours in runs, a narrow picture", runs(70000, 12, 6), 7, 4},
        {"indices beyond the palette are cut to it", noise(40000, 256, 7), 200, 2},
    };
    GifLzw lzw;  // one coder for all: what a picture leaves behind must not change the next
    for (const Case& c : cases) {
        // The output starts empty for each picture; only the coder is carried over.
        std::vector<std::uint8_t> ours;
        lzw.append(c.indices.data(), c.indices.size(), c.colourBits, ours);
        EXPECT_EQ(ours, testing::giflibImageData(c.indices, c.width, c.colourBits)) << c.name;
    }
}

// Every length of a stream up to past the first clear: the last code lands once on each width
// change and on each sub-block boundary.
TEST(GifLzw, EndsEveryLengthAsGiflibDoes) {
    // With 256 colours the first free code is 258, so about 3,800 codes fill the table of 4,096.
    // Noise seldom repeats a pair, so 4,700 pixels are enough to get past that point.
    struct Case {
        unsigned colours;
        int colourBits;
        std::size_t longest;
    } cases[] = {{256, 8, 4700}, {4, 2, 1600}, {13, 4, 2600}};
    GifLzw lzw;
    for (const Case& c : cases) {
        // One stream is made per row and its beginnings are coded, so neighbouring lengths differ
        // by a single pixel.
        const std::vector<std::uint8_t> stream = noise(c.longest, c.colours, c.colourBits);
        for (std::size_t length = 1; length <= c.longest; ++length) {
            const std::vector<std::uint8_t> indices(
                stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(length));
            std::vector<std::uint8_t> ours;
            lzw.append(indices.data(), indices.size(), c.colourBits, ours);
            // The yardstick gets the pixels as one row, with the length as its width. The first
            // mismatch ends the test, which keeps thousands of further failures out of the output.
            ASSERT_EQ(ours,
                      testing::giflibImageData(indices, static_cast<int>(length), c.colourBits))
                << c.colours << " colours, " << length << " pixels";
        }
    }
}

TEST(EncodeGif, WritesTheBytesGiflibWrites) {
    struct Case {
        std::string name;
        std::vector<Image> pictures;
        std::int64_t intervalMs;
    };
    std::vector<Case> cases;
    // A picture left as it was made is black throughout, which gives a palette with a single
    // colour.
    cases.push_back({"one picture, one colour", {Image(31, 17)}, 50});
    cases.push_back({"two colours", {stripes(41, 29, 2, 0)}, 50});
    cases.push_back({"256 colours", {stripes(400, 40, 256, 1)}, 50});
    cases.push_back({"noise of 256 colours, 400 x 400", {noisePicture(400, 400, 256, 8)}, 50});
    cases.push_back({"a drawn frame, 400 x 400", {posedPicture(0)}, 50});
    Case drawn{"twelve drawn frames, one shared palette", {}, 33};
    for (int k = 0; k < 12; ++k)
        drawn.pictures.push_back(posedPicture(k * 7));
    cases.push_back(std::move(drawn));
    cases.push_back({"shared palette of differing pictures",
                     {stripes(37, 23, 3, 0), stripes(37, 23, 2, 5), stripes(37, 23, 17, 9),
                      noisePicture(37, 23, 40, 3)},
                     142});
    // The two striped pictures alone bring 200 + 120 = 320 colours, too many for one palette.
    cases.push_back({"own palettes: together above 256 colours",
                     {stripes(37, 23, 200, 0), noisePicture(37, 23, 256, 1),
                      stripes(37, 23, 120, 2), Image(37, 23)},
                     25});
    // The pictures coded before the shared palette is complete are coded again: a darker
    // colour in the last picture moves every index.
    Case late{"a new colour in the last picture", {}, 50};
    for (int k = 0; k < 5; ++k)
        late.pictures.push_back(posedPicture(k * 11));
    late.pictures.push_back(posedPicture(3));
    late.pictures.back().setPixel(5, 5, rgb(1, 2, 3));
    cases.push_back(std::move(late));
    // Four pictures of 60 colours make 240, which still fits one palette. The last adds more than
    // the 16 that are left, so the choice of a shared palette has to be dropped at the very end.
    Case overflow{"too many colours to share only in the last picture", {}, 50};
    for (int k = 0; k < 4; ++k)
        overflow.pictures.push_back(stripes(37, 23, 60, k));
    overflow.pictures.push_back(noisePicture(37, 23, 256, 9));
    cases.push_back(std::move(overflow));
    for (const Case& c : cases) {
        const GifResult gif = encode(c.pictures, c.intervalMs);
        ASSERT_TRUE(gif.error.empty()) << c.name << ": " << gif.error;
        const std::vector<std::uint8_t> yardstick = testing::giflibGif(
            static_cast<int>(c.pictures.size()), picturesOf(c.pictures), c.intervalMs);
        ASSERT_FALSE(yardstick.empty()) << c.name;
        EXPECT_EQ(gif.bytes, yardstick) << c.name;
    }
}

// The part lost by rounding is added to the next frame. At 33 ms the first frame gets 3 hundredths
// and leaves 3 ms; the second then has 36 ms, gets 4 and leaves -4 ms; the third has 29 ms and
// gets 3. Exact halves go to the even number, so 25 ms gives 2 and then 3.
TEST(GifDelays, RoundedHalfToEvenWithTheRemainderCarried) {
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
            // The bound itself is reached: five frames of 33 ms should take 165 ms and are shown
            // for 170.
            ASSERT_LE(std::llabs(shownMs - wantedMs), 5) << interval << " ms, frame " << k;
        }
    }
}

TEST(ExactColours, SortedDistinctColoursOrNoneAboveTheLimit) {
    // Three of the six pixels stay black and two of the others are equal, which leaves three
    // distinct colours.
    Image image(3, 2);
    image.setPixel(0, 0, rgb(1, 2, 3));
    image.setPixel(2, 1, rgb(1, 2, 3));
    image.setPixel(1, 1, rgb(0xFF, 0, 0));
    const auto colours = exactColours(image, 256);
    ASSERT_TRUE(colours.has_value());
    EXPECT_EQ(*colours, (std::vector<std::uint32_t>{0x000000, 0x010203, 0xFF0000}));
    // More colours than the limit give no list at all, not a shortened one. The last two lines try
    // 256 and 257: colour 256 repeats the red of colour 0 and differs from it in green and blue.
    EXPECT_FALSE(exactColours(image, 2).has_value());
    EXPECT_EQ(exactColours(stripes(41, 17, 256, 0), 256)->size(), 256u);
    EXPECT_FALSE(exactColours(stripes(41, 17, 257, 0), 256).has_value());
}

// The second picture has exactly 256 colours and must pass. The third, with 257, is reported by
// its index counted from zero, hence 2.
TEST(EncodeGif, PictureWithMoreThan256ColoursIsNamedAndNothingIsEncoded) {
    const std::vector<Image> pictures = {stripes(40, 40, 2, 0), stripes(40, 40, 256, 1),
                                         stripes(40, 40, 257, 2), stripes(40, 40, 3, 3)};
    const GifResult gif = encode(pictures, 50);
    ASSERT_TRUE(gif.tooManyColours.has_value());
    EXPECT_EQ(*gif.tooManyColours, 2);
    EXPECT_TRUE(gif.bytes.empty());
}

}  // namespace
}  // namespace kelvaro::cli
