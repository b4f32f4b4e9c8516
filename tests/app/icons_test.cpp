/*
 * Checks the icons built into the program and the reader that takes the largest image out of an
 * icon file. The carried icons are tested byte by byte against the icon layout, then by shape and
 * dominant colour. For the reader, a tiny icon is put together by hand, read back, and then
 * damaged in one place at a time to show that broken input gives no image.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "resources/ico_reader.h"
#include "resources/icons.h"

namespace kelvaro::resources {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::array<int, 8> kSizesLargestFirst = {128, 96, 72, 64, 48, 32, 24, 16};

// Icon files store numbers with the low byte first. There is no bounds check, so callers have to
// make sure that the bytes exist.
std::uint32_t u16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8);
}

std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
    return u16(b, at) | (u16(b, at + 2) << 16);
}

void putU16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void putU32(Bytes& out, std::uint32_t v) {
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}

// The span is a view and owns nothing; the bytes belong to the resources.
struct CarriedIcon {
    const char* name;
    std::span<const std::uint8_t> bytes;
};

std::vector<CarriedIcon> carriedIcons() {
    return {
        {"new", toolbarIcon(0)},
        {"open", toolbarIcon(1)},
        {"save", toolbarIcon(2)},
        {"new frame", toolbarIcon(3)},
        {"series", toolbarIcon(4)},
        {"remove frame", toolbarIcon(5)},
        {"preview", toolbarIcon(6)},
        {"export", toolbarIcon(7)},
        {"application", applicationIcon()},
    };
}

TEST(CarriedIcons, EachHoldsEightUncompressed32BitImagesLargestFirst) {
    for (const CarriedIcon& icon : carriedIcons()) {
        SCOPED_TRACE(icon.name);
        const auto b = icon.bytes;
        // The directory is a header of 6 bytes and eight entries of 16, so 134 bytes must exist
        // before the entries are read.
        ASSERT_GE(b.size(), 6u + 8u * 16u);
        EXPECT_EQ(u16(b, 0), 0u);  // reserved
        EXPECT_EQ(u16(b, 2), 1u);  // type: icon
        ASSERT_EQ(u16(b, 4), 8u);  // image count
        for (std::size_t i = 0; i < kSizesLargestFirst.size(); ++i) {
            SCOPED_TRACE(kSizesLargestFirst[i]);
            const auto side = static_cast<std::uint32_t>(kSizesLargestFirst[i]);
            const std::size_t entry = 6 + i * 16;
            EXPECT_EQ(b[entry], side);
            EXPECT_EQ(b[entry + 1], side);
            EXPECT_EQ(u16(b, entry + 4), 1u);   // planes
            EXPECT_EQ(u16(b, entry + 6), 32u);  // bits per pixel
            // The mask has one bit per pixel, with rows filled up to whole groups of four bytes. A
            // side of 48 gives (48 + 31) / 32 * 4 = 8 bytes per row.
            const std::uint32_t maskStride = (side + 31) / 32 * 4;
            const std::uint32_t bytes = u32(b, entry + 8);
            const std::uint32_t offset = u32(b, entry + 12);
            // Header, colour rows and mask rows: for a side of 16 this is 40 + 1024 + 64 = 1128
            // bytes.
            EXPECT_EQ(bytes, 40 + side * side * 4 + maskStride * side);
            // Has to stop the test when it fails, because the reads below index the bytes at this
            // offset.
            ASSERT_LE(std::size_t{offset} + bytes, b.size());
            EXPECT_EQ(u32(b, offset), 40u);           // biSize
            EXPECT_EQ(u32(b, offset + 4), side);      // biWidth
            EXPECT_EQ(u32(b, offset + 8), side * 2);  // biHeight: colour and mask rows
            EXPECT_EQ(u16(b, offset + 12), 1u);       // biPlanes
            EXPECT_EQ(u16(b, offset + 14), 32u);      // biBitCount
            EXPECT_EQ(u32(b, offset + 16), 0u);       // biCompression: uncompressed
        }
    }
}

TEST(CarriedIcons, LargestImageIs128SquareWithARealShape) {
    for (const CarriedIcon& icon : carriedIcons()) {
        SCOPED_TRACE(icon.name);
        const auto image = largestIconImage(icon.bytes);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->width, 128);
        EXPECT_EQ(image->height, 128);
        ASSERT_EQ(image->bgra.size(), 128u * 128u * 4u);
        int transparent = 0;
        int opaque = 0;
        // Starts at the fourth byte of the first pixel and moves on by whole pixels, so it sees
        // nothing but alpha.
        for (std::size_t i = 3; i < image->bgra.size(); i += 4) {
            transparent += image->bgra[i] == 0;
            opaque += image->bgra[i] == 255;
        }
        EXPECT_GT(transparent, 0);
        // More than 1638 of the 16384 pixels must be opaque, which rules out an image that is
        // nearly empty.
        EXPECT_GT(opaque, 128 * 128 / 10);
    }
}

TEST(CarriedIcons, OnlyEightToolbarIndicesHoldAnIcon) {
    // An index just below, just above or far outside the range has to give an empty span.
    for (int index : {-1, kToolbarIconCount, 1000}) {
        EXPECT_TRUE(toolbarIcon(index).empty()) << index;
    }
    for (int index = 0; index < kToolbarIconCount; ++index) {
        EXPECT_FALSE(toolbarIcon(index).empty()) << index;
    }
}

// A swapped icon shows up as the wrong dominant colour among its opaque pixels.
TEST(CarriedIcons, MotifColoursMatchTheirButtons) {
    enum class Hue { Green, Red, Blue, Amber };
    struct Case {
        const char* name;
        int index;
        Hue hue;
    };
    const Case cases[] = {
        {"new frame is green", 3, Hue::Green}, {"series badge and discs are not red", 4, Hue::Blue},
        {"remove frame is red", 5, Hue::Red},  {"save is blue", 2, Hue::Blue},
        {"open is amber", 1, Hue::Amber},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = largestIconImage(toolbarIcon(c.index));
        ASSERT_TRUE(image.has_value());
        int opaque = 0;
        int matching = 0;
        for (std::size_t i = 0; i < image->bgra.size(); i += 4) {
            // Half-transparent edge pixels are left out, so they do not blur the count.
            if (image->bgra[i + 3] != 255) {
                continue;
            }
            const int b = image->bgra[i];
            const int g = image->bgra[i + 1];
            const int r = image->bgra[i + 2];
            ++opaque;
            switch (c.hue) {
                case Hue::Green:
                    matching += g > r && g > b;
                    break;
                case Hue::Red:
                    matching += r > g && r > b;
                    break;
                case Hue::Blue:
                    // Green is not compared here, so a blue that leans towards cyan counts as
                    // well.
                    matching += b > r;
                    break;
                case Hue::Amber:
                    matching += r > b && g > b;
                    break;
            }
        }
        ASSERT_GT(opaque, 0);
        // More than 60 percent must match, reckoned in whole numbers: of 100 opaque pixels at
        // least 61.
        EXPECT_GT(matching * 10, opaque * 6) << matching << " of " << opaque;
    }
}

// A 3 × 2 icon whose pixels all differ per channel catches row flips and red/blue swaps.
Bytes tinyIcon(bool alphaInMaskOnly) {
    constexpr std::uint32_t kW = 3;
    constexpr std::uint32_t kH = 2;
    Bytes out;
    putU16(out, 0);
    putU16(out, 1);
    putU16(out, 1);
    out.insert(out.end(), {kW, kH, 0, 0});
    putU16(out, 1);
    putU16(out, 32);
    // 40 bytes of header, 24 of colour and two mask rows of 4 make 72. With the 22 bytes in front,
    // the icon has 94 bytes.
    const std::uint32_t bytes = 40 + kW * kH * 4 + 4 * kH;
    putU32(out, bytes);
    // The image starts right after the 6-byte header and the single 16-byte entry.
    putU32(out, 22);
    putU32(out, 40);
    putU32(out, kW);
    // The stored height counts colour and mask rows together, so it is twice the visible one.
    putU32(out, kH * 2);
    putU16(out, 1);
    putU16(out, 32);
    // Six zero fields of 4 bytes fill the header from 16 to its full 40 bytes; the first of them
    // marks the image as uncompressed.
    for (int i = 0; i < 6; ++i) {
        putU32(out, 0);
    }
    // Stored bottom row first: the bottom row is pixels 10, 11, 12; the top row 0, 1, 2.
    for (std::uint8_t p : {10, 11, 12, 0, 1, 2}) {
        const std::uint8_t alpha = alphaInMaskOnly ? 0 : static_cast<std::uint8_t>(200 + p);
        out.insert(out.end(), {static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p + 50),
                               static_cast<std::uint8_t>(p + 100), alpha});
    }
    // Mask rows, bottom first: the bottom row's middle pixel and the top row's first are holes.
    out.insert(out.end(), {0x40, 0, 0, 0, 0x80, 0, 0, 0});
    return out;
}

TEST(IcoReader, ReturnsRowsTopDownInBlueGreenRedAlphaOrder) {
    const auto image = largestIconImage(tinyIcon(false));
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->width, 3);
    ASSERT_EQ(image->height, 2);
    const Bytes expected = {0,  50, 100, 200, 1,  51, 101, 201, 2,  52, 102, 202,
                            10, 60, 110, 210, 11, 61, 111, 211, 12, 62, 112, 212};
    EXPECT_EQ(image->bgra, expected);
}

TEST(IcoReader, TakesTheShapeFromTheMaskWhenAlphaIsEmpty) {
    const auto image = largestIconImage(tinyIcon(true));
    ASSERT_TRUE(image.has_value());
    std::vector<int> alpha;
    for (std::size_t i = 3; i < image->bgra.size(); i += 4) {
        alpha.push_back(image->bgra[i]);
    }
    // The rows come out top first, so the hole in the first pixel of the top row leads and the one
    // in the middle of the bottom row is fifth.
    EXPECT_EQ(alpha, (std::vector<int>{0, 255, 255, 255, 0, 255}));
}

TEST(IcoReader, BrokenBytesGiveNothing) {
    const Bytes good = tinyIcon(false);
    // Overwrites bytes in a copy, so each case differs from the good icon in one place. The
    // directory entry begins at 6, with the image size at 14 and its offset at 18; the image
    // header begins at 22.
    const auto patched = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
        Bytes b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    const auto carried = toolbarIcon(0);
    // The offset of the largest image's pixels in a carried icon: directory, then its header.
    const std::size_t firstPixels = 6 + 8 * 16 + 40;
    // Fixed pseudo-random bytes, taken from the top of each state because the low bits of such a
    // generator repeat quickly. The first four bytes are then set to a valid icon header, so the
    // reader gets past that check.
    Bytes garbage(4096);
    std::uint32_t state = 12345;
    for (std::uint8_t& v : garbage) {
        state = state * 1103515245u + 12345u;
        v = static_cast<std::uint8_t>(state >> 24);
    }
    garbage[0] = 0;
    garbage[1] = 0;
    garbage[2] = 1;
    garbage[3] = 0;

    struct Case {
        std::string name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"directory cut short", Bytes(good.begin(), good.begin() + 5)},
        {"entry table cut short", Bytes(good.begin(), good.begin() + 20)},
        {"image cut short", Bytes(good.begin(), good.end() - 12)},
        {"cursor type", patched(2, {2, 0})},
        {"nonzero reserved word", patched(0, {1, 0})},
        {"more entries than bytes", patched(4, {0xFF, 0xFF})},
        {"offset past the end", patched(18, {0xFF, 0xFF, 0, 0})},
        {"offset plus size wraps", patched(14, {0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0xFF})},
        {"header size past the image", patched(22, {0xFF, 0xFF, 0, 0})},
        {"header size too small", patched(22, {12, 0, 0, 0})},
        {"width zero", patched(26, {0, 0, 0, 0})},
        {"width too large", patched(26, {0x01, 0x01, 0, 0})},
        {"negative height", patched(30, {0xFC, 0xFF, 0xFF, 0xFF})},
        {"odd doubled height", patched(30, {3, 0, 0, 0})},
        {"24 bits per pixel", patched(36, {24, 0})},
        {"compressed", patched(38, {3, 0, 0, 0})},
        {"PNG image", patched(22, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})},
        {"carried icon cut inside its largest image",
         Bytes(carried.begin(), carried.begin() + static_cast<std::ptrdiff_t>(firstPixels + 1000))},
        {"random bytes after an icon header", garbage},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(largestIconImage(c.bytes).has_value()) << c.name;
    }
    // Tries every length from 0 to 93, so losing even the last byte of the mask must be noticed.
    for (std::size_t length = 0; length < good.size(); ++length) {
        const Bytes prefix(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_FALSE(largestIconImage(prefix).has_value()) << "cut to " << length << " bytes";
    }
}

}  // namespace
}  // namespace kelvaro::resources
