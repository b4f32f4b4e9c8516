#include "raster/image.h"

#include <cstdint>
#include <new>
#include <stdexcept>

namespace kelvaro {

namespace {

std::size_t checkedByteCount(int width, int height) {
    // Both factors are below 2^31, so the product cannot wrap a 64-bit size; the cap keeps a
    // nonsense size from a file or a caller from zero-filling gigabytes before it fails.
    const auto bytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) *
                       static_cast<std::uint64_t>(Image::kBytesPerPixel);
    if (bytes > Image::kMaxByteCount) {
        throw std::length_error("image too large");
    }
    return static_cast<std::size_t>(bytes);
}

}  // namespace

Image::Image(int width, int height) {
    if (width <= 0 || height <= 0) {
        return;
    }
    bytes_.assign(checkedByteCount(width, height), 0);
    width_ = width;
    height_ = height;
}

Colour Image::pixel(int x, int y) const {
    const std::uint8_t* p = row(y) + static_cast<std::size_t>(x) * kBytesPerPixel;
    return rgb(p[2], p[1], p[0]);
}

void Image::setPixel(int x, int y, Colour colour) {
    std::uint8_t* p = row(y) + static_cast<std::size_t>(x) * kBytesPerPixel;
    p[0] = blueOf(colour);
    p[1] = greenOf(colour);
    p[2] = redOf(colour);
}

}  // namespace kelvaro
