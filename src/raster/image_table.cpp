/*
 * Keeps images on the heap under numeric handles and turns failures to make or store one into
 * kNoImage instead of an exception. New images reach the map through adopt(), and one mutex guards
 * both the map and the handle counter. Pixel memory is allocated before that mutex is taken.
 */
#include "raster/image_table.h"

#include <exception>
#include <utility>

namespace kelvaro {

ImageHandle ImageTable::create(int width, int height) {
    if (width <= 0 || height <= 0) {
        return kNoImage;
    }
    try {
        return adopt(Image(width, height));
    } catch (const std::exception&) {
        return kNoImage;
    }
}

ImageHandle ImageTable::adopt(Image image) {
    try {
        auto owned = std::make_unique<Image>(std::move(image));
        std::lock_guard lock(mutex_);
        if (next_ == kNoImage) {
            return kNoImage;
        }
        const ImageHandle handle = next_;
        // Stored before the counter moves on, so an insertion that throws uses up no handle.
        images_.emplace(handle, std::move(owned));
        // Unsigned wrap-around turns the step past UINT32_MAX into kNoImage: the range is spent.
        ++next_;
        return handle;
    } catch (const std::exception&) {
        return kNoImage;
    }
}

bool ImageTable::isLive(ImageHandle handle) const {
    std::lock_guard lock(mutex_);
    return images_.find(handle) != images_.end();
}

// The lock covers the lookup only; the caller uses the pointer after it is released.
Image* ImageTable::get(ImageHandle handle) {
    std::lock_guard lock(mutex_);
    const auto it = images_.find(handle);
    return it == images_.end() ? nullptr : it->second.get();
}

const Image* ImageTable::get(ImageHandle handle) const {
    std::lock_guard lock(mutex_);
    const auto it = images_.find(handle);
    return it == images_.end() ? nullptr : it->second.get();
}

bool ImageTable::free(ImageHandle handle) {
    // Declared ahead of the locked block so that it outlives the lock; erase() then destroys only
    // an emptied pointer.
    std::unique_ptr<Image> doomed;
    {
        std::lock_guard lock(mutex_);
        const auto it = images_.find(handle);
        if (it == images_.end()) {
            return false;
        }
        doomed = std::move(it->second);
        images_.erase(it);
    }
    // Released outside the lock: freeing a large buffer need not hold up the other thread.
    return true;
}

std::size_t ImageTable::liveCount() const {
    std::lock_guard lock(mutex_);
    return images_.size();
}

}  // namespace kelvaro
