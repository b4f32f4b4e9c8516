#ifndef NOMINMAX
#define NOMINMAX  // std::min stays usable beside it
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include "support/process_memory.h"

namespace kelvaro {

std::int64_t residentMegabytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!::K32GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters))
        return -1;
    return static_cast<std::int64_t>(counters.WorkingSetSize >> 20);
}

}  // namespace kelvaro
