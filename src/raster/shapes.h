#pragma once

#include "base/colour.h"
#include "raster/image.h"

// Filled shapes in one colour. Each clips to the target before it loops, so coordinates anywhere
// in the int32 range cost no more than coordinates on the canvas.
namespace kelvaro {

// Every pixel with x <= px < x + w and y <= py < y + h.
void fillBox(Image& target, int x, int y, int w, int h, Colour colour);

// Midpoint-circle disc, 2r + 1 pixels across its centre row and column. r < 0 draws nothing.
void fillDisc(Image& target, int cx, int cy, int r, Colour colour);

}  // namespace kelvaro
