#pragma once

#include <cstdint>
#include <optional>

#include "frames/document.h"
#include "preview/preview.h"
#include "raster/image.h"
#include "render/draw_frame.h"

namespace kelvaro {

// Everything the main thread keeps between passes of the loop.
struct AppState {
    Document doc;
    int dragBone = -1;  // the bone being dragged, -1 for none
    bool quitRequested = false;
    Playback playback;       // playing, lastAdvanceTime
    int lastShownAngle = 0;  // last value written into the angle field

    Image editorCanvas;     // drawn on every pass
    DrawCache editorCache;  // lets an idle pass keep the canvas and the screen as they are
    // The pictures of the last poses the onion skin or the preview showed.
    PictureCache pictures = pictureCache();
    // Who repaints the strip; tests of the loop's own repaint set OnLoop before the start.
    StripRepaint stripRepaint = kStripRepaint;
    // What the desktop was last told about unsaved work; nothing before the first pass.
    std::optional<bool> reportedUnsaved;
    // The loop's drawing of the strip, where the loop repaints it.
    std::optional<StripPainting> stripPainting;
};

}  // namespace kelvaro
