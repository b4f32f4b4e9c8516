#include <thread>

#include "tests/contract/seam_fixture.h"
#include "tests/support/system_features.h"

namespace kelvaro::contract {
namespace {

// Odd in both directions and different in every channel, row and column: a swap of red and
// blue, a flip, a lost column at the end of a row or a shifted row all show.
Image asymmetricImage(int width, int height, int seed) {
    Image image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y,
                           rgb(static_cast<std::uint8_t>(255 - 3 * x - seed),
                               static_cast<std::uint8_t>(11 * y + x % 7),
                               static_cast<std::uint8_t>(5 * x + 3 * y + seed)));
        }
    }
    return image;
}

void expectSameImage(const Image& shown, const Image& expected) {
    ASSERT_EQ(shown.width(), expected.width());
    ASSERT_EQ(shown.height(), expected.height());
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            ASSERT_EQ(shown.pixel(x, y), expected.pixel(x, y)) << "at " << x << ", " << y;
        }
    }
}

class PresentedCanvas : public SeamTest {
protected:
    static constexpr Rect kOddCanvas{0, 40, 37, 23};
    void SetUp() override {
        SeamTest::SetUp();
        platform::createCanvas(kEditorCanvas, kMainWindow, kOddCanvas,
                               platform::CanvasFocus::Never);
        windowsShown();
    }
};

TEST_F(PresentedCanvas, ShowsEveryPixelExactly) {
    const Image image = asymmetricImage(kOddCanvas.width, kOddCanvas.height, 0);
    platform::presentCanvas(kEditorCanvas, image);
    expectSameImage(shownPixels(kEditorCanvas), image);
}

// Rows of any width, the ones whose bytes end short of a multiple of four included, keep their
// channels apart in every column; where no picture reaches the canvas is white, also where an
// earlier, wider picture was.
TEST_F(PresentedCanvas, ShowsWhiteBeyondAPictureSmallerThanItself) {
    const Image blank = shownPixels(kEditorCanvas);
    expectSameImage(blank, Image(kOddCanvas.width, kOddCanvas.height, rgb(255, 255, 255)));
    for (const int width : {1, 4, 7, 9, 30, 2}) {
        SCOPED_TRACE(width);
        const Image image = asymmetricImage(width, 3, width);
        platform::presentCanvas(kEditorCanvas, image);
        Image expected(kOddCanvas.width, kOddCanvas.height, rgb(255, 255, 255));
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                expected.setPixel(x, y, image.pixel(x, y));
            }
        }
        expectSameImage(shownPixels(kEditorCanvas), expected);
    }
}

// The strip thread presents its pictures itself.
TEST_F(PresentedCanvas, ShowsWhatAnotherThreadPresented) {
    KELVARO_SKIP_UNLESS(test::hasThreads(), "a thread besides the loop's to present from");
    const Image image = asymmetricImage(kOddCanvas.width, kOddCanvas.height, 40);
    std::thread presenter([&image] { platform::presentCanvas(kEditorCanvas, image); });
    presenter.join();
    expectSameImage(shownPixels(kEditorCanvas), image);
    EXPECT_TRUE(drainEvents().empty());
}

TEST_F(PresentedCanvas, ShowsTheLatestOfQuickPresentations) {
    const Image first = asymmetricImage(kOddCanvas.width, kOddCanvas.height, 1);
    const Image second = asymmetricImage(kOddCanvas.width, kOddCanvas.height, 2);
    platform::presentCanvas(kEditorCanvas, first);
    platform::presentCanvas(kEditorCanvas, second);
    expectSameImage(shownPixels(kEditorCanvas), second);
}

// The strip may be presented once more after the windows are gone.
TEST_F(PresentedCanvas, PresentingToACanvasThatIsGoneIsHarmless) {
    const Image image(400, 400);
    platform::closeWindow(kMainWindow);
    test::onTheStripsThread([&image] {
        platform::presentCanvas(kEditorCanvas, image);
        platform::presentCanvas(kPreviewCanvas, image);
    });
    EXPECT_TRUE(drainEvents().empty());
}

}  // namespace
}  // namespace kelvaro::contract
