#include "raster/bmp.h"

#include <cstddef>
#include <cstring>

namespace kelvaro {

namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kPixelDataOffset = kFileHeaderSize + kInfoHeaderSize;

void putU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
    }
}

}  // namespace

std::vector<std::uint8_t> encodeBmp(const Image& image) {
    std::vector<std::uint8_t> out;
    encodeBmp(image, out);
    return out;
}

void encodeBmp(const Image& image, std::vector<std::uint8_t>& out) {
    const auto width = static_cast<std::size_t>(image.width());
    const auto height = static_cast<std::size_t>(image.height());
    const std::size_t pixelRowBytes = width * Image::kBytesPerPixel;
    const std::size_t fileRowBytes = (pixelRowBytes + 3) / 4 * 4;
    const std::size_t pixelDataSize = fileRowBytes * height;

    out.clear();
    out.reserve(kPixelDataOffset + pixelDataSize);
    out.push_back('B');  // signature
    out.push_back('M');
    putU32(out, static_cast<std::uint32_t>(kPixelDataOffset + pixelDataSize));  // file size
    putU16(out, 0);                                                             // reserved
    putU16(out, 0);                                                             // reserved
    putU32(out, kPixelDataOffset);                           // offset of the pixel data
    putU32(out, kInfoHeaderSize);                            // header size
    putU32(out, static_cast<std::uint32_t>(width));          // width
    putU32(out, static_cast<std::uint32_t>(height));         // height, positive: bottom row first
    putU16(out, 1);                                          // planes
    putU16(out, 24);                                         // bits per pixel
    putU32(out, 0);                                          // compression: none
    putU32(out, static_cast<std::uint32_t>(pixelDataSize));  // size of the pixel data
    putU32(out, 0);                                          // horizontal resolution
    putU32(out, 0);                                          // vertical resolution
    putU32(out, 0);                                          // colours used
    putU32(out, 0);                                          // important colours

    // Our rows already hold blue, green, red; only their order and padding differ.
    out.resize(kPixelDataOffset + pixelDataSize, 0);
    std::uint8_t* dest = out.data() + kPixelDataOffset;
    for (std::size_t y = height; y-- > 0;) {
        std::memcpy(dest, image.row(static_cast<int>(y)), pixelRowBytes);
        dest += fileRowBytes;
    }
}

}  // namespace kelvaro
