#pragma once

#include <cstdint>
#include <vector>

#include "base/colour.h"
#include "raster/image.h"

// The exact drawing primitives. Every one clips to the target before it loops, so coordinates
// anywhere in the int32 range cost no more than coordinates on the canvas.
namespace kelvaro {

// Every pixel with x <= px < x + w and y <= py < y + h.
void fillBox(Image& target, int x, int y, int w, int h, Colour colour);

// Midpoint-circle disc, 2r + 1 pixels across its centre row and column. r < 0 draws nothing.
void fillDisc(Image& target, int cx, int cy, int r, Colour colour);

// One-pixel Bresenham line, both end points included, each step to one of the 8 neighbours.
// Along the longer axis, with n steps and a rise of m on the shorter one, step i rises by
// round(i * m / n), a half rounding towards the end with the larger coordinate on the longer
// axis. So the pixels do not depend on clipping or on which end point comes first.
void drawLine(Image& target, int x1, int y1, int x2, int y2, Colour colour);

// 4-connected fill from the seed, stopping at pixels of the boundary colour. A seed outside the
// target does nothing; a seed already in the boundary colour does nothing.
void floodFill(Image& target, int x, int y, Colour boundary, Colour fill);
// How many bytes of a row a fill compares at once: 64 where the CPU has AVX-512 BW, 16 (or one
// pixel) otherwise. floodFill takes the widest this CPU runs; the pixels never differ.
enum class RowSearch { Narrow, Wide };
[[nodiscard]] bool rowSearchSupported(RowSearch search);
// floodFill with the given row search, which must be supported.
void floodFillUsing(RowSearch search, Image& target, int x, int y, Colour boundary, Colour fill);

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

// Area-averaging resample: each target pixel is the mean of the source area it covers
// (400 -> 50 is the mean of each 8 x 8 block), rounded to nearest with halves up. Where the
// ratio is not whole, source pixels count with the fraction of their area that is covered.
// A width or height <= 0 gives an empty image; an empty source gives a black one. Throws like
// the Image constructor when the result cannot be made.
[[nodiscard]] Image scaleAreaAverage(const Image& source, int width, int height);
// The same resample by per-pixel weights at any ratio; scaleAreaAverage reaches the same bytes
// by plain block sums where the source is exactly 8 times the result on both axes.
[[nodiscard]] Image scaleAreaAverageWeighted(const Image& source, int width, int height);

// Column x of the result is column width - 1 - x of the source; throws like the Image
// constructor when the result cannot be made.
[[nodiscard]] Image mirrorLeftRight(const Image& source);
// The same into `target`, which takes the source's size and keeps its memory when it has it.
void mirrorLeftRight(const Image& source, Image& target);
// One row of `width` pixels in reverse pixel order; `from` and `to` do not overlap.
void mirrorRow(const std::uint8_t* from, std::uint8_t* to, int width);

}  // namespace kelvaro
