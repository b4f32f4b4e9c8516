#pragma once

#include <cstdint>
#include <vector>

#include "raster/image.h"

namespace kelvaro {

// Uncompressed 24-bit BMP with a 40-byte info header, rows bottom-up and padded to 4 bytes.
[[nodiscard]] std::vector<std::uint8_t> encodeBmp(const Image& image);

enum class BmpColumns { AsIs, Mirrored };

// The same bytes into `out`, whose memory is kept for the next picture of a long export; with
// Mirrored, the bytes of mirrorLeftRight(image) without making that image.
void encodeBmp(const Image& image, std::vector<std::uint8_t>& out,
               BmpColumns columns = BmpColumns::AsIs);

}  // namespace kelvaro
