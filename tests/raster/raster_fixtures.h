/*
 * Converts between rows of text and images through a caller's table of inks, and builds images
 * whose pixels follow from their coordinates or from one colour. Tests draw on or transform such
 * an image and compare the result with another one built here or with its text form.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/colour.h"
#include "raster/image.h"

// Small pictures for raster tests: ASCII art in and out, and a pattern whose three channels
// differ everywhere, so that swapped channels, flipped rows or mirrored columns all show.
namespace kelvaro::test {

struct Ink {
    char symbol;
    Colour colour;
};

// The first row sets the width, so the other rows must be at least as long. A symbol without an
// ink leaves its pixel black, and if a symbol is listed twice the later ink wins.
inline Image imageFromArt(const std::vector<std::string>& rows, const std::vector<Ink>& inks) {
    Image image(rows.empty() ? 0 : static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            for (const Ink& ink : inks) {
                if (ink.symbol == rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]) {
                    image.setPixel(x, y, ink.colour);
                }
            }
        }
    }
    return image;
}

// A colour without an ink shows as '?'.
inline std::vector<std::string> artFromImage(const Image& image, const std::vector<Ink>& inks) {
    std::vector<std::string> rows;
    for (int y = 0; y < image.height(); ++y) {
        std::string row;
        for (int x = 0; x < image.width(); ++x) {
            char symbol = '?';
            for (const Ink& ink : inks) {
                if (ink.colour == image.pixel(x, y)) {
                    symbol = ink.symbol;
                }
            }
            row += symbol;
        }
        rows.push_back(row);
    }
    return rows;
}

// Red wraps modulo 256 in the cast, so 40,0 gives 280 - 256 = 24. At 2,1 the channels are 17, 104
// and 21.
inline Colour channelPattern(int x, int y) {
    return rgb(static_cast<std::uint8_t>(x * 7 + y * 3), static_cast<std::uint8_t>((x ^ y) + 101),
               static_cast<std::uint8_t>((x * y + 2 * y + 17) % 251));
}

inline Image channelFixture(int width, int height) {
    Image image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, channelPattern(x, y));
        }
    }
    return image;
}

inline Image filled(int width, int height, Colour colour) {
    Image image(width, height);
    // Bytes are stored blue first, and rows have no padding, so i % 3 stays in step with the
    // channels across row ends.
    const std::uint8_t bgr[3] = {blueOf(colour), greenOf(colour), redOf(colour)};
    for (std::size_t i = 0; i < image.byteCount(); ++i) {
        image.data()[i] = bgr[i % 3];
    }
    return image;
}

}  // namespace kelvaro::test
