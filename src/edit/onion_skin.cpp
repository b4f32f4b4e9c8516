#include "edit/onion_skin.h"

#include <algorithm>
#include <cstdint>

namespace kelvaro {

namespace {

// Only frames strictly between selected - n and selected are shown, in list order, so the
// nearest earlier frame ends on top.
template <typename Visit>
void forEachOnionLayer(const FrameList& frames, int selected, int onionCount, Visit visit) {
    if (frames.size() < 2 || onionCount <= 0)
        return;
    const std::int64_t firstShown =
        std::max<std::int64_t>(0, std::int64_t{selected} - onionCount + 1);
    for (std::int64_t j = firstShown; j < selected && j < frames.size(); ++j) {
        visit(frames.at(static_cast<int>(j)).pictured,
              onionAlpha(onionCount, static_cast<int>(selected - j)));
    }
}

// Whether `layers` are the selection's onion layers, compared in place: a pass whose layers
// did not change copies no pose.
bool areOnionLayers(std::span<const OnionLayer> layers, const FrameList& frames, int selected,
                    int onionCount) {
    std::size_t i = 0;
    bool same = true;
    forEachOnionLayer(frames, selected, onionCount, [&](const Figure& pose, int alpha) {
        same = same && i < layers.size() && layers[i].alpha == alpha && layers[i].pose == pose;
        ++i;
    });
    return same && i == layers.size();
}

}  // namespace

std::vector<OnionLayer> onionLayers(const FrameList& frames, int selected, int onionCount) {
    std::vector<OnionLayer> layers;
    forEachOnionLayer(frames, selected, onionCount, [&](const Figure& pose, int alpha) {
        layers.push_back({pose, alpha});
    });
    return layers;
}

bool drawEditorFrame(Image& target, const FrameList& frames, PictureCache& pictures, int selected,
                     Handles handles, int onionCount, DrawCache* cache) {
    const Figure* figure =
        selected >= 0 && selected < frames.size() ? &frames.at(selected).bones : nullptr;
    if (cache != nullptr && areOnionLayers(cache->layers, frames, selected, onionCount))
        return drawFrame(target, pictures, cache->layers, figure, handles, cache);
    const std::vector<OnionLayer> layers = onionLayers(frames, selected, onionCount);
    return drawFrame(target, pictures, layers, figure, handles, cache);
}

}  // namespace kelvaro
