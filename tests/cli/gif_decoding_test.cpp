/*
 * Encodes striped pictures as a GIF, decodes the bytes again and expects the same pixels, picture
 * by picture, and an endless loop. The size, 37 x 23, gives 851 pixels, enough for 256 colours to
 * appear.
 */
#include <gtest/gtest.h>

#include <vector>

#include "cli/gif_writer.h"
#include "writer_pictures.h"
#include "image_decoding.h"

namespace kelvaro::cli {
namespace {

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
        // The seed grows by 101 per picture, so no two share their colours: 200 + 256 + 120 makes
        // 576, far beyond one palette.
        for (int colours : c.coloursPerPicture)
            pictures.push_back(stripes(37, 23, colours, seed += 101));
        const GifResult gif = encode(pictures, 50);
        ASSERT_TRUE(gif.error.empty()) << c.name << ": " << gif.error;
        ASSERT_FALSE(gif.tooManyColours.has_value()) << c.name;
        const testing::DecodedGif decoded = testing::decodeGif(gif.bytes);
        // The counts must agree before the loop uses one index for both lists.
        ASSERT_EQ(decoded.frames.size(), pictures.size()) << c.name;
        for (std::size_t k = 0; k < pictures.size(); ++k)
            EXPECT_EQ(decoded.frames[k], pictures[k]) << c.name << ", picture " << k;
        EXPECT_TRUE(decoded.loopsForever) << c.name;
    }
}

}  // namespace
}  // namespace kelvaro::cli
