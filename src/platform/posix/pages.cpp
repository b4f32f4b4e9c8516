#include "platform/pages.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/mman.h>

namespace kelvaro::pages {

namespace {

// The smallest page the kernel maps; touching one byte per page maps them all.
constexpr std::size_t kPageBytes = 4096;

}  // namespace

void* take(std::size_t bytes, bool zero) {
    // calloc knows when its memory is fresh from the system and then writes nothing: a new
    // picture's pages are written once, by whoever draws into it, not zeroed twice first.
    return zero ? std::calloc(1, bytes) : std::malloc(bytes);
}

void give(void* block) noexcept {
    std::free(block);
}

// Freed pictures lie in the allocator's heap, which keeps their pages however many there are:
// after a project of 20,000 frames gave way to one of a single frame, gigabytes stayed
// resident. glibc hands the free pages back on request.
void returnFree() noexcept {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

// One call that maps them all costs about a quarter less than a fault per page; kernels before
// 5.14 lack it, and a write to each page maps them there (a plain memset after malloc may be
// turned into calloc, which writes nothing to fresh memory).
void map(void* block, std::size_t bytes) noexcept {
#if defined(MADV_POPULATE_WRITE)
    // In steps of 64 KiB: each call holds the process's memory map, and the loading thread on the
    // other core must not wait long for it when it maps memory of its own.
    constexpr std::uintptr_t kStep = 64 << 10;
    const auto begin = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t end = begin + bytes;
    bool populated = true;
    for (std::uintptr_t at = begin & ~std::uintptr_t{kPageBytes - 1}; populated && at < end;
         at += kStep) {
        const std::uintptr_t stepEnd = std::min(end, at + kStep);
        populated = ::madvise(reinterpret_cast<void*>(at), stepEnd - at, MADV_POPULATE_WRITE) == 0;
    }
    if (populated)
        return;
#endif
    auto* bytesOfBlock = static_cast<volatile std::uint8_t*>(block);
    for (std::size_t offset = 0; offset < bytes; offset += kPageBytes)
        bytesOfBlock[offset] = 0;
}

}  // namespace kelvaro::pages
