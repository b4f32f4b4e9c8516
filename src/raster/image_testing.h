#pragma once

#include <cstdint>

// Makes image memory run out on purpose, so tests can show what a failed render leaves behind.
// Not for use by the program itself.
namespace kelvaro::image_testing {

// After `count` more image allocations succeed, the next one throws std::bad_alloc; the ones
// after it succeed again.
void failAllocationAfter(std::int64_t count);
void clearAllocationFaults();

}  // namespace kelvaro::image_testing
