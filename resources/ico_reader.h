#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Reads the multi-resolution icon files the program carries. The bytes are treated as untrusted:
// every size and offset is checked before it is used.
namespace kelvaro::resources {

// Icon images are at most this many pixels wide and high.
constexpr int kMaxIconSide = 256;

struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgra;  // top-down rows, 4 bytes a pixel, straight alpha
};

// The largest image of the icon, or nullopt when the bytes are not an icon file or hold no
// image this reader understands (32 bits per pixel, uncompressed). Entries in other formats
// (PNG, compressed, other bit depths) are skipped.
[[nodiscard]] std::optional<IconImage> largestIconImage(std::span<const std::uint8_t> icoBytes);

}  // namespace kelvaro::resources
