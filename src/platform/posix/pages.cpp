#include "platform/pages.h"

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kelvaro::pages {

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

}  // namespace kelvaro::pages
