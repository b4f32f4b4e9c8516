#pragma once

#include <cstdint>

#include "frames/document.h"

namespace kelvaro {

// One frame in the default pose, with its images, selected; nothing unsaved.
void newProject(Document& doc);

// A copy of the frame at `current`, inserted after it and selected (a blank frame at the front
// when `current` names none).
void newFrame(Document& doc, int current);

// Removes the selected frame unless it is the last one left; the one before it is selected.
void removeFrame(Document& doc);

// Renders the frame's picture and thumbnail again and shows the new thumbnail.
void refreshFrameImages(Document& doc, int position);

// Renders the frame's pose into a fresh thumbnail and picture (thumbnail first, as everywhere).
void makeFrameImages(ImageTable& images, Frame& frame);
void makeFrameImages(Document& doc, Frame& frame);
// Whether the frame's images are live and were drawn from its present pose.
[[nodiscard]] bool frameImagesShowPose(const ImageTable& images, const Frame& frame);

// What one more frame costs in memory: its record and its two images.
[[nodiscard]] std::uint64_t bytesPerFrame();
// How many more frames this machine can hold, leaving room for everything else. Work that
// would need more is refused up front rather than dying half way.
[[nodiscard]] std::uint64_t framesThatFitInMemory();

// Frees a frame's images, each if live.
void freeFrameImages(ImageTable& images, Frame& frame);
// Frees the images of every frame and empties the list.
void freeFrames(ImageTable& images, FrameList& frames);

}  // namespace kelvaro
