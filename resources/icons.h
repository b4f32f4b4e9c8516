#pragma once

#include <cstdint>
#include <span>

// Icon files the program carries, each a multi-resolution icon (128 down to 16 pixels,
// 32 bits per pixel, uncompressed).
namespace kelvaro::resources {

constexpr int kToolbarIconCount = 8;

// Icons in toolbar order: new, open, save, new frame, series, remove frame, preview, export.
std::span<const std::uint8_t> toolbarIcon(int index);
std::span<const std::uint8_t> applicationIcon();

}  // namespace kelvaro::resources
