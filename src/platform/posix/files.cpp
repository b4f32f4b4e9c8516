#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <new>
#include <random>
#include <set>
#include <string_view>
#include <system_error>

#include "platform/files.h"
#include "platform/posix/system_calls.h"
#include "platform/temporary_names.h"

namespace kelvaro::files {
namespace {

// As the kernel's own limit on links followed while resolving one path.
constexpr int kMaxLinksFollowed = 40;

// When this program started; temporaries of ours from before it are leftovers of a killed
// save. Set while the program loads, before anything can save. File systems stamp files from
// the coarse clock, which can lag the precise one by a tick: read from the same clock, a file
// written after the start never looks older than it.
const timespec kProgramStart = [] {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}();

ErrorKind kindOf(int code) {
    switch (code) {
        case ENOENT:
            return ErrorKind::NotFound;
        case EACCES:
        case EPERM:
            return ErrorKind::AccessDenied;
        case ENOSPC:
        case EDQUOT:
            return ErrorKind::NoSpace;
        case EROFS:
            return ErrorKind::ReadOnlyVolume;
        case EISDIR:
            return ErrorKind::IsFolder;
        case ENOTDIR:
            return ErrorKind::PathNotFolder;
        case ENAMETOOLONG:
            return ErrorKind::NameTooLong;
        case ELOOP:
            return ErrorKind::TooManyLinks;
        case EFBIG:
            return ErrorKind::TooLarge;
        case EPIPE:
            return ErrorKind::PipeClosed;
        case EIO:
            return ErrorKind::InputOutput;
        case ENOMEM:
            return ErrorKind::OutOfMemory;
        default:
            return ErrorKind::Other;
    }
}

// The one place errno values become the portable kinds; nothing above this file sees errno.
Error errorFrom(int code, const std::string& path) {
    Error error{kindOf(code), path, {}};
    // generic_category is thread-safe, unlike strerror.
    if (error.kind == ErrorKind::Other)
        error.detail = std::generic_category().message(code);
    return error;
}

// Closes on every early return, where a failing close changes nothing.
struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }
    void reset() {
        if (fd >= 0)
            systemCalls().close(fd);
        fd = -1;
    }
    int release() {
        const int taken = fd;
        fd = -1;
        return taken;
    }
};

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string inFolder(const std::string& folder, std::string_view name) {
    std::string path = folder == "/" ? std::string("/") : folder + "/";
    path += name;
    return path;
}

// Saving through a symbolic link must update the file it finally names; renaming over the
// link would turn it into a plain file. Returns 0 or the errno, ELOOP for a circle of links.
// A missing final name is no error: the save creates it (and fails if its folder is missing).
int followLinks(const std::string& path, std::string& target) {
    target = path;
    for (int followed = 0;; ++followed) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0)
            return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(info.st_mode))
            return 0;
        if (followed == kMaxLinksFollowed)
            return ELOOP;
        std::string text(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t length = ::readlink(target.c_str(), text.data(), text.size());
        if (length < 0)
            return errno;
        text.resize(static_cast<std::size_t>(length));
        target = text.starts_with('/') ? text : inFolder(folderOf(target), text);
    }
}

bool olderThanProgram(const timespec& modified) {
    return modified.tv_sec < kProgramStart.tv_sec ||
           (modified.tv_sec == kProgramStart.tv_sec && modified.tv_nsec < kProgramStart.tv_nsec);
}

// Removes temporaries of ours that a killed save left in the folder: plain files of this user,
// named by our pattern, last written before this program started, so no save still running
// (of this program or another one started since) can own them. A folder is looked through once
// per run: no leftover older than the program can appear in it later, and an export of
// thousands of files must not read the folder thousands of times.
void removeLeftovers(const std::string& folder) {
    static std::mutex mutex;
    static std::set<std::string> folderDone;
    {
        std::lock_guard lock(mutex);
        if (!folderDone.insert(folder).second)
            return;
    }
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr)
        return;
    const uid_t me = ::geteuid();
    while (const dirent* entry = ::readdir(listing)) {
        if (!isOurTemporaryName(entry->d_name))
            continue;
        struct stat info {};
        if (::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(info.st_mode) && info.st_uid == me && olderThanProgram(info.st_mtim))
            systemCalls().unlink(inFolder(folder, entry->d_name).c_str());
    }
    ::closedir(listing);
}

