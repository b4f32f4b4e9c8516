/*
 * Copies one image onto another at an offset, or mixes it in by an alpha, and lays a stack of
 * alpha layers over one target. Single images are first clipped to the part both share, then
 * handled as runs of bytes: memcpy for a plain copy, blendBytes for a mix. A stack goes through
 * the target block by block when every layer matches its size, and otherwise layer by layer
 * through blitAlpha.
 */
#include "raster/blit.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "raster/blend.h"
#include "raster/pixel_access.h"

namespace kelvaro {

namespace {

using pixel_access::clipRange;
using pixel_access::kBpp;
using pixel_access::pixelAt;
using pixel_access::Range;
using std::int64_t;

struct BlitArea {
    Range x;  // in target columns
    Range y;  // in target rows
    int64_t sourceX;
    int64_t sourceY;
};

BlitArea blitArea(const Image& target, const Image& source, int x, int y) {
    BlitArea area{clipRange(x, source.width(), target.width()),
                  clipRange(y, source.height(), target.height()), 0, 0};
    // The first visible target column minus the offset is the source column that lands there: with
    // x = -3 and lo = 0, copying starts at source column 3.
    area.sourceX = area.x.lo - x;
    area.sourceY = area.y.lo - y;
    return area;
}

}  // namespace

void blitAlpha(Image& target, const Image& source, int x, int y, int alpha) {
    const int a = std::clamp(alpha, 0, 255);
    if (a == 0) {
        return;
    }
    // At 255 the blend would yield the source bytes exactly, so a plain copy gives the same
    // result.
    if (a == 255) {
        blit(target, source, x, y);
        return;
    }
    const BlitArea area = blitArea(target, source, x, y);
    if (area.x.empty() || area.y.empty()) {
        return;
    }
    // blendBytes needs separate buffers, so an image drawn onto itself is read from a copy. The
    // copy has its own address, so the nested call does not come back here.
    if (&target == &source) {
        const Image copy = source;
        blitAlpha(target, copy, x, y, a);
        return;
    }
    const auto bytes = static_cast<std::size_t>(area.x.size()) * kBpp;
    // With full width in both images the clipped rows form one unbroken run of bytes, so a single
    // call covers them.
    const bool wholeRows = area.x.size() == target.width() && area.x.size() == source.width();
    if (wholeRows) {
        blendBytes(pixelAt(target, 0, area.y.lo), source.row(static_cast<int>(area.sourceY)),
                   bytes * static_cast<std::size_t>(area.y.size()), static_cast<std::uint32_t>(a));
        return;
    }
    for (int64_t row = 0; row < area.y.size(); ++row) {
        blendBytes(pixelAt(target, area.x.lo, area.y.lo + row),
                   source.row(static_cast<int>(area.sourceY + row)) +
                       static_cast<std::size_t>(area.sourceX) * kBpp,
                   bytes, static_cast<std::uint32_t>(a));
    }
}

void blitAlphaLayers(Image& target, const std::vector<AlphaLayer>& layers) {
    const bool wholeTarget = std::all_of(layers.begin(), layers.end(), [&](const AlphaLayer& l) {
        return l.picture != &target && l.picture->width() == target.width() &&
               l.picture->height() == target.height();
    });
    if (!wholeTarget) {
        for (const AlphaLayer& layer : layers) {
            blitAlpha(target, *layer.picture, 0, 0, layer.alpha);
        }
        return;
    }
    // A block of the target small enough to stay in the first-level cache while every layer
    // passes over it: the target is read and written once instead of once per layer.
    constexpr std::size_t kBlock = 16384;
    const std::size_t total = target.byteCount();
    // Blocks may split a pixel, as each byte blends on its own. Within a block the layers keep
    // their order, since each one blends over the result of those before it.
    for (std::size_t start = 0; start < total; start += kBlock) {
        const std::size_t count = std::min(kBlock, total - start);
        for (const AlphaLayer& layer : layers) {
            const auto alpha = static_cast<unsigned>(std::clamp(layer.alpha, 0, 255));
            blendBytes(target.data() + start, layer.picture->data() + start, count, alpha);
        }
    }
}

void blit(Image& target, const Image& source, int x, int y) {
    const BlitArea area = blitArea(target, source, x, y);
    if (area.x.empty() || area.y.empty()) {
        return;
    }
    // memcpy must not be given overlapping ranges, hence the copy.
    if (&target == &source) {
        const Image copy = source;
        blit(target, copy, x, y);
        return;
    }
    const auto bytes = static_cast<std::size_t>(area.x.size()) * kBpp;
    for (int64_t row = 0; row < area.y.size(); ++row) {
        std::memcpy(pixelAt(target, area.x.lo, area.y.lo + row),
                    source.row(static_cast<int>(area.sourceY + row)) +
                        static_cast<std::size_t>(area.sourceX) * kBpp,
                    bytes);
    }
}

}  // namespace kelvaro
