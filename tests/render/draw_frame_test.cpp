#include "render/draw_frame.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <new>
#include <vector>

#include "edit/onion_skin.h"
#include "figure/pose.h"
#include "raster/shapes.h"

namespace kelvaro {
namespace {

Image blank() {
    Image image(400, 400);
    fillBox(image, 0, 0, 400, 400, kWhite);
    return image;
}

FrameList defaultFrames(int count) {
    FrameList frames;
    for (int i = 0; i < count; ++i) {
        Frame& f = frames.append();
        applyDefaultPose(f.bones);
        recomputeOffsets(f.bones);
    }
    return frames;
}

TEST(OnionAlpha, NearestEarlierFrameFirst) {
    struct Case {
        int n;
        std::vector<int> alphas;
    } cases[] = {
        {2, {90}},
        {3, {92, 86}},
        {4, {95, 90, 85}},
        {5, {96, 92, 88, 84}},
        {6, {95, 92, 89, 86, 83}},
        {11, {90, 89, 88, 87, 86, 85, 84, 83, 82, 81}},
        {21, std::vector<int>(20, 80)},
    };
    for (const Case& c : cases) {
        for (std::size_t d = 0; d < c.alphas.size(); ++d) {
            EXPECT_EQ(onionAlpha(c.n, static_cast<int>(d) + 1), c.alphas[d])
                << "n=" << c.n << " d=" << d + 1;
        }
    }
    EXPECT_EQ(onionAlpha(20, 1), 99);
    EXPECT_EQ(onionAlpha(20, 19), 81);
    EXPECT_EQ(onionAlpha(std::numeric_limits<int>::max(), 1), 80);
}

// Frames whose pictures are single coloured marks, so the blend of each can be read back: the
// picture of frame i is white with a mark at column 10 i, told by a field no drawing reads.
constexpr int kUnpictured = -1;  // a tag whose picture cannot be drawn
int frameTag(const Figure& pose) {
    return pose[kNeck].maxLength;
}
void drawMark(const Figure& pose, Image& out, Image&) {
    if (frameTag(pose) == kUnpictured)
        throw std::bad_alloc();
    out = Image(400, 400, kWhite);
    fillBox(out, 10 * frameTag(pose), 0, 5, 5, boneColour(0));
}

struct OnionFixture {
    FrameList frames;
    PictureCache pictures{kPicturesKept, drawMark};
    explicit OnionFixture(int count) {
        for (int i = 0; i < count; ++i) {
            Frame& f = frames.append();
            // A real pose: an all-zero figure floods the canvas from its degenerate bones.
            applyDefaultPose(f.bones);
            recomputeOffsets(f.bones);
            f.bones[kNeck].maxLength = i;
            f.pictured = f.bones;
        }
    }
    // The red byte of frame i's mark after blending.
    static int markRed(const Image& target, int i) { return redOf(target.pixel(10 * i + 2, 2)); }
};

TEST(DrawFrame, BlendsOnlyTheFramesInsideTheWindowWithTheirAlphas) {
    OnionFixture fx(5);
    Image target = blank();
    drawEditorFrame(target, fx.frames, fx.pictures, 2, Handles::Hide, 6);
    // Frame 1 nearest (95), frame 0 next (92), frames 2..4 not blended.
    EXPECT_EQ(OnionFixture::markRed(target, 1), (255 * (255 - 95) + 0x30 * 95) / 255);
    // Frame 0's mark is blended first (92), then frame 1's white covers it at 95.
    const int afterFrame0 = (255 * (255 - 92) + 0x30 * 92) / 255;
    EXPECT_EQ(OnionFixture::markRed(target, 0), (afterFrame0 * (255 - 95) + 255 * 95) / 255);
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(OnionFixture::markRed(target, i), 255) << i;
}

TEST(DrawFrame, OnionBlendOfABoneColourOverWhiteRoundsDown) {
    OnionFixture fx(2);
    Image target = blank();
    drawEditorFrame(target, fx.frames, fx.pictures, 1, Handles::Hide, 4);  // alpha 95
    EXPECT_EQ(target.pixel(2, 2), 0xB1B1B1u);  // (255*160 + 48*95) / 255 = 177
}

TEST(DrawFrame, NoOnionSkinForCountsBelowTwoOrASingleFrame) {
    for (int n : {1, 0, -5}) {
        OnionFixture fx(3);
        Image target = blank();
        drawEditorFrame(target, fx.frames, fx.pictures, 2, Handles::Hide, n);
        EXPECT_EQ(OnionFixture::markRed(target, 1), 255) << n;
    }
    OnionFixture single(1);
    Image target = blank();
    drawEditorFrame(target, single.frames, single.pictures, 0, Handles::Hide, 6);
    EXPECT_EQ(OnionFixture::markRed(target, 0), 255);
}

TEST(DrawFrame, FramesWhosePictureCannotBeDrawnAreSkipped) {
    OnionFixture fx(3);
    fx.frames.at(1).pictured[kNeck].maxLength = kUnpictured;
    Image target = blank();
    drawEditorFrame(target, fx.frames, fx.pictures, 2, Handles::Hide, 6);
    EXPECT_EQ(OnionFixture::markRed(target, 1), 255);
    EXPECT_LT(OnionFixture::markRed(target, 0), 255);
}

TEST(DrawFrame, CachedDrawingGivesTheSamePixelsAndSkipsOnlyWhatIsUnchanged) {
    OnionFixture fx(4);
    DrawCache cache;
    Image withCache = blank();
    Image without = blank();
    // Each step changes one input of the drawing, or none; the cached target must always show
    // what a full drawing shows, and report a change exactly when there was one.
    struct Step {
        const char* name;
        std::function<void()> change;
        int selected;
        Handles handles;
        int onionCount;
        bool expectChanged;
    };
    const Step steps[] = {
        {"first drawing", [] {}, 3, Handles::Show, 6, true},
        {"nothing changed", [] {}, 3, Handles::Show, 6, false},
        {"still nothing", [] {}, 3, Handles::Show, 6, false},
        {"handles hidden", [] {}, 3, Handles::Hide, 6, true},
        {"figure moved", [&] { setBonePose(fx.frames.at(3).bones, 0, 90, 60); }, 3, Handles::Hide,
         6, true},
        {"fewer onion layers", [] {}, 3, Handles::Hide, 2, true},
        {"an earlier frame refreshed",
         [&] {
             fx.frames.at(2).bones[kNeck].maxLength = 30;
             fx.frames.at(2).pictured = fx.frames.at(2).bones;
         },
         3, Handles::Hide, 2, true},
        {"an earlier frame's pose dragged, not yet refreshed",
         [&] { setBonePose(fx.frames.at(2).bones, 0, 10, 60); }, 3, Handles::Hide, 2, false},
        {"another frame selected", [] {}, 1, Handles::Hide, 2, true},
        {"unchanged again", [] {}, 1, Handles::Hide, 2, false},
    };
    for (const Step& step : steps) {
        step.change();
        const bool changed = drawEditorFrame(withCache, fx.frames, fx.pictures, step.selected,
                                             step.handles, step.onionCount, &cache);
        drawEditorFrame(without, fx.frames, fx.pictures, step.selected, step.handles,
                        step.onionCount);
        EXPECT_EQ(changed, step.expectChanged) << step.name;
        EXPECT_EQ(withCache, without) << step.name;
    }
}

// The onion field takes up to three digits: more layers than the cache holds at once are blended
// in groups, which must give the bytes of one blend of them all.
TEST(DrawFrame, MoreOnionLayersThanPicturesKeptBlendAsOne) {
    FrameList frames;
    for (int i = 0; i < 30; ++i) {
        Frame& f = frames.append();
        applyDefaultPose(f.bones);
        setBonePose(f.bones, i % kBoneCount, 12 * i, 30 + i);
        f.pictured = f.bones;
    }
    for (const int onionCount : {12, 40}) {
        SCOPED_TRACE(onionCount);
        PictureCache few = pictureCache(3);
        PictureCache all = pictureCache(64);
        Image grouped(400, 400);
        Image whole(400, 400);
        drawEditorFrame(grouped, frames, few, 29, Handles::Show, onionCount);
        drawEditorFrame(whole, frames, all, 29, Handles::Show, onionCount);
        EXPECT_EQ(grouped, whole);
        EXPECT_NE(whole, blank());
    }
}

TEST(DrawFrame, HeadRingOfTheDefaultPose) {
    PictureCache pictures = pictureCache();
    FrameList frames = defaultFrames(1);
    Image target(400, 400);
    drawEditorFrame(target, frames, pictures, 0, Handles::Hide, 0);
    // Ring centre (200, 50): outer disc y 22..78, white inner disc y 27..73.
    EXPECT_EQ(target.pixel(200, 21), kWhite);
    EXPECT_EQ(target.pixel(200, 22), boneColour(10));
    EXPECT_EQ(target.pixel(200, 26), boneColour(10));
    EXPECT_EQ(target.pixel(200, 27), kWhite);
    EXPECT_EQ(target.pixel(200, 50), kWhite);  // the neck inside the ring is hidden
    EXPECT_EQ(target.pixel(200, 73), kWhite);
    EXPECT_EQ(target.pixel(200, 74), boneColour(10));
    EXPECT_EQ(target.pixel(200, 78), boneColour(10));
    EXPECT_EQ(target.pixel(172, 50), boneColour(10));
    EXPECT_EQ(target.pixel(171, 50), kWhite);
}

TEST(DrawFrame, HandlesAreTenPixelBoxesOnTheTips) {
    PictureCache pictures = pictureCache();
    FrameList frames = defaultFrames(1);
    Image target(400, 400);
    drawEditorFrame(target, frames, pictures, 0, Handles::Show, 0);
    // Bone 9's tip is (200, 90): its box covers x 195..204, y 85..94.
    EXPECT_EQ(target.pixel(195, 85), kHandleColour);
    EXPECT_EQ(target.pixel(204, 94), kHandleColour);
    EXPECT_NE(target.pixel(205, 90), kHandleColour);
    EXPECT_NE(target.pixel(194, 90), kHandleColour);
}

TEST(DrawFrame, LimbsAreFilledBandsInTheirOwnColour) {
    PictureCache pictures = pictureCache();
    FrameList frames = defaultFrames(1);
    Image target(400, 400);
    drawEditorFrame(target, frames, pictures, 0, Handles::Hide, 0);
    // The torso runs from (200, 90) to (200, 220) and is 6 pixels wide; bone 8 is drawn over 9.
    for (int x = 198; x <= 202; ++x)
        EXPECT_EQ(target.pixel(x, 150), boneColour(8)) << x;
    EXPECT_EQ(target.pixel(230, 150), kWhite);
    // Bone 0 ends on top where it overlaps others, its tip disc radius 3 at (188, 159).
    EXPECT_EQ(target.pixel(188, 159), boneColour(0));
    EXPECT_EQ(target.pixel(190, 161), boneColour(0));
}

TEST(RenderPicture, NeverDrawsHandlesOrOnionSkin) {
    FrameList frames = defaultFrames(3);
    Image picture(400, 400, rgb(1, 2, 3));
    renderPicture(picture, frames.at(2).bones);
    int handlePixels = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x)
            handlePixels += picture.pixel(x, y) == kHandleColour;
    EXPECT_EQ(handlePixels, 0);
    // Outside the figure everything is pure white: no faded earlier frame.
    EXPECT_EQ(picture.pixel(10, 10), kWhite);
}

TEST(DrawFrame, ExtremeFigureFinishesWithoutFaults) {
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    PictureCache pictures = pictureCache();
    FrameList frames;
    const std::int32_t values[] = {kMax, kMin, kMax - 1, kMin + 1, -3, 2000000000, -2000000000};
    for (int variant = 0; variant < 7; ++variant) {
        Frame& f = frames.append();
        for (int i = 0; i < kBoneCount; ++i) {
            Bone& b = f.bones[i];
            b.anchorX = values[(variant + i) % 7];
            b.anchorY = values[(variant + 2 * i) % 7];
            b.angle = values[(variant + 3 * i) % 7];
            b.length = values[(variant + 4 * i) % 7];
            b.maxLength = values[(variant + 5 * i) % 7];
        }
        recomputeOffsets(f.bones);
        f.pictured = f.bones;
    }
    Image target(400, 400);
    drawEditorFrame(target, frames, pictures, 6, Handles::Show, 6);
    // Offsets beyond any integer and NaN-free arithmetic: just finishing is the point.
    SUCCEED();
}

TEST(DrawLimb, ShortBoneSpillsItsFillOverTheOpenRegion) {
    Image target = blank();
    // Length 2: the seed lies 5 px back from the tip, outside the band.
    drawLimb(target, 200, 200, 200, 198, 6, boneColour(3), 0);
    EXPECT_EQ(target.pixel(5, 5), boneColour(3));
}

TEST(DrawLimb, SeedOutsideTheTargetLeavesAnOutline) {
    Image target = blank();
    drawLimb(target, 390, 200, 460, 200, 6, boneColour(2), 90);
    EXPECT_EQ(target.pixel(395, 197), boneColour(2));  // outline
    EXPECT_EQ(target.pixel(395, 200), kWhite);         // unfilled inside
}

}  // namespace
}  // namespace kelvaro
