#pragma once

#include <cstdint>
#include <vector>

#include "raster/image.h"

namespace kelvaro::cli {

// A lossless 8-bit RGB PNG of the picture into `out`: decoded, it gives back every pixel.
// Throws std::bad_alloc when memory is short.
void encodePng(const Image& picture, std::vector<std::uint8_t>& out);

}  // namespace kelvaro::cli
