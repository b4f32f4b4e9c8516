#pragma once

// Every drawing primitive at once, while its callers move to the header of the one they use.
#include "raster/blit.h"
#include "raster/flood_fill.h"
#include "raster/line.h"
#include "raster/mirror.h"
#include "raster/resample.h"
#include "raster/shapes.h"
