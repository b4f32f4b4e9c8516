#pragma once

#include <cstddef>

// Large blocks of memory straight from the system, for picture buffers. Each system's layer
// (platform/posix, platform/windows) supplies them, so memory a freed picture held goes back to
// the system instead of staying in a heap that keeps it; it sits below the pictures that use it.
namespace kelvaro::pages {

// A block of `bytes`, zeroed when `zero` is set; nullptr when the system has none to give.
[[nodiscard]] void* take(std::size_t bytes, bool zero);
// Gives a block from take back.
void give(void* block) noexcept;
// Asks the allocator behind take to hand the pages of given-back blocks to the system, where it
// keeps them until asked.
void returnFree() noexcept;

}  // namespace kelvaro::pages
