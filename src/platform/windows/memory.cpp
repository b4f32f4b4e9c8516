/*
 * Collects the figures that bound how much memory this process may still take: the machine's
 * available physical memory and, separately, the room a surrounding job object leaves. A query
 * that fails leaves its figure out instead of reporting an error. The overload without arguments
 * passes the collected figures on to the one that makes a single number of them.
 */
#include "platform/windows/memory.h"

// After windows.h, which it needs.
#include <psapi.h>

#include <cstdint>
#include <optional>

#include "platform/files.h"

namespace kelvaro::files {

std::optional<std::uint64_t> roomUnderJobLimits(const JOBOBJECT_EXTENDED_LIMIT_INFORMATION& job,
                                                std::optional<std::uint64_t> committed) {
    const DWORD flags = job.BasicLimitInformation.LimitFlags;
    std::optional<std::uint64_t> room;
    auto consider = [&](std::uint64_t limit, std::uint64_t used) {
        // Unsigned subtraction would wrap to a huge room once use passes the limit, so that case
        // counts as 0. The tighter limit wins: 300 left and then 200 left give 200.
        const std::uint64_t left = limit > used ? limit - used : 0;
        room = room && *room < left ? *room : left;
    };
    if ((flags & JOB_OBJECT_LIMIT_JOB_MEMORY) != 0)
        consider(job.JobMemoryLimit, job.PeakJobMemoryUsed);
    // The job's peak covers any process that was ever in it, so it serves only when this process's
    // own commit is unknown.
    if ((flags & JOB_OBJECT_LIMIT_PROCESS_MEMORY) != 0)
        consider(job.ProcessMemoryLimit, committed.value_or(job.PeakProcessMemoryUsed));
    return room;
}

namespace {

// The job this process runs in, if any, and what its limits leave.
std::optional<std::uint64_t> roomInJob() {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION job{};
    // No handle: the job the calling process is in, if any.
    if (!::QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &job, sizeof job,
                                     nullptr))
        return std::nullopt;
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    const bool known = ::K32GetProcessMemoryInfo(
        ::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
        sizeof counters);
    return roomUnderJobLimits(job, known ? std::optional<std::uint64_t>(counters.PrivateUsage)
                                         : std::nullopt);
}

}  // namespace

MemorySources memorySources() {
    MemorySources figures;
    MEMORYSTATUSEX status{};
    // GlobalMemoryStatusEx fails unless the size is set first.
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
