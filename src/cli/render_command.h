#pragma once

#include <cstdio>

#include "cli/command_line.h"

namespace kelvaro::cli {

enum ExitStatus : int { kSuccess = 0, kFailure = 1, kUsage = 2 };

// Reads the project as "Projekt laden" does and writes the pictures or the GIF the command asks
// for, without a display. The pictures stop at the first file that cannot be written; a GIF
// named "-" goes to standard output. Messages go to `messages`; a progress line too when
// `progressLine`. Returns the exit status.
[[nodiscard]] int runRenderCommand(const CommandLine& command, std::FILE* messages,
                                   bool progressLine);

// Everything the command line asks for that needs no window: the help and the version on
// standard output (status 1 when they could not be written completely), a usage error, or a
// render. Returns the exit status.
[[nodiscard]] int runWithoutWindow(const CommandLine& command, std::FILE* messages,
                                   bool progressLine);

// The message and status of a wrong call.
[[nodiscard]] int reportUsageError(const CommandLine& command, std::FILE* messages);

}  // namespace kelvaro::cli
