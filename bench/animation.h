#pragma once

#include <memory>

#include "app/ui_layout.h"
#include "edit/frame_operations.h"
#include "figure/pose.h"
#include "platform/ids.h"
#include "support/scripted_platform.h"

// The animation the editor's benchmarks draw, on the scripted desktop: `count` frames, each a
// slightly turned copy of the default pose.
namespace kelvaro::bench {

inline std::unique_ptr<Document> animation(int count) {
    scripted::reset();
    auto owned = std::make_unique<Document>();
    Document& doc = *owned;
    doc.strip = createFrameStrip(kStripCanvas, mainWindowGadgets().strip);
    newProject(doc);
    for (int i = 1; i < count; ++i) {
        newFrame(doc, doc.selected);
        setBonePose(doc.frames.at(doc.selected).bones, 0, 190 - 5 * i, 70);
        refreshFrameImages(doc, doc.selected);
    }
    return owned;
}

}  // namespace kelvaro::bench
