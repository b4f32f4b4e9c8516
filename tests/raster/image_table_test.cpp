/*
 * Checks the life of a handle in an image table: it is handed out for a new or adopted image,
 * leads to that image while live, and leads nowhere once freed. Each test builds its own table, so
 * handles and counts never carry over from one test to the next. Failure is expected as a return
 * value, either kNoImage, false or a null pointer. The last test runs the same create, write and
 * free cycle on two threads against one table.
 */
#include "raster/image_table.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "base/colour.h"
#include "support/system_features.h"

namespace kelvaro {
namespace {

TEST(ImageTable, CreatesBlackImagesOfTheAskedSize) {
    ImageTable table;
    const ImageHandle handle = table.create(5, 3);
    ASSERT_NE(handle, kNoImage);
    const Image* image = table.get(handle);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width(), 5);
    EXPECT_EQ(image->height(), 3);
    EXPECT_EQ(image->pixel(4, 2), kBlack);
    EXPECT_TRUE(table.isLive(handle));
    EXPECT_EQ(table.liveCount(), 1u);
}

TEST(ImageTable, HandlesAreNeverZeroNorReused) {
    ImageTable table;
    std::set<ImageHandle> seen;
    std::vector<ImageHandle> kept;
    // Odd rounds are kept and even ones freed at once, so 100 of the 200 handles are live at the
    // end.
    for (int i = 0; i < 200; ++i) {
        const ImageHandle handle = table.create(2, 2);
        ASSERT_NE(handle, kNoImage);
        EXPECT_TRUE(seen.insert(handle).second) << "handle " << handle << " handed out twice";
        // Free every other one at once, so freed slots are there to be (wrongly) recycled.
        if (i % 2 == 0) {
            EXPECT_TRUE(table.free(handle));
        } else {
            kept.push_back(handle);
        }
    }
    EXPECT_EQ(table.liveCount(), kept.size());
}

TEST(ImageTable, FreeingAHandleThatIsNotLiveReportsFalse) {
    ImageTable table;
    const ImageHandle handle = table.create(4, 4);
    EXPECT_TRUE(table.free(handle));
    EXPECT_FALSE(table.free(handle)) << "second free";
    EXPECT_FALSE(table.free(kNoImage));
    // Only one handle has been taken from this table, so a number 1000 further on belongs to no
    // image.
    EXPECT_FALSE(table.free(handle + 1000)) << "never handed out";
    EXPECT_FALSE(table.isLive(handle));
    EXPECT_EQ(table.get(handle), nullptr);
    EXPECT_EQ(table.liveCount(), 0u);
}

TEST(ImageTable, ImpossibleImagesGiveNoImage) {
    struct Case {
        const char* name;
        int width;
        int height;
    };
    // The last case has sides that fit an int easily, but at 3 bytes a pixel it would need
    // 30,000,000,000 bytes.
    const Case cases[] = {
        {"zero size", 0, 0},
        {"negative width", -5, 10},
        {"negative height", 10, INT_MIN},
        {"absurd", INT_MAX, INT_MAX},
        {"too many bytes", 100000, 100000},
    };
    ImageTable table;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(table.create(c.width, c.height), kNoImage);
    }
    EXPECT_EQ(table.liveCount(), 0u);
    EXPECT_EQ(table.get(kNoImage), nullptr);
}

TEST(ImageTable, AdoptKeepsThePixels) {
    ImageTable table;
    Image image(2, 1);
    image.setPixel(1, 0, rgb(1, 2, 3));
    const ImageHandle handle = table.adopt(image);
    ASSERT_NE(handle, kNoImage);
    ASSERT_NE(table.get(handle), nullptr);
    EXPECT_EQ(*table.get(handle), image);
}

TEST(ImageTable, StopsHandingOutHandlesAtTheEndOfTheRange) {
    // The argument is the first handle to be given out, which leaves exactly two before the 32-bit
    // range ends.
    ImageTable table(UINT32_MAX - 1);
    const ImageHandle last = table.create(1, 1);
    const ImageHandle veryLast = table.create(1, 1);
    EXPECT_EQ(last, UINT32_MAX - 1);
    EXPECT_EQ(veryLast, UINT32_MAX);
    EXPECT_EQ(table.create(1, 1), kNoImage);
    EXPECT_TRUE(table.free(last));
    EXPECT_EQ(table.adopt(Image(1, 1)), kNoImage) << "a freed handle must not come back";
    // Only veryLast is still live: last was freed, and the two refused requests added nothing.
    EXPECT_EQ(table.liveCount(), 1u);
}

TEST(ImageTable, TwoThreadsCreateAndFreeWithoutSharingHandles) {
    KELVARO_SKIP_UNLESS(test::hasThreads(), "two threads taking handles at once");
    constexpr int kRounds = 2000;
    ImageTable table;
    // One list per thread, so recording a handle needs no lock; both are read only after the join.
    std::vector<ImageHandle> handedOut[2];
    auto work = [&table](std::vector<ImageHandle>& mine, Colour colour) {
        std::vector<ImageHandle> live;
        for (int i = 0; i < kRounds; ++i) {
            const ImageHandle handle = table.create(8, 8);
            // A refused create leaves this list short of kRounds, which the size check after the
            // join reports.
            if (handle == kNoImage) {
                continue;
            }
            mine.push_back(handle);
            table.get(handle)->setPixel(i % 8, 0, colour);
            live.push_back(handle);
            // Two rounds in three free the oldest live image, so frees mix with the other thread's
            // creates. The list cannot be empty here, since this round has just added to it. Of
            // 2000 rounds, 667 free nothing, so 667 images are left for the loop below.
            if (i % 3 != 0) {
                table.free(live.front());
                live.erase(live.begin());
            }
        }
        for (const ImageHandle handle : live) {
            table.free(handle);
        }
    };
    std::thread other(work, std::ref(handedOut[1]), kWhite);
    work(handedOut[0], rgb(9, 8, 7));
    other.join();

    // One set for both threads, so a handle given to each of them fails to insert the second time.
    std::set<ImageHandle> all;
    for (const auto& mine : handedOut) {
        EXPECT_EQ(mine.size(), static_cast<std::size_t>(kRounds));
        for (const ImageHandle handle : mine) {
            EXPECT_NE(handle, kNoImage);
            EXPECT_TRUE(all.insert(handle).second) << "handle " << handle << " handed out twice";
        }
    }
    EXPECT_EQ(table.liveCount(), 0u);
}

}  // namespace
}  // namespace kelvaro
