#ifndef NOMINMAX
#define NOMINMAX  // std::min stays usable beside it
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <cstdint>
#include <optional>

#include "platform/files.h"

namespace kelvaro::files {
namespace {

// The room a job object's memory limits leave this process, if it runs in a job that has any.
// A limit on the whole job counts against the job's use; the only figure of that use every
// Windows version gives is its peak, which is never below the current use, so the room is never
// overstated.
std::optional<std::uint64_t> roomInJob() {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION job{};
    // No handle: the job the calling process is in, if any.
    if (!::QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &job, sizeof job,
                                     nullptr))
        return std::nullopt;
    const DWORD flags = job.BasicLimitInformation.LimitFlags;
    std::optional<std::uint64_t> room;
    auto consider = [&](std::uint64_t limit, std::uint64_t used) {
        const std::uint64_t left = limit > used ? limit - used : 0;
        room = room && *room < left ? *room : left;
    };
    if ((flags & JOB_OBJECT_LIMIT_JOB_MEMORY) != 0)
        consider(job.JobMemoryLimit, job.PeakJobMemoryUsed);
    if ((flags & JOB_OBJECT_LIMIT_PROCESS_MEMORY) != 0) {
        PROCESS_MEMORY_COUNTERS_EX counters{};
        counters.cb = sizeof counters;
        const bool known = ::K32GetProcessMemoryInfo(
            ::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
            sizeof counters);
        consider(job.ProcessMemoryLimit, known ? counters.PrivateUsage : job.PeakProcessMemoryUsed);
    }
    return room;
}

}  // namespace

MemorySources memorySources() {
    MemorySources figures;
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (::GlobalMemoryStatusEx(&status))
        figures.machine = status.ullAvailPhys;
    if (const std::optional<std::uint64_t> job = roomInJob())
        figures.limits.push_back(*job);
    return figures;
}

std::uint64_t availableMemoryBytes() {
    return availableMemoryBytes(memorySources());
}

}  // namespace kelvaro::files
