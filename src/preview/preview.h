#pragma once

#include <cstdint>
#include <limits>
#include <optional>

#include "frames/document.h"
#include "frames/picture_cache.h"

namespace kelvaro {

struct Playback {
    // The frame the preview shows. While the preview is open it is also the frame the editor's
    // actions work on, as the user picked it with the slider or playback reached it.
    int position = 0;
    bool playing = false;
    // Far enough in the past that the first step is due at once.
    std::int64_t lastAdvanceTime = std::numeric_limits<std::int64_t>::min() / 4;
    int sliderMaximum = -1;           // the range last given to the slider
    std::optional<Figure> shownPose;  // whose picture the preview canvas shows now
};

// Opens a fresh preview window on the first frame, stopped. The document's selection stays:
// it is what the editor shows again once the preview closes.
void openPreview(const Document& doc, Playback& playback);

// One pass of playback: a step when one is due, then the current frame's picture, drawn through
// `pictures`.
void previewTick(const Document& doc, Playback& playback, PictureCache& pictures);

// The clock reading at which previewTick takes the next step, or none while nothing plays: the
// loop has nothing to wake for then.
[[nodiscard]] std::optional<std::int64_t> previewNextStepTime(const Document& doc,
                                                              const Playback& playback);

void previewSliderMoved(const Document& doc, Playback& playback);
void previewPlayClicked(const Document& doc, Playback& playback);

// 1000 / fps truncated; a rate of 0 means frozen and has no interval.
[[nodiscard]] std::int64_t playbackInterval(std::int32_t framesPerSecond);

}  // namespace kelvaro
