/*
 * Makes single Windows file calls fail on demand, reporting through SetLastError what the system
 * would report. The free functions at the end arm one static FaultLayer, which installs itself
 * when first used; its overrides consult fault() or the path sets before they pass a call to the
 * base class. Paths arrive as UTF-16 and are brought to one UTF-8 spelling first, because folders
 * and files are matched as text. The shared state is guarded by one mutex, which is released
 * before the real call runs.
 */
#ifndef NOMINMAX
#define NOMINMAX  // std::min stays usable beside it
#endif
#include <windows.h>

#include <array>
#include <cerrno>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/files_testing.h"
#include "platform/windows/system_calls.h"

namespace kelvaro::files::testing {
namespace {

// No override here asks for Step::Link, but its slot still counts, since index() uses the numeric
// value of the Step.
constexpr std::size_t kStepCount = 7;
// The exit status of a process killed at a step, as TerminateProcess gives it.
constexpr UINT kKilledStatus = 9;

// With length -1 the size includes the closing null: "a.txt" needs 6 bytes, the string gets 5, and
// the second call writes its null over the string's own terminator. If the conversion fails, size
// is 0 and the result stays empty.
std::string utf8Of(const wchar_t* text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
    return result;
}

// Tests name folders with either slash, and long paths reach the system with the \\?\ prefix.
std::string comparable(std::string path) {
    // "\\?\C:\x/" becomes "C:\x". A drive root loses its backslash too: "C:\" becomes "C:", which
    // is also what folderOf gives for "C:\a.txt", so the two still match. Letter case is kept, so
    // a test must use the case the file code uses.
    if (path.starts_with("\\\\?\\"))
        path.erase(0, 4);
    for (char& c : path) {
        if (c == '/')
            c = '\\';
    }
    while (path.size() > 1 && path.back() == '\\')
        path.pop_back();
    return path;
}

std::string folderOf(const wchar_t* path) {
    const std::string text = comparable(utf8Of(path));
    const std::size_t separator = text.rfind('\\');
    return separator == std::string::npos ? "." : text.substr(0, separator);
}

// The tests give the fault as the C library names it; this is the system's error of the same
// meaning, as the file layer would get it from a full disk or a refusing folder.
DWORD systemErrorOf(int errnoValue) {
    switch (errnoValue) {
        case EACCES:
        case EPERM:
            return ERROR_ACCESS_DENIED;
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOSPC:
            return ERROR_DISK_FULL;
        case EROFS:
            return ERROR_WRITE_PROTECT;
        case EIO:
            return ERROR_IO_DEVICE;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EPIPE:
            return ERROR_NO_DATA;
        case EFBIG:
            return ERROR_FILE_TOO_LARGE;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        // 0 ends up here as well, so failNext(step, 0) arms a general failure instead of disarming
        // the step.
        default:
            return ERROR_GEN_FAILURE;
    }
}

// Passes every call to the system unless a fault is armed for its step.
class FaultLayer : public SystemCalls {
public:
    FaultLayer() { installSystemCalls(this); }
    ~FaultLayer() override { installSystemCalls(nullptr); }
    // A copy would not be the installed object, yet its destructor would uninstall the one that
    // is.
    FaultLayer(const FaultLayer&) = delete;
    FaultLayer& operator=(const FaultLayer&) = delete;

    void failNext(Step step, int errnoValue) {
        std::lock_guard lock(mutex_);
        // Translated when armed, so pending_ holds system codes. systemErrorOf returns no 0, which
        // stays free to mean that nothing is armed.
        pending_[index(step)] = systemErrorOf(errnoValue);
    }
    void killAt(Step step) {
        std::lock_guard lock(mutex_);
        killAt_ = step;
    }
    void denyWritesIn(const std::string& folder) {
        std::lock_guard lock(mutex_);
        readOnlyFolders_.insert(comparable(folder));
    }
    void denyReading(const std::string& path) {
        std::lock_guard lock(mutex_);
        unreadable_.insert(comparable(path));
    }
    void clear() {
        std::lock_guard lock(mutex_);
        pending_ = {};
        killAt_.reset();
        readOnlyFolders_.clear();
        unreadable_.clear();
        // Otherwise the open half of a split write would fail the first write of the next test.
        writeErrorAfterPart_ = 0;
    }

