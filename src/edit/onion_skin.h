#pragma once

#include <vector>

#include "frames/frame.h"
#include "raster/image.h"
#include "raster/image_table.h"
#include "render/draw_frame.h"

namespace kelvaro {

// The pictures of up to onionCount - 1 frames before the selected one, oldest first, each with
// its alpha; frames without a live picture are left out. Reads the list without moving its
// cursor.
[[nodiscard]] std::vector<OnionLayer> onionLayers(const FrameList& frames, const ImageTable& images,
                                                  int selected, int onionCount);

// The editor's view of the selected frame: its onion layers beneath it, its figure on top
// (none when no frame is at that position). Returns what drawFrame returns.
bool drawEditorFrame(Image& target, const FrameList& frames, const ImageTable& images, int selected,
                     Handles handles, int onionCount, DrawCache* cache = nullptr);

}  // namespace kelvaro
