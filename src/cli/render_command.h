#pragma once

#include <cstdio>
#include <string_view>

#include "cli/command_line.h"

namespace kelvaro::cli {

// Reads the project as "Projekt laden" does and writes the pictures or the GIF the command asks
// for, without a display. The pictures stop at the first file that cannot be written; a GIF
// named "-" goes to standard output. Messages go to `messages`; a progress line too when
// `progressLine`. Returns the exit status.
[[nodiscard]] int runRenderCommand(const CommandLine& command, std::FILE* messages,
                                   bool progressLine);

// Everything the command line asks for that needs no window: the help and the version on
// standard output (status 1 when they could not be written completely), a usage error, or a
// render. `desktop` is what the help says of the desktop's options. Returns the exit status.
[[nodiscard]] int runWithoutWindow(const CommandLine& command, const DesktopOptions& desktop,
                                   std::FILE* messages, bool progressLine);

// Tells a wrong call in the one form all of them have; returns its status.
[[nodiscard]] int reportUsageError(std::string_view problem, std::FILE* messages);

}  // namespace kelvaro::cli
