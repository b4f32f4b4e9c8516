#ifndef NOMINMAX
#define NOMINMAX  // std::min stays usable beside it
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "platform/files.h"
#include "platform/windows/memory.h"

namespace kelvaro::files {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

TEST(WindowsMemory, BudgetIsNoMoreThanTheMachineHasAvailable) {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    ASSERT_TRUE(::GlobalMemoryStatusEx(&status));
    const std::uint64_t budget = availableMemoryBytes();
    EXPECT_GT(budget, 0u);
    // The figure moves between the two readings; a margin keeps the test steady.
    EXPECT_LE(budget, status.ullAvailPhys + 64 * kMiB);
}

TEST(WindowsMemory, JobLimitsLeaveTheRoomOfTheTightestLimit) {
    struct Case {
        const char* what;
        DWORD flags;
        std::uint64_t processLimit, peakProcess, jobLimit, peakJob;
        std::optional<std::uint64_t> committed;
        std::optional<std::uint64_t> room;
    };
    constexpr DWORD kProcess = JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    constexpr DWORD kJob = JOB_OBJECT_LIMIT_JOB_MEMORY;
    const Case cases[] = {
        {"no memory limit", JOB_OBJECT_LIMIT_ACTIVE_PROCESS, 512, 0, 512, 0, 100, std::nullopt},
        {"process limit, committed known", kProcess, 512, 400, 0, 0, 100, 412},
        {"process limit, committed unknown: the peak", kProcess, 512, 400, 0, 0, std::nullopt,
         112},
        {"job limit counts the job's peak", kJob, 0, 0, 1024, 700, 100, 324},
        {"both: the tighter", kProcess | kJob, 512, 0, 1024, 900, 100, 124},
        {"use past the limit leaves none", kProcess, 512, 0, 0, 0, 600, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION job{};
        job.BasicLimitInformation.LimitFlags = c.flags;
        job.ProcessMemoryLimit = c.processLimit * kMiB;
        job.PeakProcessMemoryUsed = c.peakProcess * kMiB;
        job.JobMemoryLimit = c.jobLimit * kMiB;
        job.PeakJobMemoryUsed = c.peakJob * kMiB;
        const std::optional<std::uint64_t> committed =
            c.committed ? std::optional<std::uint64_t>(*c.committed * kMiB) : std::nullopt;
        const std::optional<std::uint64_t> room = roomUnderJobLimits(job, committed);
        ASSERT_EQ(room.has_value(), c.room.has_value());
        if (room) {
            EXPECT_EQ(*room, *c.room * kMiB);
        }
    }
}

// The process is put in a job of its own that limits its memory, and the budget must stay
// inside it. A process cannot leave a job, so this runs as the only test of its process (as
// CTest runs each). Wine takes the limit but does not report it back.
TEST(WindowsMemory, BudgetStaysInsideTheJobsProcessLimit) {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    ASSERT_TRUE(::K32GetProcessMemoryInfo(::GetCurrentProcess(),
                                          reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                          sizeof counters));
    const std::uint64_t limit = counters.PrivateUsage + 256 * kMiB;
    HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
    ASSERT_NE(job, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION set{};
    set.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    set.ProcessMemoryLimit = limit;
    ASSERT_TRUE(::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &set, sizeof set));
    if (!::AssignProcessToJobObject(job, ::GetCurrentProcess()))
        GTEST_SKIP() << "this process cannot be put in a job (error " << ::GetLastError() << ")";
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION reported{};
    ASSERT_TRUE(::QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &reported,
                                            sizeof reported, nullptr));
    if ((reported.BasicLimitInformation.LimitFlags & JOB_OBJECT_LIMIT_PROCESS_MEMORY) == 0)
        GTEST_SKIP() << "the system does not report the job's limit back";
    EXPECT_LE(availableMemoryBytes(), 256 * kMiB);
    EXPECT_GT(availableMemoryBytes(), 0u);
}

}  // namespace
}  // namespace kelvaro::files
