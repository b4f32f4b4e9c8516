#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The file primitives the logic uses. Every system call they make goes through the table in
// platform/posix/system_calls.h; the program uses the kernel's, the tests put a layer of their
// own in between that can make any step fail.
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

// Writes bytes to path so that at every moment the target is either the old file or the new
// one, complete. A symbolic link is followed to the file it finally names, which is created
// when missing. A target without write permission is refused. Other names of a hard-linked
// target keep the old bytes: the new file replaces this name only.
//
// On Linux the bytes go to an unnamed file in the target's folder that gets a name only once
// it is complete, so a process killed meanwhile leaves nothing behind. Where the file system
// has no unnamed files, a hidden temporary ".NAME.kelvaro-XXXXXX" is used instead; such
// temporaries that are older than the running program are leftovers of a killed save and are
// removed before the next save into their folder.
//
// The rename is made durable by syncing the folder, unless the caller writes many files into one
// folder and syncs it once after the last (syncFolderOf).
[[nodiscard]] std::optional<Error> replaceFile(const std::string& path,
                                               const std::vector<std::uint8_t>& bytes,
                                               FolderSync folderSync = FolderSync::EachFile);

// Makes the renames into the folder that holds `path` durable.
void syncFolderOf(const std::string& path);

// Where the memory figures come from. The defaults describe the running process.
struct MemorySources {
    std::string proc = "/proc";  // holds meminfo and self/{cgroup,mountinfo,status}
    std::string mountPrefix;     // put before every mount point that mountinfo names
    std::optional<std::uint64_t> addressSpaceLimit;  // RLIMIT_AS, when set
    std::optional<std::uint64_t> dataLimit;          // RLIMIT_DATA, when set
};

// Memory this process can still take, for refusing work that cannot fit: the least of the
// machine's available memory (reclaimable caches included), what the memory limits of the
// process's control groups leave (their reclaimable file cache counted as free), and the room
// left below the address-space and data-size limits.
[[nodiscard]] std::uint64_t availableMemoryBytes();
[[nodiscard]] std::uint64_t availableMemoryBytes(const MemorySources& sources);

// The German reason shown to the user for an errno value.
[[nodiscard]] std::string reasonText(int errnoValue);

}  // namespace kelvaro::files
