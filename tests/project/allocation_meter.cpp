/*
 * Replaces the global operator new and delete so that a block adds its real size to one running
 * total when taken and gives it back on release, with the highest total kept beside it. A meter
 * remembers the total at its construction and reports differences from it. Both totals are
 * process-wide atomics, so allocations on other threads count too. With the macro at 0 the
 * operators stay as they are and both queries return 0, so a test has to ask allocationMeterWorks
 * first.
 */
#include "project/allocation_meter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KELVARO_ALLOCATION_METER 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KELVARO_ALLOCATION_METER 0
#endif
#endif
#ifndef KELVARO_ALLOCATION_METER
#define KELVARO_ALLOCATION_METER 1
#endif

namespace kelvaro::testing {
namespace {

std::atomic<std::size_t> held{0};
std::atomic<std::size_t> peak{0};

}  // namespace

bool allocationMeterWorks() {
    return KELVARO_ALLOCATION_METER != 0;
}

AllocationMeter::AllocationMeter() : start_(held.load()) {
    // The peak is shared: constructing a meter also restarts it for a meter that is already alive.
    peak.store(start_);
}

std::size_t AllocationMeter::peakAboveStart() const {
    const std::size_t top = peak.load();
    return top > start_ ? top - start_ : 0;
}

std::size_t AllocationMeter::heldAboveStart() const {
    const std::size_t now = held.load();
    // Releasing blocks older than the meter can bring the total below the start, where the
    // unsigned subtraction would wrap to a huge number.
    return now > start_ ? now - start_ : 0;
}

#if KELVARO_ALLOCATION_METER
namespace {

// What the allocator really set aside for the block, which may be more than was asked for.
std::size_t usableSize(void* block) {
#if defined(_WIN32)
    return ::_msize(block);
#else
    return ::malloc_usable_size(block);
#endif
}

void* countedAllocation(std::size_t size) {
    // malloc(0) may return null, which the callers would take for a failed allocation.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr)
        return nullptr;
    const std::size_t now = held.fetch_add(usableSize(block)) + usableSize(block);
    std::size_t top = peak.load(std::memory_order_relaxed);
    // A failed exchange reloads top, so the loop ends once this total is stored or another thread
    // has stored one at least as high.
    while (now > top && !peak.compare_exchange_weak(top, now, std::memory_order_relaxed)) {
    }
    return block;
}

void countedRelease(void* block) {
    if (block == nullptr)
        return;
    // The size has to be read while the block still exists, so before free.
    held.fetch_sub(usableSize(block));
    std::free(block);
}

}  // namespace
#endif

}  // namespace kelvaro::testing

#if KELVARO_ALLOCATION_METER
void* operator new(std::size_t size) {
    if (void* block = kelvaro::testing::countedAllocation(size))
        return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return ::operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return kelvaro::testing::countedAllocation(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return kelvaro::testing::countedAllocation(size);
}
void operator delete(void* block) noexcept {
    kelvaro::testing::countedRelease(block);
}
void operator delete[](void* block) noexcept {
    kelvaro::testing::countedRelease(block);
}
void operator delete(void* block, std::size_t) noexcept {
    kelvaro::testing::countedRelease(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    kelvaro::testing::countedRelease(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    kelvaro::testing::countedRelease(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    kelvaro::testing::countedRelease(block);
}
#endif
