#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "raster/bmp.h"
#include "raster/mirror.h"
#include "raster/raster_fixtures.h"

namespace kelvaro {
namespace {

// Every width from 1 to 50, so each remainder after whole groups of 4 and of 16 pixels shows,
// one and more groups, on pictures whose pixels differ along each row and in each channel.
TEST(MirrorLeftRight, PixelXComesFromWidthMinusOneMinusXForEveryWidth) {
    for (int width = 1; width <= 50; ++width) {
        for (int height = 1; height <= 3; ++height) {
            const Image source = test::channelFixture(width, height);
            Image mirrored(2, 2);  // another size first: the target takes the source's
            mirrorLeftRight(source, mirrored);
            ASSERT_EQ(mirrored.width(), width);
            ASSERT_EQ(mirrored.height(), height);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    ASSERT_EQ(mirrored.pixel(x, y), source.pixel(width - 1 - x, y))
                        << width << " x " << height << " at " << x << ", " << y;
                }
            }
            EXPECT_EQ(mirrorLeftRight(source), mirrored);
        }
    }
}

// An export keeps one byte buffer for all its files: whatever it held before, the bytes are those
// of a fresh encoding, row padding included, and the mirrored form is the mirror's encoding.
TEST(EncodeBmp, ReusedBufferAndMirroredColumnsGiveTheBytesOfAFreshEncoding) {
    std::vector<std::uint8_t> buffer(7777, 0xAB);
    for (int width = 1; width <= 40; ++width) {
        for (int height = 1; height <= 3; ++height) {
            const Image image = test::channelFixture(width, height);
            std::fill(buffer.begin(), buffer.end(), 0xAB);
            encodeBmp(image, buffer);
            EXPECT_EQ(buffer, encodeBmp(image)) << width << " x " << height;
            std::fill(buffer.begin(), buffer.end(), 0xCD);
            encodeBmp(image, buffer, BmpColumns::Mirrored);
            EXPECT_EQ(buffer, encodeBmp(mirrorLeftRight(image))) << width << " x " << height;
        }
    }
}

}  // namespace
}  // namespace kelvaro
