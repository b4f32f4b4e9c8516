#pragma once

#include "figure/bone.h"
#include "frames/ordered_list.h"
#include "raster/image_table.h"

namespace kelvaro {

constexpr int kThumbnailSize = 50;

// One pose of the animation. It owns its two images; the strip's item at the same position
// refers to the thumbnail without owning it.
struct Frame {
    Figure bones{};
    ImageHandle thumbnail = kNoImage;  // 50 x 50, shown in the strip
    ImageHandle picture = kNoImage;    // 400 x 400, for onion skin and preview
    // The pose the two images were drawn from, with the handles they were given then: while
    // all three still match, the images show the pose and need not be drawn again.
    struct Drawn {
        ImageHandle thumbnail = kNoImage;
        ImageHandle picture = kNoImage;
        Figure bones{};
    } drawn{};
};

using FrameList = OrderedList<Frame>;

}  // namespace kelvaro
