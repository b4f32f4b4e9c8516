#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "figure/bone.h"
#include "raster/image.h"

namespace kelvaro {

// Draws the image of a pose into `out`, which keeps its memory when it has the right size;
// `scratch` is the cache's own spare picture for drawers that need one on the way. Throws
// std::bad_alloc when memory runs out.
using DrawPose = void (*)(const Figure& pose, Image& out, Image& scratch);

// A Frame keeps its pose alone: its pictures are a pure function of it, drawn when something
// needs them. This keeps the images of the poses asked for last, so that a redraw, a drag or a
// replay asks the drawer for nothing new, while a project of any length holds no image per
// frame. Equal poses share one image, as the copies a new frame starts from do. One cache per
// thread.
class PictureCache {
public:
    PictureCache(std::size_t capacity, DrawPose draw);
    PictureCache(const PictureCache&) = delete;
    PictureCache& operator=(const PictureCache&) = delete;

    // The image of `pose`, or nullptr when it cannot be drawn. It stays valid and unchanged
    // until `capacity()` other poses have been asked for since, so one pass may hold that many.
    [[nodiscard]] const Image* image(const Figure& pose);

    [[nodiscard]] std::size_t capacity() const { return entries_.size(); }
    // How many images were drawn so far: what the cache did not spare.
    [[nodiscard]] std::uint64_t drawCount() const { return drawn_; }

private:
    struct Entry {
        Figure pose{};
        Image image;
        std::uint64_t lastUse = 0;  // 0: holds nothing
    };

    std::vector<Entry> entries_;  // sized once: pointers into it stay valid
    Image scratch_;
    DrawPose draw_;
    std::uint64_t clock_ = 0;
    std::uint64_t drawn_ = 0;
};

}  // namespace kelvaro
