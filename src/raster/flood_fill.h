#pragma once

#include "base/colour.h"
#include "raster/image.h"

// Filling a region bounded by one colour, row span by row span.
namespace kelvaro {

// 4-connected fill from the seed, stopping at pixels of the boundary colour. A seed outside the
// target does nothing; a seed already in the boundary colour does nothing.
void floodFill(Image& target, int x, int y, Colour boundary, Colour fill);
// How many bytes of a row a fill compares at once: 64 where the CPU has AVX-512 BW, 16 (or one
// pixel) otherwise. floodFill takes the widest this CPU runs; the pixels never differ.
enum class RowSearch { Narrow, Wide };
[[nodiscard]] bool rowSearchSupported(RowSearch search);
// floodFill with the given row search, which must be supported.
void floodFillUsing(RowSearch search, Image& target, int x, int y, Colour boundary, Colour fill);

}  // namespace kelvaro
