#pragma once

#include <span>
#include <string>

#include "platform/files.h"

// The words the user reads for a fault of the file layer. One table for every platform's file
// layer: each fills in the portable kind of files::Error, and the reason reads the same
// whichever of them found it.
namespace kelvaro::files {

// The reason in German, as it follows "konnte nicht … werden:" in a message that names the file.
[[nodiscard]] std::string describe(const Error& error);

// The kinds of target as a German list with their articles ("ein Ordner, ein Socket oder ein
// Blockgerät"), for telling the user what is never written over.
[[nodiscard]] std::string listOfTargets(std::span<const ErrorKind> kinds);

}  // namespace kelvaro::files
