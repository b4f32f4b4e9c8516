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

void map(void* block, std::size_t bytes) noexcept {
    // The smallest page the system maps; touching one byte per page maps them all.
    constexpr std::size_t kPageBytes = 4096;
    auto* bytesOfBlock = static_cast<volatile std::uint8_t*>(block);
    for (std::size_t offset = 0; offset < bytes; offset += kPageBytes)
        bytesOfBlock[offset] = 0;
}

}  // namespace kelvaro::pages
