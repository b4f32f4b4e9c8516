/*
 * Gives the preview window its fixed geometry and starting texts.
 */
#include "preview/preview_layout.h"

namespace kelvaro {

PreviewWindowSpec previewWindowSpec() {
    PreviewWindowSpec spec;
    spec.title = "Vorschau";
    spec.clientWidth = 400;
    spec.clientHeight = 455;
    spec.canvas = {0, 0, 400, 400};
    spec.slider = {0, 400, 400, 30};
    spec.sliderMin = 0;
    // Holds only until openPreview sets the range from the document's frame count.
    spec.sliderMax = 10;
    spec.playButton = {5, 430, 30, 20};
    spec.playCaption = "Play";
    spec.fpsLabel = {60, 433, 30, 15};
    spec.fpsLabelText = "FPS:";
    spec.fpsField = {90, 430, 40, 20};
    // At 20, playbackInterval gives 50 milliseconds.
    spec.fpsText = "20";
    return spec;
}

}  // namespace kelvaro
