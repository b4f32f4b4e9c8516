#pragma once

#include "base/colour.h"
#include "raster/image.h"

// The exact line. It clips to the target before it loops, so end points anywhere in the int32
// range cost no more than end points on the canvas.
namespace kelvaro {

// One-pixel Bresenham line, both end points included, each step to one of the 8 neighbours.
// Along the longer axis, with n steps and a rise of m on the shorter one, step i rises by
// round(i * m / n), a half rounding towards the end with the larger coordinate on the longer
// axis. So the pixels do not depend on clipping or on which end point comes first.
void drawLine(Image& target, int x1, int y1, int x2, int y2, Colour colour);

}  // namespace kelvaro
