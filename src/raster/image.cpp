#include "raster/image.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/assert.h"
#include "base/sanitizers.h"
#include "platform/pages.h"
#include "raster/image_testing.h"

namespace kelvaro {

namespace {

// Pictures (480,000 bytes) and canvases are pooled; thumbnails and smaller are not worth it.
constexpr std::size_t kPooledFrom = std::size_t{64} << 10;
// What stays kept while nothing asks for more: enough for the pictures of any single edit.
constexpr std::size_t kKeptReserve = std::size_t{64} << 20;
// Under the address sanitizer every block goes back at once, so a use after free stays visible.
constexpr bool kKeeps = !kAddressSanitized;
// How much may go back to the allocator before it is asked to return its free pages.
constexpr std::size_t kTrimEvery = std::size_t{256} << 20;

struct PixelPool {
    std::mutex mutex;
    std::size_t freedSinceTrim = 0;
    // Free blocks by exact size; a program uses a handful of large sizes.
    std::vector<std::pair<std::size_t, std::vector<void*>>> freeBlocks;
    std::size_t keptBytes = 0;
    int holds = 0;
};

PixelPool& pool() {
    // Never destroyed: images with static storage may be freed after it would be.
    static PixelPool* const instance = new PixelPool;
    return *instance;
}

std::vector<void*>* freeListFor(PixelPool& p, std::size_t bytes) {
    for (auto& [size, blocks] : p.freeBlocks) {
        if (size == bytes)
            return &blocks;
    }
    return nullptr;
}

// Files the block under its size for the next image of that size; false when there is no
// memory left to remember it. The caller holds the pool's mutex.
bool keepBlock(PixelPool& p, void* block, std::size_t bytes) {
    try {
        std::vector<void*>* blocks = freeListFor(p, bytes);
        if (blocks == nullptr)
            blocks = &p.freeBlocks.emplace_back(bytes, std::vector<void*>{}).second;
        blocks->push_back(block);
        p.keptBytes += bytes;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

std::atomic<std::int64_t> allocationsUntilFault{-1};

// Kept blocks are the pool's own business; what was given back may still sit in the allocator.
void returnFreePages() {
    if (kKeeps)
        pages::returnFree();
}

}  // namespace

namespace detail {

void* allocatePixels(std::size_t bytes, Contents contents) {
    if (allocationsUntilFault.load(std::memory_order_relaxed) >= 0 &&
        allocationsUntilFault.fetch_sub(1) == 0) {
        throw std::bad_alloc();
    }
    const bool zero = contents == Contents::Zero;
    if (bytes < kPooledFrom) {
        void* block = ::operator new(bytes);
        if (zero)
            std::memset(block, 0, bytes);
        return block;
    }
    PixelPool& p = pool();
    {
        std::lock_guard lock(p.mutex);
        if (std::vector<void*>* blocks = freeListFor(p, bytes); blocks && !blocks->empty()) {
            void* block = blocks->back();
            blocks->pop_back();
            p.keptBytes -= bytes;
            if (zero)
                std::memset(block, 0, bytes);
            return block;
        }
    }
    if (void* block = pages::take(bytes, zero))
        return block;
    throw std::bad_alloc();
}

PixelBuffer::PixelBuffer(std::size_t size, std::optional<std::uint8_t> fill) {
    if (size == 0)
        return;
    const bool zero = fill == std::uint8_t{0};
    data_ = static_cast<std::uint8_t*>(allocatePixels(size, zero ? Contents::Zero : Contents::Any));
    size_ = size;
    if (fill && !zero)
        std::memset(data_, *fill, size_);
}

PixelBuffer::PixelBuffer(const PixelBuffer& other) {
    if (other.size_ == 0)
        return;
    data_ = static_cast<std::uint8_t*>(allocatePixels(other.size_, Contents::Any));
    size_ = other.size_;
    std::memcpy(data_, other.data_, size_);
}

PixelBuffer& PixelBuffer::operator=(const PixelBuffer& other) {
    if (this == &other)
        return *this;
    if (size_ == other.size_) {
        if (size_ != 0)
            std::memcpy(data_, other.data_, size_);
        return *this;
    }
    PixelBuffer copy(other);
    return *this = std::move(copy);
}

bool operator==(const PixelBuffer& a, const PixelBuffer& b) {
    return a.size_ == b.size_ && (a.size_ == 0 || std::memcmp(a.data_, b.data_, a.size_) == 0);
}

void releasePixels(void* block, std::size_t bytes) noexcept {
    if (bytes < kPooledFrom) {
        ::operator delete(block);
        return;
    }
    PixelPool& p = pool();
    bool trim = false;
    {
        std::lock_guard lock(p.mutex);
        // Without room to remember it, it goes back to the system like any other.
        if (kKeeps && (p.holds > 0 || p.keptBytes + bytes <= kKeptReserve) &&
            keepBlock(p, block, bytes))
            return;
        p.freedSinceTrim += bytes;
        if (p.freedSinceTrim >= kTrimEvery) {
            p.freedSinceTrim = 0;
            trim = true;
        }
    }
    pages::give(block);
    if (trim)
        returnFreePages();
}

}  // namespace detail

KeepImageMemory::KeepImageMemory() {
    PixelPool& p = pool();
    std::lock_guard lock(p.mutex);
    ++p.holds;
}

KeepImageMemory::~KeepImageMemory() {
    PixelPool& p = pool();
    std::unique_lock lock(p.mutex);
    if (--p.holds > 0)
        return;
    bool freed = false;
    for (auto& [size, blocks] : p.freeBlocks) {
        while (p.keptBytes > kKeptReserve && !blocks.empty()) {
            pages::give(blocks.back());
            blocks.pop_back();
            p.keptBytes -= size;
            freed = true;
        }
    }
    if (!freed)
        return;
    p.freedSinceTrim = 0;
    lock.unlock();
    returnFreePages();
}

namespace image_testing {

void failAllocationAfter(std::int64_t count) {
    allocationsUntilFault.store(count);
}

void clearAllocationFaults() {
    allocationsUntilFault.store(-1);
}

}  // namespace image_testing

namespace {

std::size_t checkedByteCount(int width, int height) {
    // Both factors are below 2^31, so the product cannot wrap a 64-bit size; the cap keeps a
    // nonsense size from a file or a caller from zero-filling gigabytes before it fails.
    const auto bytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) *
                       static_cast<std::uint64_t>(Image::kBytesPerPixel);
    if (bytes > Image::kMaxByteCount) {
        throw std::length_error("image too large");
    }
    return static_cast<std::size_t>(bytes);
}

}  // namespace

Image::Image(int width, int height) {
    if (width <= 0 || height <= 0) {
        return;
    }
    bytes_ = detail::PixelBuffer(checkedByteCount(width, height), std::uint8_t{0});
    width_ = width;
    height_ = height;
}

Image::Image(int width, int height, Colour fill) {
    if (width <= 0 || height <= 0) {
        return;
    }
    const std::uint8_t blue = blueOf(fill);
    const bool grey = blue == greenOf(fill) && blue == redOf(fill);
    bytes_ = detail::PixelBuffer(checkedByteCount(width, height),
                                 grey ? std::optional<std::uint8_t>(blue) : std::nullopt);
    width_ = width;
    height_ = height;
    if (grey)
        return;
    for (int x = 0; x < width; ++x)
        setPixel(x, 0, fill);
    for (int y = 1; y < height; ++y)
        std::memcpy(row(y), row(0), static_cast<std::size_t>(width) * kBytesPerPixel);
}

Colour Image::pixel(int x, int y) const {
    // Read by tests and tools one pixel at a time; a point outside would read another row's or
    // another allocation's bytes and pass or fail by luck.
    KELVARO_ASSERT(x >= 0 && x < width() && y >= 0 && y < height());
    const std::uint8_t* p = row(y) + static_cast<std::size_t>(x) * kBytesPerPixel;
    return rgb(p[2], p[1], p[0]);
}

void Image::setPixel(int x, int y, Colour colour) {
    KELVARO_ASSERT(x >= 0 && x < width() && y >= 0 && y < height());
    std::uint8_t* p = row(y) + static_cast<std::size_t>(x) * kBytesPerPixel;
    p[0] = blueOf(colour);
    p[1] = greenOf(colour);
    p[2] = redOf(colour);
}

}  // namespace kelvaro
