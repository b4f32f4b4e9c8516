#pragma once

#include <cstdint>
#include <span>

#include <QIcon>

namespace kelvaro::platform::qt {

// The largest image of an icon file, smoothly scaled to size x size. An icon that cannot be
// read gives a transparent image of that size, so the button keeps its place.
QIcon toolbarIconFrom(std::span<const std::uint8_t> iconFile, int size);

// The largest image of an icon file at its own size; null when it cannot be read.
QIcon applicationIconFrom(std::span<const std::uint8_t> iconFile);

}  // namespace kelvaro::platform::qt
