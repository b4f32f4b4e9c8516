#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <system_error>

#include "platform/files.h"
#include "platform/files_testing.h"

namespace kelvaro::files {
namespace {

constexpr std::size_t kStepCount = 6;

// One slot per step, 0 when no fault is pending. Atomics because a test may arm a fault while
// a worker thread happens to be touching files.
std::array<std::atomic<int>, kStepCount> pendingFaults{};

int takeFault(testing::Step step) {
    return pendingFaults[static_cast<std::size_t>(step)].exchange(0);
}

Error errorFrom(int code) {
    return Error{code, reasonText(code)};
}

// Closes on every early return of the read path, where a failing close changes nothing.
struct ReadDescriptor {
    int fd = -1;
    ~ReadDescriptor() {
        if (fd >= 0)
            ::close(fd);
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

// Saving through a symbolic link must update the file it points to; renaming over the link
// itself would silently turn it into a plain file.
std::string resolveLink(const std::string& path) {
    struct stat linkStat {};
    if (::lstat(path.c_str(), &linkStat) != 0 || !S_ISLNK(linkStat.st_mode))
        return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr)
        return path;
    std::string resolved(real);
    std::free(real);
    return resolved;
}

// O_EXCL with our own random names instead of mkstemp: mkstemp fixes the mode at 0600, while
// open's 0666 lets the process's umask decide, as for any other new file.
int createTemporary(const std::string& folder, const std::string& name, std::string& tempPath) {
    // Keeps the temporary's name within NAME_MAX even when the target's name is near it.
    constexpr std::size_t kMaxNameStem = 240;
    constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr int kAttempts = 100;
    constexpr int kSuffixLength = 6;

    thread_local std::mt19937_64 random{std::random_device{}()};
    const std::string prefix =
        (folder == "/" ? std::string("/.") : folder + "/.") + name.substr(0, kMaxNameStem) + ".";
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        tempPath = prefix;
        for (int i = 0; i < kSuffixLength; ++i) {
            tempPath += kAlphabet[random() % kAlphabet.size()];
        }
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Returns 0 or the errno of the failure.
int writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    std::size_t limit = size;
    const int injected = takeFault(testing::Step::Write);
    if (injected != 0)
        limit = size / 2;
    std::size_t written = 0;
    while (written < limit) {
        const ssize_t n = ::write(fd, data + written, limit - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        written += static_cast<std::size_t>(n);
    }
    return injected;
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

}  // namespace

std::string reasonText(int errnoValue) {
    switch (errnoValue) {
        case ENOENT:
            return "Datei oder Ordner nicht gefunden";
        case EACCES:
        case EPERM:
            return "Zugriff verweigert";
        case ENOSPC:
        case EDQUOT:
            return "Kein Speicherplatz mehr auf dem Datenträger";
        case EROFS:
            return "Schreibgeschützter Datenträger";
        case EISDIR:
            return "Ist ein Ordner";
        case ENOTDIR:
            return "Ein Teil des Pfades ist kein Ordner";
        case ENAMETOOLONG:
            return "Dateiname zu lang";
        case EIO:
            return "Ein-/Ausgabefehler";
        case ENOMEM:
            return "Nicht genug Arbeitsspeicher";
        default:
            // generic_category is thread-safe, unlike strerror.
            return "Fehler: " + std::generic_category().message(errnoValue);
    }
}

ReadResult readWholeFile(const std::string& path) {
    ReadResult result;
    auto fail = [&result](int code) {
        result.bytes = {};
        result.error = errorFrom(code);
        return std::move(result);
    };

    ReadDescriptor file;
    // O_NONBLOCK: a named pipe chosen by mistake must not hang the program in open.
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (file.fd < 0)
        return fail(errno);
    struct stat info {};
    if (::fstat(file.fd, &info) != 0)
        return fail(errno);
    if (S_ISDIR(info.st_mode))
        return fail(EISDIR);
    if (!S_ISREG(info.st_mode)) {
        // Devices and pipes have no end to read up to.
        result.error = Error{EINVAL, "Keine gewöhnliche Datei"};
        return result;
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    // Linux overcommits: a buffer larger than the free memory would be handed out and the
    // process killed while filling it, so the limit is checked before asking.
    if (size > availableMemoryBytes() || size > result.bytes.max_size())
        return fail(ENOMEM);

    try {
        result.bytes.resize(static_cast<std::size_t>(size));
        std::size_t filled = 0;
        std::array<std::uint8_t, 4096> spare{};
        for (;;) {
            // Reads on past the size fstat gave, in case the file grew meanwhile.
            const bool intoSpare = filled == result.bytes.size();
            std::uint8_t* destination = intoSpare ? spare.data() : result.bytes.data() + filled;
            const std::size_t room = intoSpare ? spare.size() : result.bytes.size() - filled;
            if (const int injected = takeFault(testing::Step::Read); injected != 0) {
                return fail(injected);
            }
            const ssize_t n = ::read(file.fd, destination, room);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return fail(errno);
            }
            if (n == 0)
                break;
            if (intoSpare)
                result.bytes.insert(result.bytes.end(), spare.begin(), spare.begin() + n);
            filled += static_cast<std::size_t>(n);
        }
        result.bytes.resize(filled);
    } catch (const std::bad_alloc&) {
        return fail(ENOMEM);
    }
    return result;
}

std::optional<Error> replaceFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                                 FolderSync folderSync) {
    if (path.empty())
        return errorFrom(ENOENT);
    const std::string target = resolveLink(path);
    const std::string name = nameOf(target);
    if (name.empty())
        return errorFrom(EISDIR);
    const std::string folder = folderOf(target);

    struct stat targetInfo {};
    const bool targetExists = ::stat(target.c_str(), &targetInfo) == 0;
    if (targetExists && S_ISDIR(targetInfo.st_mode))
        return errorFrom(EISDIR);

    if (const int injected = takeFault(testing::Step::Create); injected != 0) {
        return errorFrom(injected);
    }
    std::string tempPath;
    const int fd = createTemporary(folder, name, tempPath);
    if (fd < 0)
        return errorFrom(errno);
    auto discard = [&tempPath](int code) {
        ::unlink(tempPath.c_str());
        return errorFrom(code);
    };

    // A replaced file keeps its permissions; failing to copy them is no reason to lose the save.
    if (targetExists)
        ::fchmod(fd, targetInfo.st_mode & 07777);

    if (const int code = writeAll(fd, bytes.data(), bytes.size()); code != 0) {
        ::close(fd);
        return discard(code);
    }
    int syncError = takeFault(testing::Step::Sync);
    // EINVAL: the file system offers no syncing at all; there is nothing more to wait for.
    if (syncError == 0 && ::fsync(fd) != 0 && errno != EINVAL)
        syncError = errno;
    if (syncError != 0) {
        ::close(fd);
        return discard(syncError);
    }
    int closeError = takeFault(testing::Step::Close);
    // After EINTR Linux has closed the descriptor anyway, and the data is already synced.
    if (::close(fd) != 0 && errno != EINTR && closeError == 0)
        closeError = errno;
    if (closeError != 0)
        return discard(closeError);

    int renameError = takeFault(testing::Step::Rename);
    if (renameError == 0 && ::rename(tempPath.c_str(), target.c_str()) != 0)
        renameError = errno;
    if (renameError != 0)
        return discard(renameError);

    if (folderSync == FolderSync::EachFile)
        syncFolder(folder);
    return std::nullopt;
}

void syncFolderOf(const std::string& path) {
    syncFolder(folderOf(resolveLink(path)));
}

std::uint64_t availableMemoryBytes() {
    if (std::FILE* meminfo = std::fopen("/proc/meminfo", "re")) {
        char line[256];
        unsigned long long kibibytes = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, meminfo) != nullptr) {
            found = std::sscanf(line, "MemAvailable: %llu kB", &kibibytes) == 1;
        }
        std::fclose(meminfo);
        if (found)
            return static_cast<std::uint64_t>(kibibytes) * 1024;
    }
    // Older kernels: free pages only, which undercounts the reclaimable caches.
    const long pages = ::sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return UINT64_MAX;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

namespace testing {

void failNext(Step step, int errnoValue) {
    pendingFaults[static_cast<std::size_t>(step)].store(errnoValue);
}

void clearFaults() {
    for (std::atomic<int>& fault : pendingFaults)
        fault.store(0);
}

}  // namespace testing
}  // namespace kelvaro::files
