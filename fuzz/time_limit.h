#pragma once

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// Every input must finish within a time limit (KELVARO_FUZZ_SLOW_MS, unset: none). Counted in
// processor time of the whole process, which a busy machine does not inflate as it does the
// wall clock; a hang is libFuzzer's -timeout's to catch. An input over the limit is run twice
// more and counts as slow only when every run is over. A slow input aborts, and libFuzzer saves
// it.
namespace kelvaro::fuzz {

inline long processorMs() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

template <typename Run>
void withinTimeLimit(Run run) {
    static const long limitMs = [] {
        const char* text = std::getenv("KELVARO_FUZZ_SLOW_MS");
        return text != nullptr ? std::strtol(text, nullptr, 10) : 0L;
    }();
    long fastestMs = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const long start = processorMs();
        run();
        const long ms = processorMs() - start;
        fastestMs = attempt == 0 ? ms : std::min(fastestMs, ms);
        if (limitMs <= 0 || fastestMs <= limitMs)
            return;
    }
    std::fprintf(stderr,
                 "==kelvaro-fuzz== slow input: %ld ms of processor time at the fastest of 3 runs, "
                 "limit %ld ms\n",
                 fastestMs, limitMs);
    std::abort();
}

}  // namespace kelvaro::fuzz
