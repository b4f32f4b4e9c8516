#include "frames/picture_cache.h"

#include <algorithm>
#include <new>

#include "base/assert.h"

namespace kelvaro {

PictureCache::PictureCache(std::size_t capacity, DrawPose draw)
    : entries_(std::max<std::size_t>(capacity, 1)), draw_(draw) {
    KELVARO_ASSERT(draw_ != nullptr);
}

const Image* PictureCache::image(const Figure& pose) {
    ++clock_;
    // A few dozen entries at most: a walk compares less than a hash would cost to compute.
    Entry* oldest = &entries_.front();
    for (Entry& entry : entries_) {
        if (entry.lastUse != 0 && entry.pose == pose) {
            entry.lastUse = clock_;
            return &entry.image;
        }
        if (entry.lastUse < oldest->lastUse)
            oldest = &entry;
    }
    // The oldest entry's memory is drawn over: a fresh picture's pages would cost more to fault
    // in than the drawing itself.
    oldest->lastUse = 0;
    try {
        draw_(pose, oldest->image, scratch_);
    } catch (const std::bad_alloc&) {
        oldest->image = Image{};
        return nullptr;
    }
    ++drawn_;
    oldest->pose = pose;
    oldest->lastUse = clock_;
    return &oldest->image;
}

}  // namespace kelvaro
