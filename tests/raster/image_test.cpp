#include "raster/image.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "base/colour.h"

namespace kelvaro {
namespace {

TEST(Image, NonPositiveSizeGivesAnEmptyImage) {
    struct Case {
        const char* name;
        int width;
        int height;
    };
    const Case cases[] = {
        {"zero width", 0, 5},
        {"zero height", 5, 0},
        {"negative width", -1, 3},
        {"negative height", 3, -1},
        {"both minimal", INT_MIN, INT_MIN},
        {"huge width, negative height", INT_MAX, -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image image(c.width, c.height);
        EXPECT_TRUE(image.empty());
        EXPECT_EQ(image.width(), 0);
        EXPECT_EQ(image.height(), 0);
        EXPECT_EQ(image.byteCount(), 0u);
    }
}

TEST(Image, AbsurdSizeThrowsBeforeTouchingMemory) {
    EXPECT_THROW(static_cast<void>(Image(INT_MAX, INT_MAX)), std::length_error);
    EXPECT_THROW(static_cast<void>(Image(100000, 100000)), std::length_error);
    EXPECT_THROW(static_cast<void>(Image(INT_MAX, 1)), std::length_error);
}

TEST(Image, NewImageIsBlackWithoutRowPadding) {
    const Image image(3, 2);
    ASSERT_EQ(image.byteCount(), 18u);
    for (std::size_t i = 0; i < image.byteCount(); ++i) {
        EXPECT_EQ(image.data()[i], 0) << "byte " << i;
    }
    EXPECT_EQ(image.row(1), image.data() + 9);
}

TEST(Image, PixelsAreStoredBlueGreenRed) {
    Image image(3, 2);
    image.setPixel(2, 1, rgb(0x11, 0x22, 0x33));
    const std::uint8_t* p = image.data() + 9 + 6;
    EXPECT_EQ(p[0], 0x33);
    EXPECT_EQ(p[1], 0x22);
    EXPECT_EQ(p[2], 0x11);
    EXPECT_EQ(image.pixel(2, 1), 0x332211u);
    EXPECT_EQ(image.pixel(1, 1), kBlack);
}

// Pixel memory is reused from image to image, and a picture's fresh memory is not cleared
// before it is filled: whatever a block held before, a new image holds exactly its own pixels.
TEST(Image, ReusedMemoryHoldsOnlyTheNewImagesPixels) {
    const Colour fills[] = {kBlack, kWhite, rgb(0x01, 0x02, 0x03), rgb(0x80, 0x80, 0x80)};
    const KeepImageMemory keep;  // every dropped block is handed to the next image of its size
    for (const auto& [width, height] : {std::pair{3, 2}, std::pair{400, 400}, std::pair{401, 7}}) {
        // Memory mapped ahead, as a load prepares it, is reused the same way.
        const PrepareImageMemory prepared(width, height, 2);
        for (const Colour fill : fills) {
            SCOPED_TRACE(testing::Message() << width << " x " << height << ", fill " << fill);
            for (int round = 0; round < 3; ++round) {
                {
                    Image scribbled(width, height);
                    std::memset(scribbled.data(), 0xA5, scribbled.byteCount());
                }
                const Image black(width, height);
                for (std::size_t i = 0; i < black.byteCount(); ++i)
                    ASSERT_EQ(black.data()[i], 0) << "byte " << i;
                {
                    Image scribbled(width, height, fill);
                    std::memset(scribbled.data(), 0x5A, scribbled.byteCount());
                }
                const Image filled(width, height, fill);
                ASSERT_EQ(filled.width(), width);
                ASSERT_EQ(filled.height(), height);
                for (int y = 0; y < height; ++y) {
                    for (int x = 0; x < width; ++x)
                        ASSERT_EQ(filled.pixel(x, y), fill) << x << ", " << y;
                }
            }
        }
    }
    EXPECT_TRUE(Image(0, 5, kWhite).empty());
}

}  // namespace
}  // namespace kelvaro
