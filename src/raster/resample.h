#pragma once

#include "raster/image.h"

// Making a smaller (or larger) image of a picture: the thumbnails are drawn this way.
namespace kelvaro {

// Area-averaging resample: each target pixel is the mean of the source area it covers
// (400 -> 50 is the mean of each 8 x 8 block), rounded to nearest with halves up. Where the
// ratio is not whole, source pixels count with the fraction of their area that is covered.
// A width or height <= 0 gives an empty image; an empty source gives a black one. Throws like
// the Image constructor when the result cannot be made.
[[nodiscard]] Image scaleAreaAverage(const Image& source, int width, int height);
// The same resample by per-pixel weights at any ratio; scaleAreaAverage reaches the same bytes
// by plain block sums where the source is exactly 8 times the result on both axes.
[[nodiscard]] Image scaleAreaAverageWeighted(const Image& source, int width, int height);

}  // namespace kelvaro
