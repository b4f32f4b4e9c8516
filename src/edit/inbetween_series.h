#pragma once

#include <cstdint>

#include "base/progress.h"
#include "edit/frame_operations.h"
#include "frames/document.h"

namespace kelvaro {

enum class SeriesOutcome {
    Created,    // the frames were inserted (or there was nothing to insert)
    TooLarge,   // refused before anything changed: the frames would not fit in memory
    Cancelled,  // the user stopped a long series; the project is as it was before
};

// Inserts `count` frames between the frame before `current` and `current`, their angles and
// lengths moving in equal steps from the earlier pose to the current pose; the last one inserted
// is selected. A series that would not fit in memory is refused before anything changes; one the
// user stops through `progress` is taken back whole.
[[nodiscard]] SeriesOutcome createInBetweenSeries(Document& doc, int current, std::int32_t count,
                                                  const ProgressSink& progress = {});

}  // namespace kelvaro
