/*
 * Composes a frame in layers: a white ground, the onion pictures blended over it, then the figure
 * and, on request, its handles. drawFrame can keep the composed ground and its last inputs in a
 * DrawCache, so an unchanged frame is skipped and a changed figure is drawn over a copy of the
 * saved ground. renderPicture draws a lone figure on white, and the picture and thumbnail
 * functions build on it. Painting order matters throughout, because later shapes cover earlier
 * ones.
 */
#include "render/draw_frame.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/layout.h"
#include "base/numbers.h"
#include "figure/pose.h"
#include "frames/frame.h"
#include "raster/blit.h"
#include "raster/flood_fill.h"
#include "raster/line.h"
#include "raster/resample.h"
#include "raster/shapes.h"

namespace kelvaro {

namespace {

constexpr int kClearWidth = 600;
constexpr int kClearHeight = 500;
constexpr int kHandleSize = 10;
constexpr int kHeadDistance = 40;
constexpr int kHeadOuterRadius = 28;
constexpr int kHeadInnerRadius = 23;
constexpr int kTipDiscRadius = 3;
constexpr double kFillSeedBack = 5.0;

// Angle 0 points up and angles grow clockwise, since y grows downwards: 40 away from (100, 100) at
// 90 degrees is (140, 100). The 64-bit angle lets callers add or subtract a half turn from any
// int32 angle.
Point moved(int x, int y, double distance, std::int64_t degrees) {
    const double r = degreesToRadians(degrees);
    return {roundToInt32(x + distance * std::sin(r)), roundToInt32(y - distance * std::cos(r))};
}

void drawBackground(Image& target, PictureCache& pictures, std::span<const OnionLayer> layers) {
    fillBox(target, 0, 0, kClearWidth, kClearHeight, kWhite);
    // Blending layer after layer gives the same bytes in any grouping, so the layers go in
    // groups the cache can hold at once: the onion field allows hundreds of them.
    std::vector<AlphaLayer> group;
    // The loop advances by this, so it must be at least 1 when there are layers. With a capacity
    // of 8, 20 layers go in groups of 8, 8 and 4.
    const std::size_t groupSize = pictures.capacity();
    group.reserve(std::min(layers.size(), groupSize));
    for (std::size_t first = 0; first < layers.size(); first += groupSize) {
        group.clear();
        const std::size_t last = std::min(layers.size(), first + groupSize);
        // A pose whose picture comes back null is left out, and the other layers are still blended
        // in order.
        for (std::size_t i = first; i < last; ++i) {
            if (const Image* picture = pictures.image(layers[i].pose))
                group.push_back({picture, layers[i].alpha});
        }
        blitAlphaLayers(target, group);
    }
}

void drawFigure(Image& target, const Figure& figure) {
    // Counting down paints bone 0 last, so where limbs cross, the lower index lies on top.
    for (int i = kBoneCount - 1; i >= 0; --i) {
        const Bone& bone = figure[i];
        const Point tip = roundedTip(bone);
        drawLimb(target, bone.anchorX, bone.anchorY, tip.x, tip.y, kLimbWidth, boneColour(i),
                 bone.angle);
        fillDisc(target, tip.x, tip.y, kTipDiscRadius, boneColour(i));
        if (i == kNeck) {
            // The head sits a fixed distance along the neck, whatever the neck's length.
            const Point centre = moved(bone.anchorX, bone.anchorY, kHeadDistance, bone.angle);
            fillDisc(target, centre.x, centre.y, kHeadOuterRadius, boneColour(i));
            // The white disc covers all but the rim of the one before it, leaving a ring about 5
            // pixels thick.
            fillDisc(target, centre.x, centre.y, kHeadInnerRadius, kWhite);
        }
    }
}

void drawHandles(Image& target, const Figure& figure) {
    for (const Bone& bone : figure) {
        // The cast makes the sum a double, so large values cannot overflow an int. Anchor 100 with
        // offset 3 gives left = 98, and the box covers 98 to 107.
        const int left = roundToInt32(bone.anchorX + static_cast<double>(bone.offsetX) - 5);
        const int top = roundToInt32(bone.anchorY + static_cast<double>(bone.offsetY) - 5);
        fillBox(target, left, top, kHandleSize, kHandleSize, kHandleColour);
    }
}

}  // namespace

// The divisions drop fractions one after the other. For a count of 5 the step is (200 / 5) / 10 =
// 4, so distance 1 gives 4 * 4 + 80 = 96 and distance 5 gives 80. Above 20 the step is 0 and every
// distance gets 80. onionCount must not be 0.
int onionAlpha(int onionCount, int distance) {
    const std::int64_t n = onionCount;
    return static_cast<int>((n - distance) * ((200 / n) / 10) + 80);
}

void drawLimb(Image& target, int anchorX, int anchorY, int tipX, int tipY, int width, Colour colour,
              std::int32_t angle) {
    const double half = width / 2.0;
    const std::int64_t left = std::int64_t{angle} - 90;
    const std::int64_t right = std::int64_t{angle} + 90;
    const Point a1 = moved(anchorX, anchorY, half, left);
    const Point a2 = moved(anchorX, anchorY, half, right);
    const Point t2 = moved(tipX, tipY, half, right);
    const Point t1 = moved(tipX, tipY, half, left);
    // The four sides share their corner points and drawLine includes both ends, so the outline is
    // closed. It has to be complete before the fill, which stops only at this colour.
    drawLine(target, a1.x, a1.y, a2.x, a2.y, colour);
    drawLine(target, a2.x, a2.y, t2.x, t2.y, colour);
    drawLine(target, t2.x, t2.y, t1.x, t1.y, colour);
    drawLine(target, t1.x, t1.y, a1.x, a1.y, colour);
    // Bounded by this bone's colour only: the band paints over whatever lay beneath it.
    const Point seed = moved(tipX, tipY, kFillSeedBack, std::int64_t{angle} - 180);
    floodFill(target, seed.x, seed.y, colour, colour);
}

// Returns true when it has drawn. With a cache, false can also mean that the target already shows
// this frame, so the caller must hand in the same target with its pixels untouched since the last
// call.
bool drawFrame(Image& target, PictureCache& pictures, std::span<const OnionLayer> layers,
               const Figure* figure, Handles handles, DrawCache* cache) {
    if (target.empty())
        return false;
    if (cache == nullptr) {
        drawBackground(target, pictures, layers);
    } else {
        // The caller may pass the cache's own layers, having found them unchanged.
        const bool passedBack =
            layers.data() == cache->layers.data() && layers.size() == cache->layers.size();
        // The size test forces a new ground after the target is resized, even when the layers are
        // equal.
        const bool sameLayers = (passedBack || std::equal(cache->layers.begin(), cache->layers.end(), layers.begin(), layers.end())) &&
                                cache->composed.width() == target.width() &&
                                cache->composed.height() == target.height();
        const bool sameFigure = figure ? cache->figure == *figure : !cache->figure;
        if (sameLayers && cache->drawn && sameFigure && cache->handles == handles)
            return false;
        if (sameLayers) {
            // Copying the whole ground also wipes the previous figure and handles.
            target = cache->composed;
        } else {
            drawBackground(target, pictures, layers);
            if (!passedBack)
                cache->layers.assign(layers.begin(), layers.end());
            // Saved before the figure is drawn, so the cached ground never contains one. Layers
            // passed back from the cache skip the assign above, because a vector cannot be
            // assigned from a range of its own elements.
            cache->composed = target;
        }
        cache->figure = figure ? std::optional<Figure>(*figure) : std::nullopt;
        cache->handles = handles;
        cache->drawn = true;
    }
    if (figure) {
        drawFigure(target, *figure);
        if (handles == Handles::Show)
            drawHandles(target, *figure);
    }
    return true;
}

namespace {

// The figure alone on white, over whatever the target held.
void drawPicture(Image& target, const Figure& figure) {
    fillBox(target, 0, 0, kClearWidth, kClearHeight, kWhite);
    drawFigure(target, figure);
}

}  // namespace

void renderPicture(Image& target, const Figure& figure) {
    // A target that already has canvas size keeps its memory and is cleared in place.
    if (target.width() == kCanvasSize && target.height() == kCanvasSize) {
        drawPicture(target, figure);
        return;
    }
    // Made white, which is all drawPicture's clearing would do to a picture of this size, so
    // its memory is written once.
    static_assert(kClearWidth >= kCanvasSize && kClearHeight >= kCanvasSize);
    target = Image(kCanvasSize, kCanvasSize, kWhite);
    drawFigure(target, figure);
}

// Draws straight into out and needs no scratch image; the unnamed parameter gives it the same
// signature as drawFrameThumbnail.
void drawFramePicture(const Figure& pose, Image& out, Image&) {
    renderPicture(out, pose);
}

// The figure is drawn at full size and then reduced, so its edges come out smoothed. Passing the
// same scratch again saves an allocation, as renderPicture reuses an image of canvas size.
void drawFrameThumbnail(const Figure& pose, Image& out, Image& scratch) {
    renderPicture(scratch, pose);
    out = scaleAreaAverage(scratch, kThumbnailSize, kThumbnailSize);
}

PictureCache pictureCache(std::size_t capacity) {
    return PictureCache(capacity, drawFramePicture);
}

}  // namespace kelvaro
