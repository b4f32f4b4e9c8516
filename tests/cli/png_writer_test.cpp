#include "cli/png_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "figure/pose.h"
#include "image_decoding.h"
#include "render/draw_frame.h"

namespace kelvaro::cli {
namespace {

// What the plainest encoder packs the same picture into: unfiltered rows through zlib's
// default compression.
std::size_t plainDeflatedSize(const Image& picture) {
    std::vector<std::uint8_t> rows;
    for (int y = 0; y < picture.height(); ++y) {
        rows.push_back(0);
        const std::uint8_t* from = picture.row(y);
        for (int x = 0; x < picture.width(); ++x, from += 3)
            rows.insert(rows.end(), {from[2], from[1], from[0]});
    }
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    std::vector<std::uint8_t> packed(size);
    EXPECT_EQ(compress2(packed.data(), &size, rows.data(), static_cast<uLong>(rows.size()),
                        Z_DEFAULT_COMPRESSION),
              Z_OK);
    return size;
}

Image posedPicture(int turn) {
    Figure bones{};
    applyDefaultPose(bones);
    setBonePose(bones, 0, 190 - turn, 70);
    setBonePose(bones, 5, 170 + turn, 70);
    recomputeOffsets(bones);
    Image picture;
    renderPicture(picture, bones);
    return picture;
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
        const Image decoded = testing::decodePng(png);
        ASSERT_EQ(decoded.width(), picture.width());
        ASSERT_EQ(decoded.height(), picture.height());
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x)
                ASSERT_EQ(decoded.pixel(x, y), picture.pixel(x, y)) << x << ", " << y;
        }
        if (picture.width() == 400) {
            EXPECT_LE(png.size(), plainDeflatedSize(picture) * 115 / 100 + 100)
                << "a frame's PNG grew beyond what the plain way writes";
        }
    }
}

}  // namespace
}  // namespace kelvaro::cli
