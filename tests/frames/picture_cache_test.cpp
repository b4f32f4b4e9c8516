/*
 * Checks that a cache of drawn pictures draws a pose again only when it is not held, and that a
 * full cache gives up the entry asked for longest ago. The cache is handed drawNumbered, which
 * counts its calls and paints the pose's number as the colour, so a test sees both how often
 * something was drawn and whether the right picture came back. The counter and the failure switch
 * are globals, so the fixture resets them before each test.
 */
#include "frames/picture_cache.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

namespace kelvaro {
namespace {

// The other members stay zero, so poses with different numbers differ in this one angle alone and
// equal numbers give equal poses.
Figure poseNumber(int n) {
    Figure pose{};
    pose[0].angle = n;
    return pose;
}

// Each image is 4 x 4 in a colour told by its pose, so a wrong entry shows in its pixels.
int drawings = 0;
// Works once: drawNumbered clears it before it throws, so the next attempt succeeds.
bool failNext = false;
void drawNumbered(const Figure& pose, Image& out, Image&) {
    if (failNext) {
        failNext = false;
        throw std::bad_alloc();
    }
    // Counted after the throw, so a failed drawing does not show in the number.
    ++drawings;
    out = Image(4, 4, static_cast<Colour>(pose[0].angle));
}

class PictureCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        drawings = 0;
        failNext = false;
    }
    // Null gives 0xFFFFFFFF, which no pose here uses as its colour, so a missing image fails the
    // comparison instead of crashing.
    static Colour shown(const Image* image) { return image ? image->pixel(0, 0) : 0xFFFFFFFF; }
};

TEST_F(PictureCacheTest, DrawsEachPoseOnceWhileItIsAmongTheLastAskedFor) {
    PictureCache cache(3, drawNumbered);
    for (int round = 0; round < 5; ++round) {
        for (int n = 1; n <= 3; ++n)
            EXPECT_EQ(shown(cache.image(poseNumber(n))), static_cast<Colour>(n));
    }
    EXPECT_EQ(drawings, 3);
    EXPECT_EQ(cache.drawCount(), 3u);
}

TEST_F(PictureCacheTest, ANewPoseTakesThePlaceOfTheOneAskedForLongestAgo) {
    PictureCache cache(3, drawNumbered);
    for (int n : {1, 2, 3, 1})  // 2 is now the one asked for longest ago
        (void)cache.image(poseNumber(n));
    ASSERT_EQ(drawings, 3);
    EXPECT_EQ(shown(cache.image(poseNumber(4))), 4u);
    EXPECT_EQ(drawings, 4);
    for (int n : {1, 3, 4})
        EXPECT_EQ(shown(cache.image(poseNumber(n))), static_cast<Colour>(n));
    EXPECT_EQ(drawings, 4) << "1, 3 and 4 were kept";
    EXPECT_EQ(shown(cache.image(poseNumber(2))), 2u);
    EXPECT_EQ(drawings, 5);
}

// The onion skin holds the pictures of one pass together: as many as the cache keeps.
TEST_F(PictureCacheTest, AsManyImagesAsItKeepsStayValidTogether) {
    PictureCache cache(8, drawNumbered);
    // Twenty older poses fill all eight places, so the pictures held below must push out these and
    // not one another.
    for (int n = 100; n < 120; ++n)
        (void)cache.image(poseNumber(n));
    std::vector<const Image*> held;
    for (int n = 1; n <= 8; ++n)
        held.push_back(cache.image(poseNumber(n % 3 == 0 ? 1 : n)));  // repeats share an entry
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        ASSERT_NE(held[static_cast<std::size_t>(n - 1)], nullptr);
        EXPECT_EQ(shown(held[static_cast<std::size_t>(n - 1)]),
                  static_cast<Colour>(n % 3 == 0 ? 1 : n));
    }
}

TEST_F(PictureCacheTest, APoseThatCannotBeDrawnGivesNoImageAndIsTriedAgain) {
    PictureCache cache(2, drawNumbered);
    EXPECT_EQ(shown(cache.image(poseNumber(1))), 1u);
    failNext = true;
    EXPECT_EQ(cache.image(poseNumber(2)), nullptr);
    EXPECT_EQ(shown(cache.image(poseNumber(2))), 2u) << "drawn when asked again";
    EXPECT_EQ(shown(cache.image(poseNumber(1))), 1u) << "the failure cost no other entry";
    // One drawing each for 1 and 2: the failed attempt is not counted, and the second request for
    // 1 came from the cache.
    EXPECT_EQ(drawings, 2);
}

}  // namespace
}  // namespace kelvaro
