#include "raster/bmp.h"

#include <cstddef>
#include <cstring>

#include "raster/mirror.h"

namespace kelvaro {

namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kPixelDataOffset = kFileHeaderSize + kInfoHeaderSize;

// Writes little-endian fields in place, so a buffer kept from the previous picture is
// overwritten rather than cleared and filled twice.
struct FieldWriter {
    std::uint8_t* at;
    void u16(std::uint16_t value) {
        *at++ = static_cast<std::uint8_t>(value & 0xFF);
        *at++ = static_cast<std::uint8_t>(value >> 8);
    }
    void u32(std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            *at++ = static_cast<std::uint8_t>((value >> shift) & 0xFF);
    }
};

}  // namespace

std::vector<std::uint8_t> encodeBmp(const Image& image) {
    std::vector<std::uint8_t> out;
    encodeBmp(image, out);
    return out;
}

void encodeBmp(const Image& image, std::vector<std::uint8_t>& out, BmpColumns columns) {
    const auto width = static_cast<std::size_t>(image.width());
    const auto height = static_cast<std::size_t>(image.height());
    const std::size_t pixelRowBytes = width * Image::kBytesPerPixel;
    const std::size_t fileRowBytes = (pixelRowBytes + 3) / 4 * 4;
    const std::size_t pixelDataSize = fileRowBytes * height;

    out.resize(kPixelDataOffset + pixelDataSize);
    FieldWriter header{out.data()};
    header.u16(0x4D42);                                          // signature "BM"
    header.u32(static_cast<std::uint32_t>(kPixelDataOffset + pixelDataSize));  // file size
    header.u16(0);                                               // reserved
    header.u16(0);                                               // reserved
    header.u32(kPixelDataOffset);                                // offset of the pixel data
    header.u32(kInfoHeaderSize);                                 // header size
    header.u32(static_cast<std::uint32_t>(width));               // width
    header.u32(static_cast<std::uint32_t>(height));  // height, positive: bottom row first
    header.u16(1);                                   // planes
    header.u16(24);                                  // bits per pixel
    header.u32(0);                                   // compression: none
    header.u32(static_cast<std::uint32_t>(pixelDataSize));  // size of the pixel data
    header.u32(0);                                          // horizontal resolution
    header.u32(0);                                          // vertical resolution
    header.u32(0);                                          // colours used
    header.u32(0);                                          // important colours

    // Our rows already hold blue, green, red; only their order and padding differ.
    std::uint8_t* dest = out.data() + kPixelDataOffset;
    for (std::size_t y = height; y-- > 0;) {
        const std::uint8_t* row = image.row(static_cast<int>(y));
        if (columns == BmpColumns::Mirrored) {
            mirrorRow(row, dest, image.width());
        } else {
            std::memcpy(dest, row, pixelRowBytes);
        }
        std::memset(dest + pixelRowBytes, 0, fileRowBytes - pixelRowBytes);
        dest += fileRowBytes;
    }
}

}  // namespace kelvaro
