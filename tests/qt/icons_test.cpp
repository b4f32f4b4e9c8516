/*
 * Checks the icons built into the program from two sides. The raw bytes of each icon are walked
 * field by field against the ICO layout, and the picture that largestIconImage decodes is judged
 * by size, transparency and dominant colour. The table from carriedIcons drives the first two
 * tests, while the later ones start from the toolbar specification or from a list of their own.
 * Assertions that guard later reads or decoding are fatal, so the first icon that fails one ends
 * its test and the icons after it go unchecked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include <QFile>
#include <QImage>

#include "app/ui_layout.h"
#include "platform/qt/icons.h"

namespace kelvaro::platform::qt {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::array<int, 8> kSizesLargestFirst = {128, 96, 72, 64, 48, 32, 24, 16};

// Reads two bytes with the low one first, so 28 00 in hex gives 40. Nothing here checks the range:
// the caller must know that at + 1 is still inside the span.
std::uint32_t u16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8);
}

// Joins two 16-bit halves, low half first. The upper half arrives as an unsigned 32-bit value, so
// shifting it by 16 cannot overflow into a sign bit.
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
    return u16(b, at) | (u16(b, at + 2) << 16);
}

Bytes resourceBytes(const QString& path) {
    QFile file(path);
    // A path that cannot be opened gives an empty vector, which the caller's size check then
    // reports under the icon's name.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    return Bytes(data.begin(), data.end());
}

struct CarriedIcon {
    const char* name;
    QString path;
};

std::vector<CarriedIcon> carriedIcons() {
    return {
        {"new", toolbarIconPath("new")},         {"open", toolbarIconPath("open")},
        {"save", toolbarIconPath("save")},       {"new frame", toolbarIconPath("new_frame")},
        {"series", toolbarIconPath("series")},   {"remove frame", toolbarIconPath("remove_frame")},
        {"preview", toolbarIconPath("preview")}, {"export", toolbarIconPath("export")},
        {"application", applicationIconPath()},
    };
}

TEST(CarriedIcons, EachHoldsEightUncompressed32BitImagesLargestFirst) {
    for (const CarriedIcon& icon : carriedIcons()) {
        SCOPED_TRACE(icon.name);
        const Bytes carried = resourceBytes(icon.path);
        const std::span<const std::uint8_t> b = carried;
        // A 6-byte header and eight 16-byte directory entries make 134 bytes. Every fixed-position
        // read below stays within them, so the test has to stop here if the file is shorter.
        ASSERT_GE(b.size(), 6u + 8u * 16u);
        EXPECT_EQ(u16(b, 0), 0u);  // reserved
        EXPECT_EQ(u16(b, 2), 1u);  // type: icon
        ASSERT_EQ(u16(b, 4), 8u);  // image count
        for (std::size_t i = 0; i < kSizesLargestFirst.size(); ++i) {
            SCOPED_TRACE(kSizesLargestFirst[i]);
            const auto side = static_cast<std::uint32_t>(kSizesLargestFirst[i]);
            // Entries follow the header without gaps: the third one, for 72 pixels, starts at 6 +
            // 2 * 16 = 38.
            const std::size_t entry = 6 + i * 16;
            // Width and height take one byte each in the entry, which is enough for 128, the
            // largest size here.
            EXPECT_EQ(b[entry], side);
            EXPECT_EQ(b[entry + 1], side);
            EXPECT_EQ(u16(b, entry + 4), 1u);   // planes
            EXPECT_EQ(u16(b, entry + 6), 32u);  // bits per pixel
            // The one-bit mask pads each row to a multiple of 32 bits. A side of 48 gives 79 / 32
            // = 2 words, so 8 bytes; a side of 72 gives 3 words, so 12 bytes.
            const std::uint32_t maskStride = (side + 31) / 32 * 4;
            const std::uint32_t bytes = u32(b, entry + 8);
            const std::uint32_t offset = u32(b, entry + 12);
            // Header, four bytes per colour pixel, then the mask. For a side of 16 that is 40 +
            // 1024 + 4 * 16 = 1128 bytes.
            EXPECT_EQ(bytes, 40 + side * side * 4 + maskStride * side);
            // Widened before adding so that a huge offset cannot wrap round in 32 bits and pass.
            // The header reads below depend on this bound.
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
        // Converting a null image yields a null image, so a failed load is still caught by the
        // next assertion.
        const QImage image = largestIconImage(icon.path).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), 128);
        EXPECT_EQ(image.height(), 128);
        int transparent = 0;
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const int alpha = qAlpha(image.pixel(x, y));
                // Each comparison adds 0 or 1. Pixels with an alpha between the two extremes count
                // in neither total.
                transparent += alpha == 0;
                opaque += alpha == 255;
            }
        }
        EXPECT_GT(transparent, 0);
        // The integer division gives 1638, so at least 1639 of the 16384 pixels must be fully
        // opaque. Together with the check above, this rules out both a blank picture and a solid
        // square.
        EXPECT_GT(opaque, 128 * 128 / 10);
    }
}

TEST(CarriedIcons, EveryToolbarButtonsIconIsCarriedAndNoOtherName) {
    int buttons = 0;
    for (const ToolbarButtonSpec& button : toolbarSpecs()) {
        if (button.separator)
            continue;
        ++buttons;
        EXPECT_FALSE(largestIconImage(toolbarIconPath(button.icon)).isNull()) << button.icon;
    }
    EXPECT_EQ(buttons, 8);
    // The last of these shows that a name has to match exactly: "new" is carried, but adding the
    // file extension must not find it.
    for (const char* name : {"", "missing", "new.ico"}) {
        EXPECT_TRUE(largestIconImage(toolbarIconPath(name)).isNull()) << name;
        // The button keeps its place with a blank image of the asked size.
        EXPECT_FALSE(toolbarIcon(name, 32).pixmap(32, 32).isNull()) << name;
    }
}

// A swapped icon shows up as the wrong dominant colour among its opaque pixels.
TEST(CarriedIcons, MotifColoursMatchTheirButtons) {
    enum class Hue { Green, Red, Blue, Amber };
    struct Case {
        const char* name;
        const char* icon;
        Hue hue;
    };
    const Case cases[] = {
        {"new frame is green", "new_frame", Hue::Green},
        {"series badge and discs are not red", "series", Hue::Blue},
        {"remove frame is red", "remove_frame", Hue::Red},
        {"save is blue", "save", Hue::Blue},
        {"open is amber", "open", Hue::Amber},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image =
            largestIconImage(toolbarIconPath(c.icon)).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(image.isNull());
        int opaque = 0;
        int matching = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                // Half-transparent edge pixels are left out of both counts, so smoothing does not
                // dilute the share.
                if (qAlpha(pixel) != 255) {
                    continue;
                }
                const int b = qBlue(pixel);
                const int g = qGreen(pixel);
                const int r = qRed(pixel);
                ++opaque;
                // The comparisons are strict, so a grey pixel, with all three channels equal,
                // matches no hue. Blue only has to beat red, which lets cyan tones count, and
                // amber needs both red and green above blue.
                switch (c.hue) {
                    case Hue::Green:
                        matching += g > r && g > b;
                        break;
                    case Hue::Red:
                        matching += r > g && r > b;
                        break;
                    case Hue::Blue:
                        matching += b > r;
                        break;
                    case Hue::Amber:
                        matching += r > b && g > b;
                        break;
                }
            }
        }
        ASSERT_GT(opaque, 0);
        // More than 60 percent must match, worked out in integers: of 1000 opaque pixels, 600 fail
        // (6000 > 6000 is false) and 601 pass.
        EXPECT_GT(matching * 10, opaque * 6) << matching << " of " << opaque;
    }
}

}  // namespace
}  // namespace kelvaro::platform::qt
