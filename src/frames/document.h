#pragma once

#include <memory>

#include "frames/frame.h"
#include "frames/frame_strip.h"

namespace kelvaro {

// The animation being edited: its frames, the one selected frame and the strip that shows them.
// Main thread only, except what the strip shares under its lock.
struct Document {
    FrameList frames;
    // The frame the editor shows and edits and the strip highlights; -1 only while there is
    // no frame. Changed through selectFrame, which keeps the strip's copy in step.
    int selected = -1;
    std::unique_ptr<FrameStrip> strip;
    bool projectSaved = false;  // true when there is nothing unsaved
};

void selectFrame(Document& doc, int position);

// The selected frame, or nullptr when none is.
[[nodiscard]] Frame* selectedFrame(Document& doc);

}  // namespace kelvaro
