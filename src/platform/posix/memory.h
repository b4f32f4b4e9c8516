#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/files.h"

namespace kelvaro::files {

// Where Linux keeps the memory figures. The defaults describe the running process; tests point
// them at a made-up tree.
struct ProcSources {
    std::string proc = "/proc";  // holds meminfo and self/{cgroup,mountinfo,status}
    std::string mountPrefix;     // put before every mount point that mountinfo names
    std::optional<std::uint64_t> addressSpaceLimit;  // RLIMIT_AS, when set
    std::optional<std::uint64_t> dataLimit;          // RLIMIT_DATA, when set
};

// The machine's available memory (reclaimable caches included), what the memory limits of the
// process's control groups leave (their reclaimable file cache counted as free), and the room
// left below the address-space and data-size limits.
[[nodiscard]] MemorySources memorySourcesFrom(const ProcSources& sources);

}  // namespace kelvaro::files
