#pragma once

#include <memory>

#include "frames/frame.h"
#include "frames/frame_strip.h"
#include "raster/image_table.h"

namespace kelvaro {

// The animation being edited: its frames, the images they own and the strip that shows them.
// Main thread only, except what the strip shares under its lock.
struct Document {
    ImageTable images;  // declared first: destroyed last, after the strip thread has ended
    FrameList frames;
    std::unique_ptr<FrameStrip> strip;
    bool projectSaved = false;  // true when there is nothing unsaved
};

}  // namespace kelvaro
