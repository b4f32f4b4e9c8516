#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

// Which drops open a project. Every desktop turns what its system hands over into DroppedFiles
// and answers the drag by what this decides, so that the same files are taken everywhere.
namespace kelvaro::platform::desktop {

// A project's first line, by which a file that lost its name is still known.
inline constexpr std::string_view kProjectFirstLine = "[Image0]\r\n";

struct DroppedFile {
    // UTF-8; empty when the drop names no file on this machine (a web address, say).
    std::string path;
    // Up to `count` bytes from the start of the file. Only a regular file may be opened: a pipe
    // would block the window until someone writes into it, so anything else gives "".
    std::function<std::string(std::size_t count)> firstBytes;
};

// Whether the name ends in ".kvr", the ASCII letters in either case.
[[nodiscard]] bool hasProjectExtension(std::string_view path);

// Exactly one file, named as a project or else beginning as one. Its beginning is read only
// when the name does not tell already.
[[nodiscard]] bool isProjectDrop(std::span<const DroppedFile> files);

}  // namespace kelvaro::platform::desktop
