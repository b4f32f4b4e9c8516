#include <gtest/gtest.h>

#include <limits>

#include "app/ui_layout.h"
#include "base/layout.h"
#include "edit/frame_operations.h"
#include "figure/pose.h"
#include "frames/document.h"
#include "platform/ids.h"
#include "raster/resample.h"
#include "render/draw_frame.h"
#include "support/scripted_platform.h"

namespace kelvaro {
namespace {

// The frame's picture drawn on its own, as the program always drew it.
Image drawnAlone(const Figure& bones) {
    PictureCache pictures = pictureCache();
    Image picture(kCanvasSize, kCanvasSize);
    drawFrame(picture, pictures, {}, &bones, Handles::Hide);
    return picture;
}

Figure defaultFigure() {
    Figure bones{};
    applyDefaultPose(bones);
    recomputeOffsets(bones);
    return bones;
}

// The thumbnail used to be a second drawing of the frame scaled by per-pixel weights; now it
// is the picture scaled by block sums, drawn into whatever the cache's entries held before.
// Both must give the same bytes for any pose.
TEST(FrameImages, PictureAndThumbnailAreThePoseDrawnAsAlways) {
    struct Case {
        const char* name;
        Figure bones;
    };
    Figure turned = defaultFigure();
    setBonePose(turned, 0, 135, 70);
    setBonePose(turned, 10, 200, 30);
    Figure zeroLength = defaultFigure();
    for (int i = 0; i < kBoneCount; ++i)
        setBonePose(zeroLength, i, zeroLength[i].angle, 0);
    Figure far = defaultFigure();
    far[3].anchorX = std::numeric_limits<std::int32_t>::max();
    far[5].length = std::numeric_limits<std::int32_t>::min();
    recomputeOffsets(far);
    const Case cases[] = {
        {"default pose", defaultFigure()},
        {"turned bones", turned},
        {"zero-length bones flood the canvas", zeroLength},
        {"bones far off the canvas", far},
        {"an all-zero figure", Figure{}},
    };
    // One entry each, so every case draws over the memory of the case before.
    PictureCache pictures = pictureCache(1);
    PictureCache thumbnails(1, drawFrameThumbnail);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image expected = drawnAlone(c.bones);
        const Image* picture = pictures.image(c.bones);
        const Image* thumbnail = thumbnails.image(c.bones);
        ASSERT_NE(picture, nullptr);
        ASSERT_NE(thumbnail, nullptr);
        EXPECT_EQ(*picture, expected);
        EXPECT_EQ(*thumbnail, scaleAreaAverageWeighted(expected, kThumbnailSize, kThumbnailSize));
    }
}

class NewFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        scripted::reset();
        doc.strip = createFrameStrip(kStripCanvas, mainWindowGadgets().strip);
        ASSERT_TRUE(doc.strip);
        newProject(doc);
    }
    Document doc;
};

TEST_F(NewFrameTest, TheCopyShowsThePoseOfTheFrameItCopies) {
    const Frame before = doc.frames.at(doc.selected);
    newFrame(doc, doc.selected);
    ASSERT_EQ(doc.frames.size(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(doc.frames.at(i).bones, before.bones);
        EXPECT_EQ(doc.frames.at(i).pictured, before.bones);
        EXPECT_EQ(doc.strip->items.at(i).pose, before.bones);
    }
}

// While the preview is open a new frame follows the frame it shows, which need not be the
// selected one; the new frame is selected, and the strip's items must follow the frames.
TEST_F(NewFrameTest, StripItemsFollowTheFramesWhenANewFrameFollowsAnotherThanTheSelected) {
    newFrame(doc, doc.selected);
    setBonePose(doc.frames.at(1).bones, 0, 100, 50);
    newFrame(doc, doc.selected);
    ASSERT_EQ(doc.frames.size(), 3);
    ASSERT_EQ(doc.selected, 2);
    setBonePose(doc.frames.at(0).bones, 0, 250, 50);
    newFrame(doc, 0);
    ASSERT_EQ(doc.frames.size(), 4);
    EXPECT_EQ(doc.selected, 1);
    EXPECT_EQ(doc.strip->selectedIndex, 1);
    ASSERT_EQ(doc.strip->items.size(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(doc.strip->items.at(i).pose, doc.frames.at(i).pictured);
        EXPECT_EQ(doc.frames.at(i).pictured, doc.frames.at(i).bones);
    }
    EXPECT_EQ(doc.frames.at(1).bones, doc.frames.at(0).bones);
    EXPECT_NE(doc.frames.at(2).bones, doc.frames.at(0).bones);
}

// A drag moves the bones and leaves what the frame shows until it is released; the next new
// frame must refresh the frame it leaves, so both show the pose the user left.
TEST_F(NewFrameTest, RefreshesAFrameWhosePoseChanged) {
    Frame& first = doc.frames.at(doc.selected);
    const Figure before = first.bones;
    setBonePose(first.bones, 0, 150, 60);
    EXPECT_EQ(first.pictured, before) << "a drag is not shown before its release";
    newFrame(doc, doc.selected);
    ASSERT_EQ(doc.frames.size(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const Frame& frame = doc.frames.at(i);
        EXPECT_EQ(frame.pictured, doc.frames.at(0).bones);
        EXPECT_NE(frame.pictured, before);
        EXPECT_EQ(doc.strip->items.at(i).pose, frame.pictured);
    }
}

}  // namespace
}  // namespace kelvaro
