#include "raster/image.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/colour.h"
#include "support/process_memory.h"

namespace kelvaro {
namespace {

TEST(Image, NonPositiveSizeGivesAnEmptyImage) {
    struct Case {
        const char* name;
        int width;
        int height;
    };
    const Case cases[] = {
        {"zero width", 0, 5},
        {"zero height", 5, 0},
        {"negative width", -1, 3},
        {"negative height", 3, -1},
        {"both minimal", INT_MIN, INT_MIN},
        {"huge width, negative height", INT_MAX, -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image image(c.width, c.height);
        EXPECT_TRUE(image.empty());
        EXPECT_EQ(image.width(), 0);
        EXPECT_EQ(image.height(), 0);
        EXPECT_EQ(image.byteCount(), 0u);
    }
}

TEST(Image, AbsurdSizeThrowsBeforeTouchingMemory) {
    EXPECT_THROW(static_cast<void>(Image(INT_MAX, INT_MAX)), std::length_error);
    EXPECT_THROW(static_cast<void>(Image(100000, 100000)), std::length_error);
    EXPECT_THROW(static_cast<void>(Image(INT_MAX, 1)), std::length_error);
}

TEST(Image, NewImageIsBlackWithoutRowPadding) {
    const Image image(3, 2);
    ASSERT_EQ(image.byteCount(), 18u);
    for (std::size_t i = 0; i < image.byteCount(); ++i) {
        EXPECT_EQ(image.data()[i], 0) << "byte " << i;
    }
    EXPECT_EQ(image.row(1), image.data() + 9);
}

TEST(Image, PixelsAreStoredBlueGreenRed) {
    Image image(3, 2);
    image.setPixel(2, 1, rgb(0x11, 0x22, 0x33));
    const std::uint8_t* p = image.data() + 9 + 6;
    EXPECT_EQ(p[0], 0x33);
    EXPECT_EQ(p[1], 0x22);
    EXPECT_EQ(p[2], 0x11);
    EXPECT_EQ(image.pixel(2, 1), 0x332211u);
    EXPECT_EQ(image.pixel(1, 1), kBlack);
}

// Pixel memory is reused from image to image, and a picture's fresh memory is not cleared
// before it is filled: whatever a block held before, a new image holds exactly its own pixels.
TEST(Image, ReusedMemoryHoldsOnlyTheNewImagesPixels) {
    const Colour fills[] = {kBlack, kWhite, rgb(0x01, 0x02, 0x03), rgb(0x80, 0x80, 0x80)};
    const KeepImageMemory keep;  // every dropped block is handed to the next image of its size
    for (const auto& [width, height] : {std::pair{3, 2}, std::pair{400, 400}, std::pair{401, 7}}) {
        for (const Colour fill : fills) {
            SCOPED_TRACE(testing::Message() << width << " x " << height << ", fill " << fill);
            for (int round = 0; round < 3; ++round) {
                {
                    Image scribbled(width, height);
                    std::memset(scribbled.data(), 0xA5, scribbled.byteCount());
                }
                const Image black(width, height);
                for (std::size_t i = 0; i < black.byteCount(); ++i)
                    ASSERT_EQ(black.data()[i], 0) << "byte " << i;
                {
                    Image scribbled(width, height, fill);
                    std::memset(scribbled.data(), 0x5A, scribbled.byteCount());
                }
                const Image filled(width, height, fill);
                ASSERT_EQ(filled.width(), width);
                ASSERT_EQ(filled.height(), height);
                for (int y = 0; y < height; ++y) {
                    for (int x = 0; x < width; ++x)
                        ASSERT_EQ(filled.pixel(x, y), fill) << x << ", " << y;
                }
            }
        }
    }
    EXPECT_TRUE(Image(0, 5, kWhite).empty());
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitizerAllocator = true;
#else
constexpr bool kSanitizerAllocator = false;
#endif
#else
constexpr bool kSanitizerAllocator = false;
#endif

// A large project giving way to a small one must not leave its pictures' memory resident: the
// pool keeps a small reserve, and the rest goes back to the system, not just to the heap.
TEST(Image, MemoryOfManyDroppedPicturesGoesBackToTheSystem) {
    if (kSanitizerAllocator)
        GTEST_SKIP() << "the sanitizer's allocator keeps freed memory on purpose";
    const std::int64_t before = residentMegabytes();
    if (before < 0)
        GTEST_SKIP() << "the system does not say how much memory the process holds";
    // Each picture made beside a thumbnail that stays, as a frame's images are, so the freed
    // pictures lie between live blocks and no heap can give them back by shrinking.
    std::vector<Image> thumbnails;
    std::int64_t held = 0;
    {
        const KeepImageMemory keep;  // as a load over a project does
        std::vector<Image> pictures;
        for (int i = 0; i < 400; ++i) {
            pictures.emplace_back(400, 400, kWhite);
            thumbnails.emplace_back(50, 50);
        }
        held = residentMegabytes();
    }
    EXPECT_GE(held - before, 180);  // 400 pictures of 480,000 bytes
    EXPECT_LE(residentMegabytes() - before, 64 + 24) << "held " << held << " MB, before " << before;
    // Given up one at a time, outside a load, they go back as well.
    {
        std::vector<Image> pictures;
        for (int i = 0; i < 1200; ++i) {
            pictures.emplace_back(400, 400, kWhite);
            thumbnails.emplace_back(50, 50);
        }
    }
    EXPECT_LE(residentMegabytes() - before, 64 + 256 + 24);
}

}  // namespace
}  // namespace kelvaro