// Sets tempPath to a new name of our pattern beside the target; `attempt` says whether the
// name was free. O_EXCL with our own random names instead of mkstemp: mkstemp fixes the mode
// at 0600, while open's 0666 lets the process's umask decide, as for any other new file.
template <typename Attempt>
int withTemporaryName(const std::string& folder, const std::string& name, std::string& tempPath,
                      Attempt attempt) {
    constexpr int kAttempts = 100;
    const std::string prefix = inFolder(folder, temporaryStem(name));
    for (int i = 0; i < kAttempts; ++i) {
        tempPath = prefix + temporarySuffix();
        const int result = attempt(tempPath);
        if (result >= 0 || errno != EEXIST)
            return result;
    }
    errno = EEXIST;
    return -1;
}

int createNamedTemporary(const std::string& folder, const std::string& name,
                         std::string& tempPath) {
    return withTemporaryName(folder, name, tempPath, [](const std::string& candidate) {
        return systemCalls().open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    });
}

// Gives the unnamed file a temporary name. The usual way through /proc needs no privilege;
// AT_EMPTY_PATH is for systems without /proc mounted.
int nameUnnamedFile(int fd, const std::string& folder, const std::string& name,
                    std::string& tempPath) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const int result = withTemporaryName(folder, name, tempPath, [&](const std::string& candidate) {
        return systemCalls().linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(),
                                    AT_SYMLINK_FOLLOW);
    });
    if (result == 0 || errno != ENOENT)
        return result;
    return withTemporaryName(folder, name, tempPath, [&](const std::string& candidate) {
        return systemCalls().linkat(fd, "", AT_FDCWD, candidate.c_str(), AT_EMPTY_PATH);
    });
}

