#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/colour.h"
#include "figure/bone.h"
#include "raster/image.h"
#include "raster/image_table.h"

namespace kelvaro {

constexpr Colour kHandleColour = 0x10FF10;
constexpr int kLimbWidth = 6;

// Bones differ in their red byte only, so each limb's fill stops at its own outline alone.
constexpr Colour boneColour(int bone) {
    return 0x303030 + static_cast<Colour>(bone);
}

enum class Handles { Hide, Show };

// One earlier frame's picture blended beneath the figure, with its alpha (0..255).
struct OnionLayer {
    ImageHandle picture = kNoImage;
    int alpha = 0;

    friend bool operator==(const OnionLayer&, const OnionLayer&) = default;
};

// What one target showed after the previous call. Pictures never change once made (a refresh
// makes new ones under new handles), so the same onion layers, figure and handles give the same
// pixels: the editor, redrawn on every pass, keeps what it has instead of drawing it again, and
// blends the onion layers again only when they change.
struct DrawCache {
    std::vector<OnionLayer> layers;  // what the background was composed from
    Image composed;                  // white with the layers blended in
    std::optional<Figure> figure;    // none when no frame was current
    Handles handles = Handles::Hide;
    bool drawn = false;  // the target holds exactly what the fields above describe
};

// Clears the target to white, blends the layers' pictures in order (later ones on top) and
// draws the figure, when there is one, with handles when asked. With a cache (one per target,
// which nothing else draws on), returns false when the target already shows exactly this.
bool drawFrame(Image& target, const ImageTable& images, std::span<const OnionLayer> layers,
               const Figure* figure, Handles handles, DrawCache* cache = nullptr);

// One bone as a filled band of the given width from anchor to tip.
void drawLimb(Image& target, int anchorX, int anchorY, int tipX, int tipY, int width, Colour colour,
              std::int32_t angle);

// A new 400 x 400 picture of the figure, without handles or onion skin; kNoImage when it cannot
// be made.
[[nodiscard]] ImageHandle renderPicture(ImageTable& images, const Figure& figure);
// The same picture into `target`, which becomes 400 x 400 and keeps its memory when it has it.
void renderPicture(Image& target, const Figure& figure);

// The onion alpha of the frame `distance` positions before the selected one.
[[nodiscard]] int onionAlpha(int onionCount, int distance);

}  // namespace kelvaro
