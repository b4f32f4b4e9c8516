#pragma once

#include <cstdint>
#include <vector>

#include "cli/gif_writer.h"
#include "raster/image.h"

// Pictures for the GIF writer's tests and the way they are handed to it.
namespace kelvaro::cli {

// An odd-sized picture whose channels differ, with `colours` distinct colours laid out in
// stripes, so a swapped channel, a flipped row or a wrong palette index all show.
inline Image stripes(int width, int height, int colours, int seed) {
    Image image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int k = (x + y * width + seed) % colours;
            image.setPixel(
                x, y,
                rgb(static_cast<std::uint8_t>(k & 0xFF), static_cast<std::uint8_t>(0x40 + (k >> 8)),
                    static_cast<std::uint8_t>((k * 7 + seed) & 0xFF)));
        }
    }
    return image;
}

inline PictureAt picturesOf(const std::vector<Image>& pictures) {
    return [&pictures](int k) -> const Image& { return pictures[static_cast<std::size_t>(k)]; };
}

inline GifResult encode(const std::vector<Image>& pictures, std::int64_t intervalMs) {
    return encodeGif(static_cast<int>(pictures.size()), picturesOf(pictures), intervalMs);
}

}  // namespace kelvaro::cli
