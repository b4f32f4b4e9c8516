#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/colour.h"
#include "figure/bone.h"
#include "frames/picture_cache.h"
#include "raster/image.h"

namespace kelvaro {

constexpr Colour kHandleColour = 0x10FF10;
constexpr int kLimbWidth = 6;

// Bones differ in their red byte only, so each limb's fill stops at its own outline alone.
constexpr Colour boneColour(int bone) {
    return 0x303030 + static_cast<Colour>(bone);
}

enum class Handles { Hide, Show };

// One earlier frame's picture blended beneath the figure: the pose it shows, with its alpha
// (0..255).
struct OnionLayer {
    Figure pose{};
    int alpha = 0;

    friend bool operator==(const OnionLayer&, const OnionLayer&) = default;
};

// What one target showed after the previous call. A picture is a function of its pose, so the
// same onion layers, figure and handles give the same pixels: the editor, redrawn on every pass,
// keeps what it has instead of drawing it again, and blends the onion layers again only when
// they change.
struct DrawCache {
    std::vector<OnionLayer> layers;  // what the background was composed from
    Image composed;                  // white with the layers blended in
    std::optional<Figure> figure;    // none when no frame was current
    Handles handles = Handles::Hide;
    bool drawn = false;  // the target holds exactly what the fields above describe
};

// Clears the target to white, blends the layers' pictures in order (later ones on top), each
// taken from `pictures`, and draws the figure, when there is one, with handles when asked. A
// picture that cannot be drawn is left out. With a cache (one per target, which nothing else
// draws on), returns false when the target already shows exactly this.
bool drawFrame(Image& target, PictureCache& pictures, std::span<const OnionLayer> layers,
               const Figure* figure, Handles handles, DrawCache* cache = nullptr);

// One bone as a filled band of the given width from anchor to tip.
void drawLimb(Image& target, int anchorX, int anchorY, int tipX, int tipY, int width, Colour colour,
              std::int32_t angle);

// The 400 x 400 picture of the figure, without handles or onion skin, into `target`, which
// becomes 400 x 400 and keeps its memory when it has it.
void renderPicture(Image& target, const Figure& figure);
// The drawers of a frame's two images, in the form PictureCache takes: its picture, and its
// thumbnail (the picture drawn into `scratch`, then scaled down to 50 x 50 by area averages).
void drawFramePicture(const Figure& pose, Image& out, Image& scratch);
void drawFrameThumbnail(const Figure& pose, Image& out, Image& scratch);

// Pictures for the editor's onion layers and the preview: every layer the onion field's list
// offers fits at once, in a few megabytes.
constexpr std::size_t kPicturesKept = 16;
[[nodiscard]] PictureCache pictureCache(std::size_t capacity = kPicturesKept);

// The onion alpha of the frame `distance` positions before the selected one.
[[nodiscard]] int onionAlpha(int onionCount, int distance);

}  // namespace kelvaro
