#pragma once

#ifndef NOMINMAX
#define NOMINMAX  // std::min stays usable beside it
#endif
#include <windows.h>

#include <cstdint>
#include <optional>

namespace kelvaro::files {

// The room a job object's memory limits leave this process, from the job's figures and, where
// known, the memory the process has committed; nothing when the job sets no memory limit. A
// limit on the whole job counts against the job's use; the only figure of that use every Windows
// version gives is its peak, which is never below the current use, so the room is never
// overstated.
[[nodiscard]] std::optional<std::uint64_t> roomUnderJobLimits(
    const JOBOBJECT_EXTENDED_LIMIT_INFORMATION& job, std::optional<std::uint64_t> committed);

}  // namespace kelvaro::files