// Returns 0 or the errno of the failure.
int writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = systemCalls().write(fd, data + written, size - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

void syncFolder(const std::string& folder) {
    // Makes the rename itself durable. A folder that cannot be synced still holds the new file,
    // so a failure here is not worth failing the save for.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// A file the user protected against writing keeps its bytes, even where the folder would
// allow replacing it. Decided by the permission bits as a file manager shows them, so that
// the protection holds for root too, and by the kernel's own check for everyone else.
std::optional<Error> refusalToOverwrite(const std::string& target, const struct stat& info) {
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return Error{ErrorKind::WriteProtected, target, {}};
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES)
        return errorFrom(EACCES, target);
    return std::nullopt;
}

enum class Temporary { Unnamed, Named };

// Writes the bytes into a new file and leaves it, complete and synced, at tempPath.
// Returns 0 or the errno of the failure, having removed whatever it made.
int writeTemporary(Temporary kind, const std::string& folder, const std::string& name,
                   const struct stat* replaced, const std::vector<std::uint8_t>& bytes,
                   std::string& tempPath) {
    Descriptor file;
    if (kind == Temporary::Unnamed) {
        file.fd = systemCalls().open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    } else {
        file.fd = createNamedTemporary(folder, name, tempPath);
    }
    if (file.fd < 0)
        return errno;
    bool named = kind == Temporary::Named;
    auto discard = [&](int code) {
        file.reset();
        if (named)
            systemCalls().unlink(tempPath.c_str());
        return code;
    };

    // A replaced file keeps its owner and permissions where this process may give them;
    // failing to is no reason to lose the save.
    if (replaced != nullptr) {
        struct stat made {};
        if (::fstat(file.fd, &made) == 0 &&
            (made.st_uid != replaced->st_uid || made.st_gid != replaced->st_gid)) {
            [[maybe_unused]] const int ignored =
                ::fchown(file.fd, replaced->st_uid, replaced->st_gid);
        }
        ::fchmod(file.fd, replaced->st_mode & 07777);
    }

    if (const int code = writeAll(file.fd, bytes.data(), bytes.size()); code != 0)
        return discard(code);
    // EINVAL: the file system offers no syncing at all; there is nothing more to wait for.
    if (systemCalls().fsync(file.fd) != 0 && errno != EINVAL)
        return discard(errno);
    if (!named) {
        if (nameUnnamedFile(file.fd, folder, name, tempPath) != 0) {
            // Neither way of naming it works here (no /proc, no privilege): as unsupported.
            const int code = errno;
            return discard(code == ENOENT || code == EPERM ? EOPNOTSUPP : code);
        }
        named = true;
    }
    // After EINTR Linux has closed the descriptor anyway, and the data is already synced.
    if (systemCalls().close(file.release()) != 0 && errno != EINTR)
        return discard(errno);
    return 0;
}

// Errors by which a file system says it has no unnamed files (EISDIR: kernels that predate
// them read the flag as a request to open the folder).
bool unnamedFilesUnsupported(int code) {
    return code == EOPNOTSUPP || code == EISDIR || code == EINVAL;
}

// Writing into a pipe whose reader has gone raises SIGPIPE, which ends the process. While one of
// these lives the signal is held back in this thread, so the write fails with EPIPE instead, and
// a SIGPIPE that the write raised is taken out before the signal is let through again.
class PipeSignalHeld {
public:
    PipeSignalHeld() {
        ::sigemptyset(&pipeOnly_);
        ::sigaddset(&pipeOnly_, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipeOnly_, &previous_);
        sigset_t pending;
        ::sigpending(&pending);
        pendingBefore_ = ::sigismember(&pending, SIGPIPE) == 1;
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;
    ~PipeSignalHeld() {
        if (raised_ && !pendingBefore_) {
            const timespec noWait{};
            while (::sigtimedwait(&pipeOnly_, nullptr, &noWait) < 0 && errno == EINTR) {
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    // Records that a write failed with EPIPE, so the signal it raised is waiting.
    void noteRaised() { raised_ = true; }

private:
    sigset_t pipeOnly_{};
    sigset_t previous_{};
    bool pendingBefore_ = false;
    bool raised_ = false;
};

// Writes every byte into an open pipe, device or file as it is. Returns 0 or the errno.
int writeInPlace(int fd, const std::vector<std::uint8_t>& bytes, bool sync) {
    PipeSignalHeld held;
    const int code = writeAll(fd, bytes.data(), bytes.size());
    if (code == EPIPE)
        held.noteRaised();
    if (code != 0)
        return code;
    // Pipes and most devices cannot be synced and say so with EINVAL or EROFS: nothing to wait for.
    if (sync && systemCalls().fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        return errno;
    return 0;
}

enum class Target { Missing, Regular, InPlace, Refused };

Target targetKind(const struct stat& info) {
    if (S_ISREG(info.st_mode))
        return Target::Regular;
    if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode))
        return Target::InPlace;
    return Target::Refused;
}

Error refusal(const struct stat& info, const std::string& path) {
    if (S_ISDIR(info.st_mode))
        return Error{ErrorKind::IsFolder, path, {}};
    if (S_ISSOCK(info.st_mode))
        return Error{ErrorKind::Socket, path, {}};
    if (S_ISBLK(info.st_mode))
        return Error{ErrorKind::BlockDevice, path, {}};
    return Error{ErrorKind::NotRegularFile, path, {}};
}

// Opens the pipe or device the path names and writes into it. A named pipe waits here for its
// reader, as it does for any writer. Should the path have become a regular file since it was
// looked at, nothing is written and `becameRegular` is set, for the safe replace to take over.
std::optional<Error> writeIntoPipeOrDevice(const std::string& path,
                                           const std::vector<std::uint8_t>& bytes,
                                           bool& becameRegular) {
    becameRegular = false;
    Descriptor device;
    // No O_CREAT and no O_TRUNC: what is opened must already be there, and is not cut short.
    do {
        device.fd = systemCalls().open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY, 0);
    } while (device.fd < 0 && errno == EINTR);
    if (device.fd < 0)
        return errorFrom(errno, path);
    struct stat info {};
    if (::fstat(device.fd, &info) != 0)
        return errorFrom(errno, path);
    if (targetKind(info) == Target::Regular) {
        becameRegular = true;
        return std::nullopt;
    }
    if (targetKind(info) != Target::InPlace)
        return refusal(info, path);
    if (const int code = writeInPlace(device.fd, bytes, true); code != 0)
        return errorFrom(code, path);
    if (systemCalls().close(device.release()) != 0 && errno != EINTR)
        return errorFrom(errno, path);
    return std::nullopt;
}

// The safe replace of a regular file, or the creation of a missing one, at the final target
// of the links.
std::optional<Error> replaceRegularFile(const std::string& path,
                                        const std::vector<std::uint8_t>& bytes,
                                        FolderSync folderSync) {
    std::string target;
    if (const int code = followLinks(path, target); code != 0)
        return errorFrom(code, path);
    const std::string name = nameOf(target);
    if (name.empty())
        return Error{ErrorKind::IsFolder, target, {}};
    const std::string folder = folderOf(target);

    struct stat targetInfo {};
    const bool targetExists = ::stat(target.c_str(), &targetInfo) == 0;
    if (targetExists && targetKind(targetInfo) != Target::Regular)
        return refusal(targetInfo, target);
    if (targetExists) {
        if (std::optional<Error> refused = refusalToOverwrite(target, targetInfo))
            return refused;
    }
    removeLeftovers(folder);

    const struct stat* replaced = targetExists ? &targetInfo : nullptr;
    std::string tempPath;
    int code = writeTemporary(Temporary::Unnamed, folder, name, replaced, bytes, tempPath);
    if (unnamedFilesUnsupported(code))
        code = writeTemporary(Temporary::Named, folder, name, replaced, bytes, tempPath);
    if (code != 0)
        return errorFrom(code, target);

    if (systemCalls().rename(tempPath.c_str(), target.c_str()) != 0) {
        const int renameError = errno;
        systemCalls().unlink(tempPath.c_str());
        return errorFrom(renameError, target);
    }
    if (folderSync == FolderSync::EachFile)
        syncFolder(folder);
    return std::nullopt;
}

}  // namespace

ReadResult readWholeFile(const std::string& path) {
    ReadResult result;
    auto fail = [&](Error error) {
        result.bytes = {};
        result.error = std::move(error);
        return std::move(result);
    };
    auto failWith = [&](int code) { return fail(errorFrom(code, path)); };

    Descriptor file;
    // O_NONBLOCK: a named pipe chosen by mistake must not hang the program in open.
    file.fd = systemCalls().open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
    if (file.fd < 0)
        return failWith(errno);
    struct stat info {};
    if (::fstat(file.fd, &info) != 0)
        return failWith(errno);
    if (S_ISDIR(info.st_mode))
        return fail(Error{ErrorKind::IsFolder, path, {}});
    if (!S_ISREG(info.st_mode)) {
        // Devices and pipes have no end to read up to.
        return fail(Error{ErrorKind::NotRegularFile, path, {}});
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    // Linux overcommits: a buffer larger than the free memory would be handed out and the
    // process killed while filling it, so the limit is checked before asking.
    if (size > availableMemoryBytes() || size > result.bytes.max_size())
        return fail(Error{ErrorKind::OutOfMemory, path, {}});

    try {
        result.bytes.resize(static_cast<std::size_t>(size));
        std::size_t filled = 0;
        std::array<std::uint8_t, 4096> spare{};
        for (;;) {
            // Reads on past the size fstat gave, in case the file grew meanwhile.
            const bool intoSpare = filled == result.bytes.size();
            std::uint8_t* destination = intoSpare ? spare.data() : result.bytes.data() + filled;
            const std::size_t room = intoSpare ? spare.size() : result.bytes.size() - filled;
            const ssize_t n = systemCalls().read(file.fd, destination, room);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return failWith(errno);
            }
            if (n == 0)
                break;
            if (intoSpare)
                result.bytes.insert(result.bytes.end(), spare.begin(), spare.begin() + n);
            filled += static_cast<std::size_t>(n);
        }
        result.bytes.resize(filled);
    } catch (const std::bad_alloc&) {
        return fail(Error{ErrorKind::OutOfMemory, path, {}});
    }
    return result;
}

std::optional<Error> replaceFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                                 FolderSync folderSync) {
    if (path.empty())
        return errorFrom(ENOENT, path);
    // What the path finally names decides, as the kernel resolves it: this also reaches pipes
    // behind links that name no file, such as /dev/stdout's /proc/self/fd/1.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // Missing is no error: the save creates it (and fails if its folder is missing).
        if (errno != ENOENT)
            return errorFrom(errno, path);
    } else if (targetKind(info) == Target::InPlace) {
        bool becameRegular = false;
        std::optional<Error> error = writeIntoPipeOrDevice(path, bytes, becameRegular);
        if (!becameRegular)
            return error;
    } else if (targetKind(info) == Target::Refused) {
        return refusal(info, path);
    }
    return replaceRegularFile(path, bytes, folderSync);
}

std::optional<Error> writeStandardOutput(const std::vector<std::uint8_t>& bytes) {
    // Neither synced nor closed: it is the caller's stream, and a pipe or terminal cannot sync.
    if (const int code = writeInPlace(STDOUT_FILENO, bytes, false); code != 0)
        return errorFrom(code, {});
    return std::nullopt;
}

bool standardOutputIsTerminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

std::span<const ErrorKind> refusedTargetKinds() {
    static constexpr ErrorKind kRefused[] = {ErrorKind::IsFolder, ErrorKind::Socket,
                                             ErrorKind::BlockDevice};
    return kRefused;
}

void syncFolderOf(const std::string& path) {
    std::string target;
    if (followLinks(path, target) != 0)
        target = path;
    syncFolder(folderOf(target));
}

}  // namespace kelvaro::files
