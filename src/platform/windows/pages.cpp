#include "platform/pages.h"

#include <cstdint>

#ifndef NOMINMAX
#define NOMINMAX  // std::min stays usable beside it
#endif
#include <windows.h>

namespace kelvaro::pages {

// The heap keeps freed memory however much there is, while VirtualFree gives it back at once.
// Fresh pages from VirtualAlloc are zero already, so a zeroed block costs no writing either.
void* take(std::size_t bytes, bool /*zero*/) {
    return ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void give(void* block) noexcept {
    ::VirtualFree(block, 0, MEM_RELEASE);
}

// Every block went back whole when it was given.
void returnFree() noexcept {}

}  // namespace kelvaro::pages
