#pragma once

#include <gtest/gtest.h>

#include <thread>
#include <utility>

// What the system under a test program offers beyond the logic itself. The page is built with
// emscripten without threads (a plain static server gives it no SharedArrayBuffer) and runs in
// one process on a file system in its own memory; a test of something the page does not have
// skips there, saying what is missing, and runs unchanged everywhere else.
namespace kelvaro::test {

// A second thread: std::thread, std::async.
constexpr bool hasThreads() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    return false;
#else
    return true;
#endif
}

// Limits on the process that it can set itself (setrlimit) and a kernel that reports its
// memory (/proc/self/status): emscripten accepts every limit and keeps none.
constexpr bool hasProcessLimits() {
#if defined(__EMSCRIPTEN__)
    return false;
#else
    return true;
#endif
}

// Files far larger than memory, made in a moment as sparse files. Emscripten's file system holds
// every file in one JavaScript array in memory.
constexpr bool hasHugeFiles() {
#if defined(__EMSCRIPTEN__)
    return false;
#else
    return true;
#endif
}

// Runs `work` where the strip's pictures are presented from: its own thread, or in a build
// without threads the caller's, on which the page repaints the strip between events.
template <typename Work>
void onTheStripsThread(Work&& work) {
    if constexpr (hasThreads()) {
        std::thread strip(std::forward<Work>(work));
        strip.join();
    } else {
        std::forward<Work>(work)();
    }
}

}  // namespace kelvaro::test

// Skips the rest of the test, with `reason`, where `condition` (one of the above) does not
// hold. A skip in a helper ends only the helper: the test goes on, and is marked skipped
// unless one of its checks fails.
#define KELVARO_SKIP_UNLESS(condition, reason) \
    if (condition) {                           \
    } else                                     \
        GTEST_SKIP() << "not in this build: " << reason
