#pragma once

#include <cstdint>
#include <vector>

#include "raster/image.h"

// Copying and blending one image onto another. Each clips to the target before it loops, so a
// source placed anywhere in the int32 range costs no more than one placed on the canvas.
namespace kelvaro {

// target = (target * (255 - alpha) + source * alpha) / 255 per byte, rounded down, over the part
// of the source placed at (x, y) that lies on the target. Alpha is clamped into 0..255.
void blitAlpha(Image& target, const Image& source, int x, int y, int alpha);
struct AlphaLayer {
    const Image* picture;
    int alpha;
};
// blitAlpha(target, *layer.picture, 0, 0, layer.alpha) for each layer in order, with the same
// bytes, but in one pass over the target when every picture has the target's size.
void blitAlphaLayers(Image& target, const std::vector<AlphaLayer>& layers);
// Copies the source placed at (x, y), clipped to the target.
void blit(Image& target, const Image& source, int x, int y);

// floor(value / 255) without a division; exact for 0 <= value <= 65534, which covers every
// blend sum t * (255 - a) + s * a of bytes.
constexpr std::uint32_t divideBy255(std::uint32_t value) {
    return (value + 1 + (value >> 8)) >> 8;
}

}  // namespace kelvaro
