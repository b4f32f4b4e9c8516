#pragma once

#include <cstdint>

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
};

}  // namespace kelvaro
