/*
 * Works out memory budgets from a small invented /proc and control-group tree in a temporary
 * folder and compares them with hand-calculated figures. Each table row is turned into files by
 * budget(), which passes the folder's paths and the resource limits through memorySourcesFrom to
 * availableMemoryBytes. The expected figure is the smallest amount that the machine, the groups
 * and the process limits leave over. A last test asks about the running system instead, where the
 * exact figure is unknown and only bounds can be checked.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/posix/memory.h"

namespace kelvaro::files {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMiB = 1ull << 20;
constexpr std::uint64_t kGiB = 1ull << 30;

// Divides in whole numbers, which is exact for the whole-MiB amounts used here: 700 MiB gives
// "716800 kB".
std::string kib(std::uint64_t bytes) {
    return std::to_string(bytes / 1024) + " kB";
}

// A made-up /proc and file system tree for one case.
struct FakeSystem {
    using Files = std::vector<std::pair<std::string, std::string>>;
    // An argument left out or given as {} means that part is absent, so {{}, {}, {}, 1 * kGiB} is
    // a process with an address-space limit and nothing else.
    FakeSystem(std::string cgroupText = {}, std::string mountinfoText = {}, Files fileTexts = {},
               std::optional<std::uint64_t> addressSpace = {},
               std::optional<std::uint64_t> data = {})
        : cgroup(std::move(cgroupText)),
          mountinfo(std::move(mountinfoText)),
          files(std::move(fileTexts)),
          addressSpaceLimit(addressSpace),
          dataLimit(data) {}

    // Empty means the file is not written at all, which is not the same as an empty file.
    std::string cgroup;     // /proc/self/cgroup
    std::string mountinfo;  // /proc/self/mountinfo
    Files files;            // path below the root, text
    // Held against VmSize, 700 MiB in the fake status. No value means no limit, while 0 would be a
    // limit.
    std::optional<std::uint64_t> addressSpaceLimit;
    // Held against VmData, 300 MiB in the fake status, so the two limits give different results
    // for the same number.
    std::optional<std::uint64_t> dataLimit;
};

// The lone slash in the fourth field says the mount shows the hierarchy from its root, so a
// group's path is appended to the mount point unchanged.
constexpr const char* kUnifiedMount =
    "30 23 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 "
    "rw,nsdelegate,memory_recursiveprot\n";
// In version 1 the controller is named among the options at the end, which sets this mount apart
// from one for cpu alone.
constexpr const char* kMemoryMount =
    "35 30 0:31 / /sys/fs/cgroup/memory rw,nosuid,nodev,noexec,relatime shared:15 - cgroup "
    "cgroup rw,memory\n";
constexpr const char* kRootMount = "25 1 254:1 / / rw,relatime shared:1 - ext4 /dev/vda rw\n";
const std::string kAppGroup = "/user.slice/user-1000.slice/app.slice/kelvaro.scope";
const std::string kUnified = "/sys/fs/cgroup";
const std::string kMemory = "/sys/fs/cgroup/memory";

class MemoryBudget : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so it needs a writable string, and the
        // finished name is read back from that same string.
        std::string pattern = (fs::temp_directory_path() / "kvr-memory-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }

    void put(const std::string& path, const std::string& text) const {
        // The leading slash has to go: joining an absolute path would discard root_ and aim at the
        // real /proc or /sys. Callers must therefore pass paths that begin with a slash.
        const fs::path full = root_ / path.substr(1);
        fs::create_directories(full.parent_path());
        // The unnamed stream is closed at the end of this statement, so the text is on disk before
        // the budget is read.
        std::ofstream(full, std::ios::binary) << text;
    }

    // The budget the fake system gives, with 8 GiB available on the machine.
    std::uint64_t budget(const FakeSystem& system) {
        // All rows share one fixture, so the tree is emptied first; a limit file left by the row
        // before could otherwise lower this result.
        fs::remove_all(root_);
        fs::create_directory(root_);
        // MemTotal and MemFree differ from MemAvailable, so taking the wrong line changes the
        // result.
        put("/proc/meminfo",
            "MemTotal:       16000000 kB\nMemFree:         1000000 kB\n"
            "MemAvailable:    " +
                kib(8 * kGiB) + "\nBuffers:  100 kB\n");
        // The peak is 200 MiB above the current size, so a limit measured against VmPeak would
        // miss the expected figures.
        put("/proc/self/status", "Name:\tkelvaro\nVmPeak:\t" + kib(900 * kMiB) + "\nVmSize:\t" +
                                     kib(700 * kMiB) + "\nVmData:\t" + kib(300 * kMiB) + "\n");
        if (!system.cgroup.empty())
            put("/proc/self/cgroup", system.cgroup);
        // An ordinary disk mount comes first in every row, so the search has to pass over a line
        // that is no control group.
        put("/proc/self/mountinfo", kRootMount + system.mountinfo);
        for (const auto& [path, text] : system.files)
            put("/root" + path, text);
        ProcSources sources;
        sources.proc = (root_ / "proc").string();
        // Mount points in mountinfo are absolute; this prefix leads /sys/fs/cgroup to
        // root/sys/fs/cgroup inside the temporary folder.
        sources.mountPrefix = (root_ / "root").string();
        sources.addressSpaceLimit = system.addressSpaceLimit;
        sources.dataLimit = system.dataLimit;
        return availableMemoryBytes(memorySourcesFrom(sources));
    }

    fs::path root_;
};

TEST_F(MemoryBudget, IsTheLeastOfTheMachineTheGroupsAndTheLimits) {
    const std::string leaf = kUnified + kAppGroup;
    const std::string slice = kUnified + "/user.slice/user-1000.slice";
    // A group leaves its limit minus its usage plus inactive file cache: 2 GiB - 1 GiB + 256 MiB
    // in the cache row. Usage 4096 bytes past the limit gives 0 instead of wrapping round. The
    // version 1 row counts total_inactive_file, 512 MiB, and not inactive_file, 999. Where the
    // process's own group says "max", the parent slice still leaves 3 GiB - 1 GiB.
    struct Case {
        const char* name;
        FakeSystem system;
        std::uint64_t expected;
    } cases[] = {
        {"no control groups at all", {}, 8 * kGiB},
        {"v2 without a limit",
         {"0::" + kAppGroup + "\n",
          kUnifiedMount,
          {{leaf + "/memory.max", "max\n"}, {leaf + "/memory.current", "524288000\n"}}},
         8 * kGiB},
        {"v2 limit below the machine's",
         {"0::" + kAppGroup + "\n",
          kUnifiedMount,
          {{leaf + "/memory.max", "2147483648\n"}, {leaf + "/memory.current", "536870912\n"}}},
         2 * kGiB - 512 * kMiB},
        {"v2 limit above the machine's",
         {"0::" + kAppGroup + "\n",
          kUnifiedMount,
          {{leaf + "/memory.max", std::to_string(64 * kGiB)},
           {leaf + "/memory.current", "536870912\n"}}},
         8 * kGiB},
        {"v2 file cache not used lately counts as free",
         {"0::" + kAppGroup + "\n",
          kUnifiedMount,
          {{leaf + "/memory.max", "2147483648\n"},
           {leaf + "/memory.current", "1073741824\n"},
           {leaf + "/memory.stat", "anon 536870912\nfile 536870912\ninactive_file 268435456\n"}}},
         1 * kGiB + 256 * kMiB},
        {"v2 limit of a parent slice binds the process",
         {"0::" + kAppGroup + "\n",
          kUnifiedMount,
          {{leaf + "/memory.max", "max\n"},
           {leaf + "/memory.current", "104857600\n"},
           {slice + "/memory.max", "3221225472\n"},
           {slice + "/memory.current", "1073741824\n"}}},
         2 * kGiB},
        {"v2 usage past the limit leaves nothing",
         {"0::" + kAppGroup + "\n",
          kUnifiedMount,
          {{leaf + "/memory.max", "1073741824\n"}, {leaf + "/memory.current", "1073745920\n"}}},
         0},
        {"v2 in a container that sees its own group as the root",
         {"0::/\n",
          "40 30 0:26 /docker/abc /sys/fs/cgroup ro,nosuid - cgroup2 cgroup2 rw\n",
          {{kUnified + "/memory.max", "1073741824\n"}, {kUnified + "/memory.current", "0\n"}}},
         1 * kGiB},
        {"v2 mount point with a space",
         {"0::/app\n",
          "30 23 0:26 / /run/my\\040cgroups rw - cgroup2 cgroup2 rw\n",
          {{"/run/my cgroups/app/memory.max", "1073741824\n"},
           {"/run/my cgroups/app/memory.current", "0\n"}}},
         1 * kGiB},
        {"v1 memory controller with a limit",
         {"12:cpu,cpuacct:/\n5:memory:/docker/abc\n1:name=systemd:/docker/abc\n",
          kMemoryMount,
          {{kMemory + "/docker/abc/memory.limit_in_bytes", "3221225472\n"},
           {kMemory + "/docker/abc/memory.usage_in_bytes", "1073741824\n"},
           {kMemory + "/docker/abc/memory.stat",
            "cache 0\ninactive_file 999\ntotal_inactive_file 536870912\n"}}},
         2 * kGiB + 512 * kMiB},
        {"v1 unlimited",
         {"5:memory:/user.slice\n",
          kMemoryMount,
          {{kMemory + "/user.slice/memory.limit_in_bytes", "9223372036854771712\n"},
           {kMemory + "/user.slice/memory.usage_in_bytes", "1073741824\n"}}},
         8 * kGiB},
        {"v1 mount that shows only the container's part",
         {"5:memory:/docker/abc\n",
          "35 30 0:31 /docker/abc /sys/fs/cgroup/memory ro - cgroup cgroup rw,memory\n",
          {{kMemory + "/memory.limit_in_bytes", "1073741824\n"},
           {kMemory + "/memory.usage_in_bytes", "536870912\n"}}},
         512 * kMiB},
        {"v1 mount of other controllers only",
         {"4:cpu,cpuacct:/x\n",
          "35 30 0:31 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu,cpuacct\n",
          {{"/sys/fs/cgroup/cpu/x/memory.limit_in_bytes", "1073741824\n"}}},
         8 * kGiB},
        {"address-space limit", {{}, {}, {}, 1 * kGiB}, 1 * kGiB - 700 * kMiB},
        {"data-size limit", {{}, {}, {}, {}, 2 * kGiB}, 2 * kGiB - 300 * kMiB},
        {"address space already used up", {{}, {}, {}, 512 * kMiB}, 0},
        {"both kinds, the group's is least",
         {"0::/app\n",
          kUnifiedMount,
          {{kUnified + "/app/memory.max", "1073741824\n"},
           {kUnified + "/app/memory.current", "0\n"}},
          4 * kGiB,
          4 * kGiB},
         1 * kGiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(budget(c.system), c.expected);
    }
}

TEST(MemoryBudgetOfThisProcess, IsNoMoreThanTheMachineHasAvailable) {
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    std::uint64_t available = 0;
    while (std::getline(meminfo, line)) {
        // rfind at position 0 is a prefix test. The label is 13 characters long; stoull skips the
        // blanks after it and stops before "kB", and the factor turns kB into bytes.
        if (line.rfind("MemAvailable:", 0) == 0)
            available = std::stoull(line.substr(13)) * 1024;
    }
    const std::uint64_t budget = availableMemoryBytes();
    EXPECT_GT(budget, 0u);
    // The value is still 0 when the file has no such line, and then there is no upper bound to
    // compare with.
    if (available != 0) {
        // MemAvailable moves between the two readings; a margin keeps the test steady.
        EXPECT_LE(budget, available + 64 * kMiB);
    }
}

}  // namespace
}  // namespace kelvaro::files
