#pragma once

#include <cstdint>

#include "edit/frame_operations.h"
#include "frames/document.h"

namespace kelvaro {

enum class SeriesOutcome {
    Created,    // the frames were inserted (or there was nothing to insert)
    TooLarge,   // refused before anything changed: the frames would not fit in memory
    Cancelled,  // the user stopped a long series; the project is as it was before
};

// Inserts `count` frames between the frame before the current one and the current one, their
// angles and lengths moving in equal steps from the earlier pose to the current pose.
SeriesOutcome createInBetweenSeries(Document& doc, std::int32_t count);

}  // namespace kelvaro
