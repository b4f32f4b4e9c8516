#include "cli/png_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "figure/pose.h"
#include "image_decoding.h"
#include "render/draw_frame.h"
#include "support/plain_png.h"
#include "writer_pictures.h"

namespace kelvaro::cli {
namespace {

void expectDecodesTo(const std::vector<std::uint8_t>& png, const Image& picture) {
    const Image decoded = testing::decodePng(png);
    ASSERT_EQ(decoded.width(), picture.width());
    ASSERT_EQ(decoded.height(), picture.height());
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            ASSERT_EQ(decoded.pixel(x, y), picture.pixel(x, y)) << x << ", " << y;
    }
}

// Every pixel comes back, and the file stays near what the plain way packs: the filter and the
// run-length matching buy speed, not size.
TEST(EncodePng, DecodesToEveryPixelAndPacksAboutAsTightlyAsThePlainWay) {
    Image noise(37, 23);
    std::uint32_t seed = 7;
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            noise.setPixel(x, y, seed >> 8);
        }
    }
    for (const Image& picture : {posedPicture(0), posedPicture(40), posedPicture(90), noise}) {
        std::vector<std::uint8_t> png;
        encodePng(picture, png);
        expectDecodesTo(png, picture);
        if (picture.width() == 400) {
            std::vector<std::uint8_t> rows;
            const std::size_t plain = kelvaro::testing::plainDeflatedRows(picture, rows).size();
            ASSERT_GT(plain, 0u);
            EXPECT_LE(png.size(), plain * 115 / 100 + 100)
                << "a frame's PNG grew beyond what the plain way writes";
        }
    }
}

// Up to 16 colours take four-bit indices into a palette; one more, and the picture keeps three
// bytes a pixel. Both decode to every pixel.
TEST(EncodePng, SmallPalettesUpToSixteenColoursAndColourBytesBeyond) {
    struct Case {
        int colours;
        std::uint8_t bitDepth;
        std::uint8_t colourType;
    } cases[] = {{1, 4, 3}, {2, 4, 3}, {16, 4, 3}, {17, 8, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colours);
        const Image picture = stripes(33, 5, c.colours, 0);
        std::vector<std::uint8_t> png;
        encodePng(picture, png);
        ASSERT_GT(png.size(), 26u);
        EXPECT_EQ(png[24], c.bitDepth);  // in the header, after the width and the height
        EXPECT_EQ(png[25], c.colourType);
        expectDecodesTo(png, picture);
    }
}

}  // namespace
}  // namespace kelvaro::cli
