#pragma once

#include <cstdint>
#include <vector>

#include "cli/gif_writer.h"
#include "figure/pose.h"
#include "raster/image.h"
#include "render/draw_frame.h"

// Pictures for the PNG and GIF writers' tests and the way they are handed to the GIF writer.
namespace kelvaro::cli {

// A frame as the program draws it, its arm and leg turned by `turn` degrees.
inline Image posedPicture(int turn) {
    Figure bones{};
    applyDefaultPose(bones);
    setBonePose(bones, 0, 190 - turn, 70);
    setBonePose(bones, 5, 170 + turn, 70);
    recomputeOffsets(bones);
    Image picture;
    renderPicture(picture, bones);
    return picture;
}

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