    HANDLE createFile(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                      DWORD flags) override {
        // These dispositions can make a new name in the folder. OPEN_ALWAYS counts as one even
        // when the file is already there.
        if (disposition == CREATE_NEW || disposition == CREATE_ALWAYS ||
            disposition == OPEN_ALWAYS) {
            if (const DWORD code = fault(Step::Create, folderOf(path)); code != 0)
                return failWith(code, INVALID_HANDLE_VALUE);
        } else if ((access & GENERIC_READ) != 0 && unreadable(comparable(utf8Of(path)))) {
            // An open without GENERIC_READ, such as one for writing, is let through to the system.
            return failWith(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
        }
        return SystemCalls::createFile(path, access, share, disposition, flags);
    }

    BOOL readFile(HANDLE file, void* buffer, DWORD size, DWORD* read) override {
        if (const DWORD code = fault(Step::Read, {}); code != 0)
            return failWith(code, FALSE);
        return SystemCalls::readFile(file, buffer, size, read);
    }

    BOOL writeFile(HANDLE file, const void* data, DWORD size, DWORD* written) override {
        DWORD code = 0;
        {
            // The error owed by a split write comes before any new fault, whichever handle is
            // written next.
            std::lock_guard lock(mutex_);
            code = writeErrorAfterPart_;
            writeErrorAfterPart_ = 0;
        }
        if (code != 0)
            return failWith(code, FALSE);
        code = fault(Step::Write, {});
        if (code == 0)
            return SystemCalls::writeFile(file, data, size, written);
        // Half of the data reaches the disk before the device is full.
        if (size / 2 == 0)
            return failWith(code, FALSE);
        {
            std::lock_guard lock(mutex_);
            // The split write returns TRUE with half the size in *written, so the caller must go
            // by that count. Of 10 bytes 5 are written, and the next writeFile fails with the code
            // kept here. Sizes 0 and 1 fail at once.
            writeErrorAfterPart_ = code;
        }
        return SystemCalls::writeFile(file, data, size / 2, written);
    }

    BOOL flushFileBuffers(HANDLE file) override {
        if (const DWORD code = fault(Step::Sync, {}); code != 0)
            return failWith(code, FALSE);
        return SystemCalls::flushFileBuffers(file);
    }

    BOOL closeHandle(HANDLE handle) override {
        const DWORD code = fault(Step::Close, {});
        // The handle is really closed even when a failure is reported, so none leaks, and the
        // error code is set afterwards, where closing cannot replace it.
        const BOOL result = SystemCalls::closeHandle(handle);
        return code != 0 ? failWith(code, FALSE) : result;
    }

    BOOL moveFileEx(const wchar_t* from, const wchar_t* to, DWORD flags) override {
        // Moving a file takes its name out of the source folder, so that folder must be writable
        // too. A refusal here leaves an armed Rename fault unused.
        if (writesDenied(folderOf(from)))
            return failWith(ERROR_ACCESS_DENIED, FALSE);
        if (const DWORD code = fault(Step::Rename, folderOf(to)); code != 0)
            return failWith(code, FALSE);
        return SystemCalls::moveFileEx(from, to, flags);
    }

    BOOL deleteFile(const wchar_t* path) override {
        // Deleting has no step of its own, so a read-only folder is what makes it fail.
        if (writesDenied(folderOf(path)))
            return failWith(ERROR_ACCESS_DENIED, FALSE);
        return SystemCalls::deleteFile(path);
    }

private:
    static std::size_t index(Step step) { return static_cast<std::size_t>(step); }

    // The failure value differs by call: INVALID_HANDLE_VALUE for createFile, FALSE for the
    // others.
    template <typename Result>
    static Result failWith(DWORD code, Result result) {
        ::SetLastError(code);
        return result;
    }

    // The error the step fails with, 0 to let it through. `folder`: where the step makes a
    // name, for the read-only folders.
    DWORD fault(Step step, const std::string& folder) {
        std::lock_guard lock(mutex_);
        // An empty killAt_ equals no step. TerminateProcess on the own process does not return,
        // and no destructor or exit handler runs.
        if (killAt_ == step)
            ::TerminateProcess(::GetCurrentProcess(), kKilledStatus);
        if (const DWORD code = pending_[index(step)]; code != 0) {
            // Cleared before returning, so the error strikes once and a retry of the same step
            // gets past it.
            pending_[index(step)] = 0;
            return code;
        }
        // Steps that make no name pass an empty folder and skip this check.
        if (!folder.empty() && readOnlyFolders_.count(folder) != 0)
            return ERROR_ACCESS_DENIED;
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

    std::mutex mutex_;
    std::array<DWORD, kStepCount> pending_{};
    std::optional<Step> killAt_;
    std::set<std::string> readOnlyFolders_;
    std::set<std::string> unreadable_;
    DWORD writeErrorAfterPart_ = 0;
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

// Windows has no unnamed files: every save goes through a named temporary already.
void refuseUnnamedFiles() {}

void clearFaults() {
    layer().clear();
}

}  // namespace kelvaro::files::testing
