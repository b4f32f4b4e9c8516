#pragma once

#include <cstdint>

#include "raster/image.h"

// Left-right mirroring of whole pictures and of single rows.
namespace kelvaro {

// Column x of the result is column width - 1 - x of the source; throws like the Image
// constructor when the result cannot be made.
[[nodiscard]] Image mirrorLeftRight(const Image& source);
// The same into `target`, which takes the source's size and keeps its memory when it has it.
void mirrorLeftRight(const Image& source, Image& target);
// One row of `width` pixels in reverse pixel order; `from` and `to` do not overlap.
void mirrorRow(const std::uint8_t* from, std::uint8_t* to, int width);

}  // namespace kelvaro
