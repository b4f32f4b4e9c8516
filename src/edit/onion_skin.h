#pragma once

#include <vector>

#include "frames/frame.h"
#include "raster/image.h"
#include "render/draw_frame.h"

namespace kelvaro {

// The pictures of up to onionCount - 1 frames before the selected one, oldest first, each with
// its alpha. Reads the list without moving its cursor.
[[nodiscard]] std::vector<OnionLayer> onionLayers(const FrameList& frames, int selected,
                                                  int onionCount);

// The editor's view of the selected frame: its onion layers beneath it, drawn through
// `pictures`, its figure on top (none when no frame is at that position). Returns what
// drawFrame returns.
bool drawEditorFrame(Image& target, const FrameList& frames, PictureCache& pictures, int selected,
                     Handles handles, int onionCount, DrawCache* cache = nullptr);

}  // namespace kelvaro
