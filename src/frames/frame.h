#pragma once

#include "figure/bone.h"
#include "frames/ordered_list.h"

namespace kelvaro {

constexpr int kThumbnailSize = 50;

// One pose of the animation. Its thumbnail (50 x 50, in the strip) and its picture (400 x 400,
// for the onion skin and the preview) are drawn from `pictured` whenever something shows them
// (PictureCache), so a frame costs its poses alone however long the animation.
struct Frame {
    Figure bones{};
    // The pose its images show: `bones` as of the frame's last refresh. A drag changes `bones`
    // on every pass; the strip, the onion skin and the preview show the frame as it was until
    // the release refreshes it.
    Figure pictured{};
};

using FrameList = OrderedList<Frame>;

}  // namespace kelvaro
