#include "preview/preview.h"

#include <algorithm>

#include "base/numbers.h"
#include "platform/platform.h"
#include "preview/preview_layout.h"

namespace kelvaro {

namespace {

// The slider follows the number of frames while the window is open, so it can never point past
// the last frame however frames are added or removed meanwhile.
void keepSliderInRange(const Document& doc, Playback& playback) {
    const int maximum = std::max(0, doc.frames.size() - 1);
    if (maximum == playback.sliderMaximum)
        return;
    platform::setSliderRange(kPreviewSlider, 0, maximum);
    playback.sliderMaximum = maximum;
}

void show(const Document& doc, Playback& playback, PictureCache& pictures) {
    const Figure& pose = doc.frames.at(playback.position).pictured;
    // A picture is a function of its pose: the same pose means the same pixels.
    if (pose == playback.shownPose)
        return;
    if (const Image* image = pictures.image(pose)) {
        platform::presentCanvas(kPreviewCanvas, *image);
        playback.shownPose = pose;
    }
}

}  // namespace

std::int64_t playbackInterval(std::int32_t framesPerSecond) {
    if (framesPerSecond == 0)
        return 0;  // frozen; the tick stops before it needs an interval
    return 1000 / std::int64_t{framesPerSecond};
}

void openPreview(const Document& doc, Playback& playback) {
    if (!platform::openPreviewWindow(previewWindowSpec()))
        return;
    playback.position = 0;
    playback.playing = false;
    playback.shownPose.reset();
    platform::setSliderPosition(kPreviewSlider, 0);
    playback.sliderMaximum = -1;
    keepSliderInRange(doc, playback);
}

void previewTick(const Document& doc, Playback& playback, PictureCache& pictures) {
    const std::int32_t fps = readLenientInt(platform::gadgetText(kFpsField));
    if (fps == 0)
        return;
    const std::int64_t interval = playbackInterval(fps);
    if (doc.frames.empty())
        return;
    keepSliderInRange(doc, playback);
    if (!doc.frames.contains(playback.position))
        playback.position = 0;
    const std::int64_t now = platform::monotonicMillis();
    if (playback.playing && now > playback.lastAdvanceTime + interval) {
        if (playback.position == doc.frames.size() - 1) {
            playback.playing = false;
            platform::setToggleDown(kPlayButton, false);
            playback.position = 0;
        } else {
            playback.position += 1;
        }
        platform::setSliderPosition(kPreviewSlider, playback.position);
        playback.lastAdvanceTime = platform::monotonicMillis();
    }
    show(doc, playback, pictures);
}

std::optional<std::int64_t> previewNextStepTime(const Document& doc, const Playback& playback) {
    if (!playback.playing || doc.frames.empty())
        return std::nullopt;
    const std::int32_t fps = readLenientInt(platform::gadgetText(kFpsField));
    if (fps == 0)
        return std::nullopt;
    // A step is due once the clock reads strictly more than the last step plus the interval. A
    // negative rate makes every pass a step; waiting for the next millisecond then keeps the loop
    // from spinning, as the pass's own wait used to.
    return playback.lastAdvanceTime + std::max<std::int64_t>(playbackInterval(fps), 0) + 1;
}

void previewSliderMoved(const Document& doc, Playback& playback) {
    keepSliderInRange(doc, playback);
    const int position = platform::sliderPosition(kPreviewSlider);
    if (doc.frames.contains(position))
        playback.position = position;
}

void previewPlayClicked(const Document& doc, Playback& playback) {
    if (!platform::isToggleDown(kPlayButton)) {
        playback.playing = false;
    } else if (!doc.frames.empty()) {
        playback.playing = true;
    } else {
        platform::setToggleDown(kPlayButton, false);
    }
}

}  // namespace kelvaro
