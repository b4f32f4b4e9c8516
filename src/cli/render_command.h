#pragma once

#include <cstdio>

#include "cli/command_line.h"

namespace kelvaro::cli {

enum ExitStatus : int { kSuccess = 0, kFailure = 1, kUsage = 2 };

// Reads the project as "Projekt laden" does and writes the pictures or the GIF the command asks
// for, without a display. Messages go to `messages`; a progress line too when `progressLine`.
// Returns the exit status.
[[nodiscard]] int runRenderCommand(const CommandLine& command, std::FILE* messages,
                                   bool progressLine);

}  // namespace kelvaro::cli
