#include <gtest/gtest.h>

#include <limits>

#include "base/layout.h"
#include "edit/frame_operations.h"
#include "figure/pose.h"
#include "frames/document.h"
#include "platform/ids.h"
#include "raster/draw.h"
#include "render/draw_frame.h"
#include "support/scripted_platform.h"

namespace kelvaro {
namespace {

// The frame's picture drawn on its own, as the program always drew it.
Image drawnAlone(const Figure& bones) {
    const ImageTable images;
    Image picture(kCanvasSize, kCanvasSize);
    drawFrame(picture, images, {}, &bones, Handles::Hide);
    return picture;
}

Figure defaultFigure() {
    Figure bones{};
    applyDefaultPose(bones);
    recomputeOffsets(bones);
    return bones;
}

// The thumbnail used to be a second drawing of the frame scaled by per-pixel weights; now it
// is the picture scaled by block sums. Both must give the same bytes for any pose.
TEST(MakeFrameImages, ThumbnailIsThePictureScaledAsAlways) {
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageTable images;
        FrameList frames;
        Frame& frame = frames.append();
        frame.bones = c.bones;
        makeFrameImages(images, frame);
        const Image expected = drawnAlone(c.bones);
        ASSERT_NE(images.get(frame.picture), nullptr);
        ASSERT_NE(images.get(frame.thumbnail), nullptr);
        EXPECT_LT(frame.thumbnail, frame.picture) << "the thumbnail's handle comes first";
        EXPECT_EQ(*images.get(frame.picture), expected);
        EXPECT_EQ(*images.get(frame.thumbnail),
                  scaleAreaAverageWeighted(expected, kThumbnailSize, kThumbnailSize));
        EXPECT_TRUE(frameImagesShowPose(images, frame));
    }
}

TEST(FrameImagesShowPose, OnlyWhileTheImagesAndThePoseAreThoseDrawn) {
    ImageTable images;
    FrameList frames;
    Frame& frame = frames.append();
    frame.bones = defaultFigure();
    EXPECT_FALSE(frameImagesShowPose(images, frame)) << "never drawn";
    makeFrameImages(images, frame);
    EXPECT_TRUE(frameImagesShowPose(images, frame));

    frame.bones[2].angle += 1;
    EXPECT_FALSE(frameImagesShowPose(images, frame)) << "pose changed";
    frame.bones[2].angle -= 1;
    EXPECT_TRUE(frameImagesShowPose(images, frame)) << "pose back as drawn";

    const ImageHandle picture = frame.picture;
    frame.picture = images.adopt(Image(kCanvasSize, kCanvasSize));
    EXPECT_FALSE(frameImagesShowPose(images, frame)) << "another picture";
    frame.picture = picture;
    images.free(frame.thumbnail);
    EXPECT_FALSE(frameImagesShowPose(images, frame)) << "thumbnail freed";
}

class NewFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        scripted::reset();
        doc.strip = createFrameStrip(kStripCanvas, 405, 40, 110, 400);
        ASSERT_TRUE(doc.strip);
        newProject(doc);
    }
    Document doc;
};

TEST_F(NewFrameTest, KeepsTheImagesOfAnUnchangedFrame) {
    const Frame before = doc.frames.at(doc.selected);
    newFrame(doc, doc.selected);
    ASSERT_EQ(doc.frames.size(), 2);
    EXPECT_EQ(doc.frames.at(0).picture, before.picture);
    EXPECT_EQ(doc.frames.at(0).thumbnail, before.thumbnail);
    EXPECT_EQ(doc.strip->items.at(0).thumbnail, before.thumbnail);
    EXPECT_EQ(doc.images.liveCount(), 4u);
    EXPECT_EQ(*doc.images.get(doc.frames.at(1).picture), *doc.images.get(before.picture));
}

// While the preview is open a new frame follows the frame it shows, which need not be the
// selected one; the new frame is selected, and the strip's items must follow the frames.
TEST_F(NewFrameTest, StripItemsFollowTheFramesWhenANewFrameFollowsAnotherThanTheSelected) {
    newFrame(doc, doc.selected);
    newFrame(doc, doc.selected);
    ASSERT_EQ(doc.frames.size(), 3);
    ASSERT_EQ(doc.selected, 2);
    newFrame(doc, 0);
    ASSERT_EQ(doc.frames.size(), 4);
    EXPECT_EQ(doc.selected, 1);
    EXPECT_EQ(doc.strip->selectedIndex, 1);
    ASSERT_EQ(doc.strip->items.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(doc.strip->items.at(i).thumbnail, doc.frames.at(i).thumbnail) << i;
}

// A drag moves the bones without drawing the pictures; the next new frame must draw the frame
// it leaves, so both show the pose the user left.
TEST_F(NewFrameTest, DrawsAgainAFrameWhosePoseChanged) {
    Frame& first = doc.frames.at(doc.selected);
    const ImageHandle oldPicture = first.picture;
    setBonePose(first.bones, 0, 150, 60);
    newFrame(doc, doc.selected);
    ASSERT_EQ(doc.frames.size(), 2);
    const Image expected = drawnAlone(doc.frames.at(0).bones);
    EXPECT_NE(doc.frames.at(0).picture, oldPicture);
    EXPECT_FALSE(doc.images.isLive(oldPicture));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const Frame& frame = doc.frames.at(i);
        EXPECT_EQ(*doc.images.get(frame.picture), expected);
        EXPECT_EQ(*doc.images.get(frame.thumbnail),
                  scaleAreaAverageWeighted(expected, kThumbnailSize, kThumbnailSize));
        EXPECT_EQ(doc.strip->items.at(i).thumbnail, frame.thumbnail);
    }
    EXPECT_EQ(doc.images.liveCount(), 4u);
}

}  // namespace
}  // namespace kelvaro
