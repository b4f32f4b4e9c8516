/*
 * Puts a layer between the file code and the kernel that can make single system calls fail on
 * demand. The free functions at the end forward to one static FaultLayer, which installs itself
 * when first used; its overrides consult fault() or the path sets and then either return -1 with
 * errno set or hand the call to the base class. An armed error is used up when it strikes, while
 * denied folders and unreadable paths stay until clearFaults. The shared state is guarded by one
 * mutex, which is released before the real system call runs.
 */
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/files_testing.h"
#include "platform/posix/system_calls.h"

namespace kelvaro::files::testing {
namespace {

// Size of the table that index() addresses by the numeric value of a Step, so those values must
// lie in 0 to 6.
constexpr std::size_t kStepCount = 7;

// Gives "." for "a.txt", "/" for "/a.txt" and "/tmp/x" for "/tmp/x/a.txt". The result is looked up
// as text in readOnlyFolders_, so a test must spell a folder as the file code does.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// "/tmp/x//" becomes "/tmp/x"; the size check keeps the root "/" from becoming empty.
std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// Passes every call to the kernel unless a fault is armed for its step.
class FaultLayer : public SystemCalls {
public:
    FaultLayer() { installSystemCalls(this); }
    ~FaultLayer() override { installSystemCalls(nullptr); }
    // A copy would not be the installed object, yet its destructor would uninstall the one that
    // is.
    FaultLayer(const FaultLayer&) = delete;
    FaultLayer& operator=(const FaultLayer&) = delete;

    // Holds one error per step: a second call before the first has struck replaces it, and 0
    // disarms the step.
    void failNext(Step step, int errnoValue) {
        std::lock_guard lock(mutex_);
        pending_[index(step)] = errnoValue;
    }
    void killAt(Step step) {
        std::lock_guard lock(mutex_);
        killAt_ = step;
    }
    void denyWritesIn(const std::string& folder) {
        std::lock_guard lock(mutex_);
        readOnlyFolders_.insert(withoutTrailingSlash(folder));
    }
    void denyReading(const std::string& path) {
        std::lock_guard lock(mutex_);
        unreadable_.insert(path);
    }
    void refuseUnnamedFiles() {
        std::lock_guard lock(mutex_);
        refuseUnnamed_ = true;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        pending_ = {};
        killAt_.reset();
        readOnlyFolders_.clear();
        unreadable_.clear();
        refuseUnnamed_ = false;
        // Left standing, the second half of a split write would fail the first write of the next
        // test.
        writeErrorAfterPart_ = 0;
    }

    int open(const char* path, int flags, mode_t mode) override {
        // On Linux O_TMPFILE includes the O_DIRECTORY bit, so testing for any common bit would
        // also match the plain opening of a folder.
        const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
        if (unnamed || (flags & O_CREAT) != 0) {
            // For an unnamed file the path is the folder itself, not a name inside it.
            const std::string folder = unnamed ? withoutTrailingSlash(path) : folderOf(path);
            if (const int code = fault(Step::Create, folder); code != 0)
                return failWith(code);
            if (unnamed && unnamedRefused())
                return failWith(EOPNOTSUPP);
        } else if (unreadable(path)) {
            return failWith(EACCES);
        }
        return SystemCalls::open(path, flags, mode);
    }

    ssize_t read(int fd, void* buffer, std::size_t size) override {
        if (const int code = fault(Step::Read, {}); code != 0)
            return failWith(code);
        return SystemCalls::read(fd, buffer, size);
    }

