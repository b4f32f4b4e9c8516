#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "base/colour.h"

namespace kelvaro {

namespace detail {
// Pixel memory of pictures and other large images is kept when freed and handed to the next
// image of the same size, so making and dropping pictures does not return pages to the
// system only to fault them in again. Small images come from the ordinary heap.
// What a new block must hold: anything (it is about to be overwritten) or zero bytes.
enum class Contents { Any, Zero };
[[nodiscard]] void* allocatePixels(std::size_t bytes, Contents contents);
void releasePixels(void* block, std::size_t bytes) noexcept;

// An owned run of pixel bytes from the pool. Copies reuse their own memory when the sizes match
// (a redraw copies the composed background into the canvas every time), and making or dropping
// one is a single memset or nothing: no per-byte loop, even in an unoptimised build.
class PixelBuffer {
public:
    PixelBuffer() = default;
    // `size` bytes of `fill`; when none, whatever the memory held, for a caller that writes
    // every byte itself.
    PixelBuffer(std::size_t size, std::optional<std::uint8_t> fill);
    PixelBuffer(const PixelBuffer& other);
    PixelBuffer(PixelBuffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    PixelBuffer& operator=(const PixelBuffer& other);
    PixelBuffer& operator=(PixelBuffer&& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        return *this;
    }
    ~PixelBuffer() {
        if (data_ != nullptr)
            releasePixels(data_, size_);
    }

    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

    friend bool operator==(const PixelBuffer& a, const PixelBuffer& b);

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};
}  // namespace detail

// While one exists, freed pixel memory is kept however much there is, for work that frees
// many images and makes as many again (a load over a project). When the last one ends, what
// is kept beyond a small reserve goes back to the system.
class KeepImageMemory {
public:
    KeepImageMemory();
    ~KeepImageMemory();
    KeepImageMemory(const KeepImageMemory&) = delete;
    KeepImageMemory& operator=(const KeepImageMemory&) = delete;
};

// A 24-bit picture: bytes blue, green, red per pixel, rows top-down, no row padding.
// A new image is black.
class Image {
public:
    static constexpr int kBytesPerPixel = 3;
    // Far above any picture the program makes; a larger request is a bug or a broken input.
    static constexpr std::size_t kMaxByteCount = std::size_t{1} << 30;

    Image() = default;
    // A width or height <= 0 gives an empty image. Throws std::bad_alloc when memory is short
    // and std::length_error above kMaxByteCount.
    Image(int width, int height);
    // The same, every pixel `fill`: for a picture about to be drawn on a background, whose
    // memory is then written once instead of cleared to black first.
    Image(int width, int height, Colour fill);

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ == 0 || height_ == 0; }

    std::uint8_t* row(int y) { return bytes_.data() + rowOffset(y); }
    const std::uint8_t* row(int y) const { return bytes_.data() + rowOffset(y); }
    std::uint8_t* data() { return bytes_.data(); }
    const std::uint8_t* data() const { return bytes_.data(); }
    std::size_t byteCount() const { return bytes_.size(); }

    // Unchecked: the caller has clipped.
    Colour pixel(int x, int y) const;
    void setPixel(int x, int y, Colour colour);

    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    friend bool operator==(const Image&, const Image&) = default;

private:
    std::size_t rowOffset(int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) * kBytesPerPixel;
    }

    int width_ = 0;
    int height_ = 0;
    detail::PixelBuffer bytes_;
};

}  // namespace kelvaro
