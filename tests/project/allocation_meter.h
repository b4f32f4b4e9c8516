#pragma once

#include <cstddef>

// Counts what the test program holds through operator new, so a test can bound the memory an
// operation takes by its peak rather than by a guess. The count is off in sanitizer builds,
// whose allocators must keep their own operator new.
namespace kelvaro::testing {

[[nodiscard]] bool allocationMeterWorks();

class AllocationMeter {
public:
    // Measures from here: the peak starts at what is held now.
    AllocationMeter();
    // The most bytes held at once since construction, above what was held then.
    [[nodiscard]] std::size_t peakAboveStart() const;
    // What is held now above what was held at construction; 0 if less is held.
    [[nodiscard]] std::size_t heldAboveStart() const;

private:
    std::size_t start_;
};

}  // namespace kelvaro::testing