    ssize_t write(int fd, const void* data, std::size_t size) override {
        int code = 0;
        {
            // The rest of a split write comes due before any new fault is looked up, on whichever
            // descriptor is written next.
            std::lock_guard lock(mutex_);
            code = writeErrorAfterPart_;
            writeErrorAfterPart_ = 0;
        }
        if (code != 0)
            return failWith(code);
        code = fault(Step::Write, {});
        if (code == 0)
            return SystemCalls::write(fd, data, size);
        // Half of the data reaches the disk before the device is full.
        if (size / 2 == 0)
            return failWith(code);
        {
            std::lock_guard lock(mutex_);
            // The caller first sees a short count, then the error. With ENOSPC armed, a write of
            // 4096 bytes returns 2048 and the following write returns -1. Sizes 0 and 1 have no
            // half and fail at once.
            writeErrorAfterPart_ = code;
        }
        return SystemCalls::write(fd, data, size / 2);
    }

    int fsync(int fd) override {
        if (const int code = fault(Step::Sync, {}); code != 0)
            return failWith(code);
        return SystemCalls::fsync(fd);
    }

    int close(int fd) override {
        const int code = fault(Step::Close, {});
        // The descriptor is really closed even when a failure is reported, so none leaks; errno is
        // set afterwards, where close cannot overwrite it.
        const int result = SystemCalls::close(fd);
        return code != 0 ? failWith(code) : result;
    }

    int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) override {
        if (const int code = fault(Step::Link, folderOf(to)); code != 0)
            return failWith(code);
        return SystemCalls::linkat(fromFolder, from, toFolder, to, flags);
    }

    int rename(const char* from, const char* to) override {
        // A rename also removes a name from the source folder. This check comes first, so a denied
        // source leaves an armed Rename fault unused.
        if (writesDenied(folderOf(from)))
            return failWith(EACCES);
        if (const int code = fault(Step::Rename, folderOf(to)); code != 0)
            return failWith(code);
        return SystemCalls::rename(from, to);
    }

    int unlink(const char* path) override {
        if (writesDenied(folderOf(path)))
            return failWith(EACCES);
        return SystemCalls::unlink(path);
    }

private:
    static std::size_t index(Step step) { return static_cast<std::size_t>(step); }

    static int failWith(int code) {
        errno = code;
        return -1;
    }

    // The errno the step fails with, 0 to let it through. `folder`: where the step makes a
    // name, for the read-only folders.
    int fault(Step step, const std::string& folder) {
        std::lock_guard lock(mutex_);
        // An empty killAt_ equals no step. SIGKILL cannot be caught, so no destructor or exit
        // handler tidies up, as in a real crash.
        if (killAt_ == step)
            ::kill(::getpid(), SIGKILL);
        if (const int code = pending_[index(step)]; code != 0) {
            pending_[index(step)] = 0;
            return code;
        }
        if (!folder.empty() && readOnlyFolders_.count(folder) != 0)
            return EACCES;
        return 0;
    }

    bool writesDenied(const std::string& folder) {
        std::lock_guard lock(mutex_);
        return readOnlyFolders_.count(folder) != 0;
    }
    bool unreadable(const std::string& path) {
        std::lock_guard lock(mutex_);
        return unreadable_.count(path) != 0;
    }
    bool unnamedRefused() {
        std::lock_guard lock(mutex_);
        return refuseUnnamed_;
    }

    std::mutex mutex_;
    std::array<int, kStepCount> pending_{};
    std::optional<Step> killAt_;
    std::set<std::string> readOnlyFolders_;
    std::set<std::string> unreadable_;
    bool refuseUnnamed_ = false;
    int writeErrorAfterPart_ = 0;
};

// Built on the first call, so the real system calls stay in place until a test arms or clears
// something.
FaultLayer& layer() {
    static FaultLayer instance;
    return instance;
}

}  // namespace

void failNext(Step step, int errnoValue) {
    layer().failNext(step, errnoValue);
}

void killAt(Step step) {
    layer().killAt(step);
}

void denyWritesIn(const std::string& folder) {
    layer().denyWritesIn(folder);
}

void denyReading(const std::string& path) {
    layer().denyReading(path);
}

void refuseUnnamedFiles() {
    layer().refuseUnnamedFiles();
}

void clearFaults() {
    layer().clear();
}

}  // namespace kelvaro::files::testing
