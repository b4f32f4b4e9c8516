/*
 * Draws text into small white images and inspects the pixels afterwards, since the exact glyph
 * shapes depend on the font. The tests look at where the ink lies, how dark or red it gets and
 * whether it stays inside the measured size. whiteImage supplies the blank background and inkOf
 * reduces a drawn image to a pixel count and a bounding box.
 */
#include <thread>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "raster/image.h"

namespace kelvaro::platform {
namespace {

Image whiteImage(int width, int height) {
    Image image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, kWhite);
        }
    }
    return image;
}

struct Ink {
    int count = 0;
    // The box starts inside out, so the first inked pixel sets its four sides. With no ink, left
    // stays above right, and a loop over the box runs zero times.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

// Pixels that are no longer white, and the box around them.
Ink inkOf(const Image& image) {
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != kWhite) {
                ++ink.count;
                ink.left = std::min(ink.left, x);
                ink.top = std::min(ink.top, y);
                ink.right = std::max(ink.right, x);
                ink.bottom = std::max(ink.bottom, y);
            }
        }
    }
    return ink;
}

TEST(TextDrawing, DrawsDarkTextBelowAndRightOfItsCornerFromAnotherThread) {
    Image image = whiteImage(61, 37);
    std::thread drawer([&image] { drawText(image, 20, 10, "18", rgb(16, 16, 16)); });
    // The thread writes to image through a reference, so it must finish before the pixels are
    // read.
    drawer.join();
    const Ink ink = inkOf(image);
    ASSERT_GT(ink.count, 0);
    EXPECT_GE(ink.left, 20);
    EXPECT_GE(ink.top, 10);
    const Point size = measureText("18");
    // The bound allows one column beyond the measured width: a width of 16 covers columns 20 to
    // 35, and 36 still passes.
    EXPECT_LE(ink.right, 20 + size.x);
    EXPECT_LE(ink.bottom, 10 + size.y);

    bool dark = false;
    for (int y = ink.top; y <= ink.bottom; ++y) {
        for (int x = ink.left; x <= ink.right; ++x) {
            const Colour c = image.pixel(x, y);
            // One pixel is enough, because smoothed glyph edges may be much lighter than the asked
            // colour.
            dark = dark || (redOf(c) < 100 && greenOf(c) < 100 && blueOf(c) < 100);
        }
    }
    EXPECT_TRUE(dark);
}

TEST(TextDrawing, KeepsTheColourChannelsApart) {
    Image image = whiteImage(40, 30);
    drawText(image, 2, 2, "W", rgb(255, 0, 0));
    bool red = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const Colour c = image.pixel(x, y);
            // Swapped red and blue would give pixels with low red and high blue, which fail this
            // condition.
            red = red || (redOf(c) > 200 && greenOf(c) < 80 && blueOf(c) < 80);
        }
    }
    EXPECT_TRUE(red);
}

TEST(TextDrawing, TextOutsideTheImageIsClipped) {
    Image image = whiteImage(10, 10);
    drawText(image, 500, -300, "10", kBlack);
    drawText(image, -2000000000, 2000000000, "10", kBlack);
    EXPECT_EQ(inkOf(image).count, 0);
}

TEST(TextDrawing, MeasuresWiderTextWiderAtTheSameHeight) {
    const Point one = measureText("1");
    const Point ten = measureText("10");
    EXPECT_GT(one.x, 0);
    EXPECT_GT(one.y, 0);
    EXPECT_GT(ten.x, one.x);
    EXPECT_EQ(ten.y, one.y);
    EXPECT_EQ(measureText("").x, 0);
}

TEST(TextDrawing, HotlightIsAColourfulBlue) {
    const Colour c = hotlightColour();
    EXPECT_GT(blueOf(c), redOf(c));
    // Colours here use the low 24 bits, so a set top byte would make this one unequal to the same
    // colour built from its channels.
    EXPECT_EQ(c & 0xFF000000u, 0u);
}

}  // namespace
}  // namespace kelvaro::platform
