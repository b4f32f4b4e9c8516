#include "raster/image.h"

#include <gtest/gtest.h>

#include <climits>
#include <new>
#include <stdexcept>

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

}  // namespace
}  // namespace kelvaro
