/*
 * Picks the largest image out of an icon file held in memory and turns it into top-down BGRA
 * pixels. largestIconImage checks the file header, walks the directory and hands the bytes of each
 * entry that lies inside the file to decodeEntry, which answers nullopt for a format it does not
 * take. A bad entry therefore costs that entry alone, not the whole icon. readU16 and readU32 do
 * no range checks, so the size tests ahead of them must stay first.
 */
#include "resources/ico_reader.h"

#include <algorithm>
#include <cstddef>

namespace kelvaro::resources {
namespace {

constexpr std::size_t kDirHeaderSize = 6;
constexpr std::size_t kDirEntrySize = 16;
constexpr std::size_t kBitmapHeaderSize = 40;
constexpr std::uint32_t kBiRgb = 0;

// Low byte first: 0x20 0x01 gives 0x0120, or 288. The caller must have made sure that at + 1 lies
// inside b.
std::uint32_t readU16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8);
}

std::uint32_t readU32(std::span<const std::uint8_t> b, std::size_t at) {
    return readU16(b, at) | (readU16(b, at + 2) << 16);
}

// The header's height and width fields are signed; a negative one is read as a huge value and
// rejected by the size limit.
std::optional<IconImage> decodeEntry(std::span<const std::uint8_t> image) {
    if (image.size() < kBitmapHeaderSize) {
        return std::nullopt;
    }
    const std::uint32_t headerSize = readU32(image, 0);
    const std::uint32_t width = readU32(image, 4);
    const std::uint32_t doubledHeight = readU32(image, 8);
    const std::uint32_t planes = readU16(image, 12);
    const std::uint32_t bitCount = readU16(image, 14);
    const std::uint32_t compression = readU32(image, 16);
    if (headerSize < kBitmapHeaderSize || headerSize > image.size() || planes != 1 ||
        bitCount != 32 || compression != kBiRgb) {
        return std::nullopt;
    }
    // The stored height counts the colour rows and the mask rows together.
    const std::uint32_t height = doubledHeight / 2;
    if (width == 0 || width > kMaxIconSide || height == 0 || height > kMaxIconSide ||
        doubledHeight % 2 != 0) {
        return std::nullopt;
    }
    const std::size_t pixelBytes = std::size_t{width} * height * 4;
    // Mask rows hold one bit a pixel and are padded to 4 bytes: 48 pixels give (48 + 31) / 32 * 4
    // = 8 bytes, 6 of them with bits in use.
    const std::size_t maskStride = (std::size_t{width} + 31) / 32 * 4;
    const std::size_t maskBytes = maskStride * height;
    // Starts at the stored header size rather than at 40, so a longer header is skipped whole.
    const std::span<const std::uint8_t> body = image.subspan(headerSize);
    if (body.size() < pixelBytes) {
        return std::nullopt;
    }
    IconImage out;
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.bgra.resize(pixelBytes);
    const std::size_t stride = std::size_t{width} * 4;
    bool anyAlpha = false;
    for (std::size_t row = 0; row < height; ++row) {
        // Rows are stored bottom-up; with 32 rows, output row 0 comes from stored row 31.
        const auto src = body.subspan((height - 1 - row) * stride, stride);
        std::copy(src.begin(), src.end(),
                  out.bgra.begin() + static_cast<std::ptrdiff_t>(row * stride));
    }
    for (std::size_t i = 3; i < pixelBytes; i += 4) {
        anyAlpha = anyAlpha || out.bgra[i] != 0;
    }
    // Older writers leave the alpha channel empty and keep the shape in the mask alone.
    if (!anyAlpha && body.size() >= pixelBytes + maskBytes) {
        const auto mask = body.subspan(pixelBytes, maskBytes);
        for (std::size_t row = 0; row < height; ++row) {
            const auto maskRow = mask.subspan((height - 1 - row) * maskStride, maskStride);
            for (std::size_t x = 0; x < width; ++x) {
                // The leftmost pixel is the highest bit: x = 10 tests byte 1 with 0x80 >> 2 =
                // 0x20.
                const bool transparent = (maskRow[x / 8] & (0x80u >> (x % 8))) != 0;
                out.bgra[row * stride + x * 4 + 3] = transparent ? 0 : 255;
            }
        }
    }
    return out;
}

}  // namespace

std::optional<IconImage> largestIconImage(std::span<const std::uint8_t> icoBytes) {
    if (icoBytes.size() < kDirHeaderSize || readU16(icoBytes, 0) != 0 ||
        readU16(icoBytes, 2) != 1) {
        return std::nullopt;
    }
    const std::size_t count = readU16(icoBytes, 4);
    if (icoBytes.size() < kDirHeaderSize + count * kDirEntrySize) {
        return std::nullopt;
    }
    std::optional<IconImage> best;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = kDirHeaderSize + i * kDirEntrySize;
        const std::size_t bytes = readU32(icoBytes, entry + 8);
        const std::size_t offset = readU32(icoBytes, entry + 12);
        // Testing offset first keeps the subtraction from wrapping below zero.
        if (offset > icoBytes.size() || bytes > icoBytes.size() - offset) {
            continue;
        }
        std::optional<IconImage> image = decodeEntry(icoBytes.subspan(offset, bytes));
        // With equal areas the earlier entry stays, as the comparison is strict. Sides of at most
        // 256 keep the product within 65536.
        if (image && (!best || image->width * image->height > best->width * best->height)) {
            best = std::move(image);
        }
    }
    return best;
}

}  // namespace kelvaro::resources
