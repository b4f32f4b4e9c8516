#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "raster/image.h"

namespace kelvaro {

// 0 means "no image". Handles are never reused within a run, so a stale handle is simply not
// live, and freeing it twice is detectable.
using ImageHandle = std::uint32_t;
constexpr ImageHandle kNoImage = 0;

// Owns every image the program keeps. Safe to use from the main thread and the strip thread.
// A pointer returned by get() stays valid until that handle is freed; whoever frees an image
// another thread may be drawing must hold the lock that thread holds (the strip lock).
class ImageTable {
public:
    ImageTable() = default;
    // Starts counting at firstHandle (not 0), so a test can reach the end of the handle range.
    explicit ImageTable(ImageHandle firstHandle) : next_(firstHandle) {}
    ImageTable(const ImageTable&) = delete;
    ImageTable& operator=(const ImageTable&) = delete;

    // A new black image, or kNoImage when it cannot be made (memory, absurd size, a width or
    // height <= 0, every handle used up).
    [[nodiscard]] ImageHandle create(int width, int height);
    // Takes the image over; kNoImage only when no handle or no memory is left.
    [[nodiscard]] ImageHandle adopt(Image image);

    [[nodiscard]] bool isLive(ImageHandle handle) const;
    [[nodiscard]] Image* get(ImageHandle handle);
    [[nodiscard]] const Image* get(ImageHandle handle) const;

    // False when the handle was not live: callers free only live images, tests assert on it.
    bool free(ImageHandle handle);

    [[nodiscard]] std::size_t liveCount() const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<ImageHandle, std::unique_ptr<Image>> images_;
    // The next handle to hand out; kNoImage once UINT32_MAX has been handed out.
    ImageHandle next_ = 1;
};

}  // namespace kelvaro
