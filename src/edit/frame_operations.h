#pragma once

#include <cstdint>

#include "frames/document.h"

namespace kelvaro {

// One frame in the default pose, selected; nothing unsaved.
void newProject(Document& doc);

// A copy of the frame at `current`, inserted after it and selected (a blank frame at the front
// when `current` names none).
void newFrame(Document& doc, int current);

// Removes the selected frame unless it is the last one left; the one before it is selected.
void removeFrame(Document& doc);

// The frame's images show its present pose from now on: the strip's row, the onion skin and the
// preview. Marks the project unsaved.
void refreshFrameImages(Document& doc, int position);

// What one more frame costs in memory: its record and its row in the strip. Its images are
// drawn when shown and kept for the last few poses only, whatever the number of frames.
[[nodiscard]] std::uint64_t bytesPerFrame();
// How many more frames this machine can hold, leaving room for everything else. Work that
// would need more is refused up front rather than dying half way.
[[nodiscard]] std::uint64_t framesThatFitInMemory();

}  // namespace kelvaro
