#include "edit/onion_skin.h"

#include <algorithm>
#include <cstdint>

namespace kelvaro {

std::vector<OnionLayer> onionLayers(const FrameList& frames, int selected, int onionCount) {
    std::vector<OnionLayer> layers;
    if (frames.size() < 2 || onionCount <= 0)
        return layers;
    // Only frames strictly between selected - n and selected are shown, in list order, so the
    // nearest earlier frame ends on top.
    const std::int64_t firstShown =
        std::max<std::int64_t>(0, std::int64_t{selected} - onionCount + 1);
    for (std::int64_t j = firstShown; j < selected && j < frames.size(); ++j) {
        layers.push_back({frames.at(static_cast<int>(j)).pictured,
                          onionAlpha(onionCount, static_cast<int>(selected - j))});
    }
    return layers;
}

bool drawEditorFrame(Image& target, const FrameList& frames, PictureCache& pictures, int selected,
                     Handles handles, int onionCount, DrawCache* cache) {
    const std::vector<OnionLayer> layers = onionLayers(frames, selected, onionCount);
    const Figure* figure =
        selected >= 0 && selected < frames.size() ? &frames.at(selected).bones : nullptr;
    return drawFrame(target, pictures, layers, figure, handles, cache);
}

}  // namespace kelvaro
