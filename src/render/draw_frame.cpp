#include "render/draw_frame.h"

#include <cmath>

#include "base/layout.h"
#include "base/numbers.h"
#include "figure/pose.h"
#include "raster/draw.h"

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

Point moved(int x, int y, double distance, std::int64_t degrees) {
    const double r = degreesToRadians(degrees);
    return {roundToInt32(x + distance * std::sin(r)), roundToInt32(y - distance * std::cos(r))};
}

std::vector<std::pair<ImageHandle, int>> onionLayers(const FrameList& frames,
                                                     const ImageTable& images, int selected,
                                                     int onionCount) {
    std::vector<std::pair<ImageHandle, int>> layers;
    // Only frames strictly between selected - n and selected are shown, in list order, so the
    // nearest earlier frame ends on top.
    const std::int64_t firstShown =
        std::max<std::int64_t>(0, std::int64_t{selected} - onionCount + 1);
    for (std::int64_t j = firstShown; j < selected && j < frames.size(); ++j) {
        const Frame& frame = frames.at(static_cast<int>(j));
        if (!images.isLive(frame.picture))
            continue;
        layers.emplace_back(frame.picture, onionAlpha(onionCount, static_cast<int>(selected - j)));
    }
    return layers;
}

void drawBackground(Image& target, const ImageTable& images,
                    const std::vector<std::pair<ImageHandle, int>>& layers) {
    fillBox(target, 0, 0, kClearWidth, kClearHeight, kWhite);
    std::vector<AlphaLayer> pictures;
    pictures.reserve(layers.size());
    for (const auto& [handle, alpha] : layers) {
        if (const Image* picture = images.get(handle))
            pictures.push_back({picture, alpha});
    }
    blitAlphaLayers(target, pictures);
}

void drawFigure(Image& target, const Figure& figure) {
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
            fillDisc(target, centre.x, centre.y, kHeadInnerRadius, kWhite);
        }
    }
}

void drawHandles(Image& target, const Figure& figure) {
    for (const Bone& bone : figure) {
        const int left = roundToInt32(bone.anchorX + static_cast<double>(bone.offsetX) - 5);
        const int top = roundToInt32(bone.anchorY + static_cast<double>(bone.offsetY) - 5);
        fillBox(target, left, top, kHandleSize, kHandleSize, kHandleColour);
    }
}

}  // namespace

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
    drawLine(target, a1.x, a1.y, a2.x, a2.y, colour);
    drawLine(target, a2.x, a2.y, t2.x, t2.y, colour);
    drawLine(target, t2.x, t2.y, t1.x, t1.y, colour);
    drawLine(target, t1.x, t1.y, a1.x, a1.y, colour);
    // Bounded by this bone's colour only: the band paints over whatever lay beneath it.
    const Point seed = moved(tipX, tipY, kFillSeedBack, std::int64_t{angle} - 180);
    floodFill(target, seed.x, seed.y, colour, colour);
}

bool drawFrame(Image& target, FrameList& frames, const ImageTable& images, int selected,
               Handles handles, int onionCount, DrawCache* cache) {
    if (target.empty())
        return false;
    std::vector<std::pair<ImageHandle, int>> layers;
    if (frames.size() >= 2 && onionCount > 0) {
        layers = onionLayers(frames, images, selected, onionCount);
        frames.select(selected);
    }
    std::optional<Figure> figure;
    if (frames.hasCurrent())
        figure = frames.current().bones;

    if (cache == nullptr) {
        drawBackground(target, images, layers);
    } else {
        const bool sameLayers = cache->layers == layers &&
                                cache->composed.width() == target.width() &&
                                cache->composed.height() == target.height();
        if (sameLayers && cache->drawn && cache->figure == figure && cache->handles == handles)
            return false;
        if (sameLayers) {
            target = cache->composed;
        } else {
            drawBackground(target, images, layers);
            cache->layers = std::move(layers);
            cache->composed = target;
        }
        cache->figure = figure;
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

ImageHandle renderPicture(ImageTable& images, FrameList& frames) {
    const ImageHandle handle = images.create(kCanvasSize, kCanvasSize);
    if (Image* picture = images.get(handle)) {
        drawFrame(*picture, frames, images, frames.index(), Handles::Hide, 0);
    }
    return handle;
}

}  // namespace kelvaro
