#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The file primitives the logic uses. Every system call they make that can fail goes through the
// table in each layer's system_calls.h (platform/posix, platform/windows); the program uses the
// system's, the tests put a layer of their own in between that can make any step fail.
namespace kelvaro::files {

// Why a file could not be read or written, in terms every platform's file layer can give. The
// words the user reads are made from the kind in one place above the file layers
// (messages/file_errors.h), so they are the same whichever layer found the fault.
enum class ErrorKind {
    NotFound,        // the file, or a folder on its path, does not exist
    AccessDenied,    // the system refused: permissions, a locked file
    WriteProtected,  // the file itself is marked as protected against writing
    ReadOnlyVolume,  // the file system does not allow writing at all
    NoSpace,         // the disk is full or the user's quota is used up
    IsFolder,        // a folder where a file was meant
    PathNotFolder,   // a part of the path that should be a folder is a file
    NotRegularFile,  // a device or pipe, which has no end to read up to
    Socket,          // a socket: nothing is written into one
    BlockDevice,     // a whole disk or partition: never written over
    NameTooLong,     // a name longer than the file system takes
    TooManyLinks,    // symbolic links in a circle, or too deeply chained
    TooLarge,        // larger than the file system or the process may make a file
    PipeClosed,      // the reading end of a pipe went away while writing
    InputOutput,     // the device reported a read or write fault
    OutOfMemory,     // no memory for the bytes, or a file larger than the memory left
    Other,           // none of these: `detail` holds the system's own words
};

struct Error {
    ErrorKind kind = ErrorKind::Other;
    std::string path;    // the file concerned, after symbolic links; "" when none
    std::string detail;  // Other: the system's description of the fault
};

struct ReadResult {
    std::vector<std::uint8_t> bytes;
    std::optional<Error> error;
};

// The whole file. The error says why it could not be read (missing, no permission, a folder,
// too large for memory).
[[nodiscard]] ReadResult readWholeFile(const std::string& path);

enum class FolderSync { EachFile, ByCaller };

// Writes bytes to path, by what the path finally names (symbolic links are followed):
//
// - A regular file is replaced so that at every moment the target is either the old file or the
//   new one, complete. A path that names nothing yet is created the same way. A target without
//   write permission is refused. Other names of a hard-linked target keep the old bytes: the new
//   file replaces this name only.
// - A named pipe or a character device is opened and written into as it is, as any program
//   writing to a path does: no temporary, no rename, and no failure where it cannot be synced.
// - A folder, a socket or a block device is refused (IsFolder, Socket, BlockDevice) and nothing
//   is changed.
//
// On Linux the bytes of a replacement go to an unnamed file in the target's folder that gets a
// name only once it is complete, so a process killed meanwhile leaves nothing behind. Where the
// file system has no unnamed files, a hidden temporary ".NAME.kelvaro-XXXXXX" is used instead;
// such temporaries that are older than the running program are leftovers of a killed save and
// are removed before the next save into their folder.
//
// The rename is made durable by syncing the folder, unless the caller writes many files into one
// folder and syncs it once after the last (syncFolderOf).
[[nodiscard]] std::optional<Error> replaceFile(const std::string& path,
                                               const std::vector<std::uint8_t>& bytes,
                                               FolderSync folderSync = FolderSync::EachFile);

// Writes bytes to the process's standard output, whatever it is (a pipe, a terminal, a file),
// all of them or an error. A reader that went away is PipeClosed; the process is not killed for it.
[[nodiscard]] std::optional<Error> writeStandardOutput(const std::vector<std::uint8_t>& bytes);

// Whether standard output is a terminal, where binary data would only garble the screen.
[[nodiscard]] bool standardOutputIsTerminal();

// The kinds of existing target that replaceFile refuses on this system, in the order --help
// names them: a folder everywhere, and sockets and block devices where the system has them.
[[nodiscard]] std::span<const ErrorKind> refusedTargetKinds();

// Makes the renames into the folder that holds `path` durable.
void syncFolderOf(const std::string& path);

// What the memory budget is made of, in bytes, each figure where the system has it. Each file
// layer reads them from its own system (memorySources); what the process may still take is the
// least of them.
struct MemorySources {
    // The machine's available memory, caches it can give back included.
    std::optional<std::uint64_t> machine;
    // The room left under each limit the process is held to: control groups and resource limits,
    // or a job object.
    std::vector<std::uint64_t> limits;
};

// The figures of the running process, as its system gives them.
[[nodiscard]] MemorySources memorySources();

// Memory this process can still take, for refusing work that cannot fit: the least of the
// machine's available memory and the room under every limit of the process.
[[nodiscard]] std::uint64_t availableMemoryBytes();
[[nodiscard]] inline std::uint64_t availableMemoryBytes(const MemorySources& sources) {
    std::uint64_t least = sources.machine.value_or(UINT64_MAX);
    for (const std::uint64_t limit : sources.limits)
        least = limit < least ? limit : least;
    return least;
}

}  // namespace kelvaro::files
