/*
 * Encodes images as BMP files in memory and compares the bytes with the file layout. The 400 x 400
 * canvas covers the header fields and the order of rows and channels, while a 3 x 2 image covers
 * row padding, which the canvas does not need. Header numbers are read back through
 * readLittleEndian.
 */
#include "raster/bmp.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/colour.h"
#include "raster/image.h"
#include "raster/raster_fixtures.h"

namespace kelvaro {
namespace {

// Works from the last byte to the first, shifting earlier ones up. The bytes 36 53 07 00 (hex)
// give 0x07, 0x0753 and then 0x75336, which is 480054. The size may be at most 4, or high bytes
// are shifted out; at() throws if the file is too short.
std::uint32_t readLittleEndian(const std::vector<std::uint8_t>& bytes, std::size_t offset,
                               int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = value << 8 | bytes.at(offset + static_cast<std::size_t>(i));
    }
    return value;
}

TEST(EncodeBmp, CanvasHeaderHoldsTheDocumentedFields) {
    const std::vector<std::uint8_t> file = encodeBmp(test::channelFixture(400, 400));
    // 54 header bytes and 400 rows of 1200. A row of 1200 bytes is already a multiple of four, so
    // it has no padding.
    ASSERT_EQ(file.size(), 480054u);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    struct Field {
        const char* name;
        std::size_t offset;
        int size;
        std::uint32_t value;
    };
    // The fields follow each other without a gap from byte 2 to byte 53, so together with the two
    // letters they cover the whole header.
    const Field fields[] = {
        {"file size", 2, 4, 480054},
        {"reserved", 6, 2, 0},
        {"reserved", 8, 2, 0},
        {"pixel data offset", 10, 4, 54},
        {"header size", 14, 4, 40},
        {"width", 18, 4, 400},
        {"height", 22, 4, 400},
        {"planes", 26, 2, 1},
        {"bits per pixel", 28, 2, 24},
        {"compression", 30, 4, 0},
        {"pixel data size", 34, 4, 480000},
        {"horizontal resolution", 38, 4, 0},
        {"vertical resolution", 42, 4, 0},
        {"colours used", 46, 4, 0},
        {"important colours", 50, 4, 0},
    };
    for (const Field& field : fields) {
        EXPECT_EQ(readLittleEndian(file, field.offset, field.size), field.value) << field.name;
    }
}

TEST(EncodeBmp, CanvasRowsRunBottomUpInBlueGreenRed) {
    const Image picture = test::channelFixture(400, 400);
    const std::vector<std::uint8_t> file = encodeBmp(picture);
    ASSERT_EQ(file.size(), 480054u);
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 400; ++x) {
            // Row 399 starts right behind the header at 54 and row 0 at 478854. The last byte read
            // is 478854 + 3 * 399 + 2 = 480053, the end of the file.
            const std::size_t at = 54 + static_cast<std::size_t>(399 - y) * 1200 + 3 * x;
            const Colour c = picture.pixel(x, y);
            ASSERT_EQ(file[at], blueOf(c)) << x << "," << y;
            ASSERT_EQ(file[at + 1], greenOf(c)) << x << "," << y;
            ASSERT_EQ(file[at + 2], redOf(c)) << x << "," << y;
        }
    }
}

TEST(EncodeBmp, OddWidthRowsArePaddedToFourBytes) {
    Image image(3, 2);
    image.setPixel(0, 0, rgb(0x01, 0x02, 0x03));
    image.setPixel(1, 0, rgb(0x04, 0x05, 0x06));
    image.setPixel(2, 0, rgb(0x07, 0x08, 0x09));
    image.setPixel(0, 1, rgb(0x11, 0x12, 0x13));
    image.setPixel(1, 1, rgb(0x14, 0x15, 0x16));
    image.setPixel(2, 1, rgb(0x17, 0x18, 0x19));
    const std::vector<std::uint8_t> file = encodeBmp(image);
    // Rows of 9 pixel bytes and 3 zero bytes; the bottom row (y = 1) first.
    const std::vector<std::uint8_t> pixels(file.begin() + 54, file.end());
    EXPECT_EQ(pixels, (std::vector<std::uint8_t>{0x13, 0x12, 0x11, 0x16, 0x15, 0x14, 0x19, 0x18,
                                                 0x17, 0,    0,    0,    0x03, 0x02, 0x01, 0x06,
                                                 0x05, 0x04, 0x09, 0x08, 0x07, 0,    0,    0}));
    // Two padded rows of 12 bytes make 24 bytes of pixel data, and 54 + 24 = 78. The width field
    // still says 3, without the padding.
    EXPECT_EQ(readLittleEndian(file, 2, 4), 78u);
    EXPECT_EQ(readLittleEndian(file, 18, 4), 3u);
    EXPECT_EQ(readLittleEndian(file, 22, 4), 2u);
    EXPECT_EQ(readLittleEndian(file, 34, 4), 24u);
}

}  // namespace
}  // namespace kelvaro
