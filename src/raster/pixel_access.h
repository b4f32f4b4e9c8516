#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "base/colour.h"
#include "raster/image.h"

// Byte-level access to pixels and the clipping of a span to an image, shared by the drawing
// sources of this folder; not for use outside it.
namespace kelvaro::pixel_access {

constexpr int kBpp = Image::kBytesPerPixel;

struct Bgr {
    std::uint8_t b, g, r;
};

inline Bgr toBgr(Colour colour) {
    return {blueOf(colour), greenOf(colour), redOf(colour)};
}

inline std::uint8_t* pixelAt(Image& image, std::int64_t x, std::int64_t y) {
    return image.row(static_cast<int>(y)) + static_cast<std::size_t>(x) * kBpp;
}

inline bool sameColour(const std::uint8_t* p, Bgr c) {
    return p[0] == c.b && p[1] == c.g && p[2] == c.r;
}

inline void put(std::uint8_t* p, Bgr c) {
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
}

// The part of [start, start + length) that lies in [0, limit), as [lo, hi). Empty when lo >= hi.
struct Range {
    std::int64_t lo;
    std::int64_t hi;
    bool empty() const { return lo >= hi; }
    std::int64_t size() const { return hi - lo; }
};

inline Range clipRange(std::int64_t start, std::int64_t length, std::int64_t limit) {
    return {std::max<std::int64_t>(start, 0), std::min<std::int64_t>(start + length, limit)};
}

}  // namespace kelvaro::pixel_access
