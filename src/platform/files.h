#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The file primitives the logic uses. The program links the POSIX implementation; the tests
// link it too, through a wrapper that can make any step fail.
namespace kelvaro::files {

struct Error {
    int code = 0;        // errno
    std::string reason;  // German, for the user
};

struct ReadResult {
    std::vector<std::uint8_t> bytes;
    std::optional<Error> error;
};

// The whole file. The error says why it could not be read (missing, no permission, a folder,
// too large for memory).
[[nodiscard]] ReadResult readWholeFile(const std::string& path);

enum class FolderSync { EachFile, ByCaller };

// A new file beside the target, every byte written and flushed to disk, then renamed over the
// target. On any failure the target is untouched and the temporary file is gone. The rename is
// made durable by syncing the folder, unless the caller writes many files into one folder and
// syncs it once after the last (syncFolderOf).
[[nodiscard]] std::optional<Error> replaceFile(const std::string& path,
                                               const std::vector<std::uint8_t>& bytes,
                                               FolderSync folderSync = FolderSync::EachFile);

// Makes the renames into the folder that holds `path` durable.
void syncFolderOf(const std::string& path);

// Available memory, for refusing work that cannot fit. Includes what the kernel can reclaim.
[[nodiscard]] std::uint64_t availableMemoryBytes();

// The German reason shown to the user for an errno value.
[[nodiscard]] std::string reasonText(int errnoValue);

}  // namespace kelvaro::files
