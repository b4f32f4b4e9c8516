#ifndef NOMINMAX
#define NOMINMAX  // std::min stays usable beside it
#endif
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <new>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/temporary_names.h"
#include "platform/windows/system_calls.h"

namespace kelvaro::files {
namespace {

// Keeps the temporary's name within the 255 characters a file system takes.
// Paths from this length on go to the system with the \\?\ prefix, which lifts MAX_PATH. A
// folder's own path must leave room for a 12-character name inside it.
constexpr std::size_t kLongPathFrom = MAX_PATH - 12;
// ReadFile and WriteFile take at most a DWORD at a time.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

// When this program started, in the file system's clock; temporaries of ours from before it are
// leftovers of a killed save. Set while the program loads, before anything can save. Files are
// stamped from the system's coarse time, which this reads too.
const std::uint64_t kProgramStart = [] {
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    return (std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
}();

// The user's disk quota is used up; older headers lack its name.
constexpr DWORD kDiskQuotaExceeded = 1295;

ErrorKind kindOf(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return ErrorKind::NotFound;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_PRIVILEGE_NOT_HELD:
            return ErrorKind::AccessDenied;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
        case kDiskQuotaExceeded:
            return ErrorKind::NoSpace;
        case ERROR_WRITE_PROTECT:
            return ErrorKind::ReadOnlyVolume;
        case ERROR_DIRECTORY:
            return ErrorKind::PathNotFolder;
        case ERROR_FILENAME_EXCED_RANGE:
            return ErrorKind::NameTooLong;
        case ERROR_CANT_RESOLVE_FILENAME:
            return ErrorKind::TooManyLinks;
        case ERROR_FILE_TOO_LARGE:
            return ErrorKind::TooLarge;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
            return ErrorKind::PipeClosed;
        case ERROR_IO_DEVICE:
        case ERROR_CRC:
        case ERROR_READ_FAULT:
        case ERROR_WRITE_FAULT:
        case ERROR_SECTOR_NOT_FOUND:
            return ErrorKind::InputOutput;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
        case ERROR_COMMITMENT_LIMIT:
            return ErrorKind::OutOfMemory;
        default:
            return ErrorKind::Other;
    }
}

std::string utf8Of(std::wstring_view text) {
    if (text.empty())
        return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                          size, nullptr, nullptr);
    return result;
}

// The system's own words for the fault, without the line break it ends them with.
std::string systemDescription(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string description;
    if (length != 0 && text != nullptr)
        description = utf8Of(std::wstring_view(text, length));
    ::LocalFree(text);
    while (!description.empty() &&
           (description.back() == '\n' || description.back() == '\r' || description.back() == ' '))
        description.pop_back();
    if (description.empty())
        description = "Windows-Fehler " + std::to_string(code);
    return description;
}

// The one place Windows error codes become the portable kinds; nothing above this file sees
// them.
Error errorFrom(DWORD code, const std::string& path) {
    Error error{kindOf(code), path, {}};
    if (error.kind == ErrorKind::Other)
        error.detail = systemDescription(code);
    return error;
}

// The UTF-16 form of a UTF-8 path as the system's functions take it. Long paths get the prefix
// \\?\ that lifts MAX_PATH, which also turns off the system's reading of "." and ".." and of
// forward slashes: GetFullPathNameW does that first. Nothing when the text is no valid UTF-8.
std::optional<std::wstring> systemPath(const std::string& path) {
    if (path.empty())
        return std::wstring();
    const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                                           static_cast<int>(path.size()), nullptr, 0);
    if (size <= 0)
        return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                          wide.data(), size);
    if (wide.size() < kLongPathFrom || wide.starts_with(L"\\\\?\\"))
        return wide;
    const DWORD fullSize = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (fullSize == 0)
        return wide;
    std::wstring full(fullSize, L'\0');
    const DWORD written = ::GetFullPathNameW(wide.c_str(), fullSize, full.data(), nullptr);
    if (written == 0 || written >= fullSize)
        return wide;
    full.resize(written);
    if (full.starts_with(L"\\\\.\\") || full.starts_with(L"\\\\?\\"))
        return full;  // a device's name, which takes no prefix
    if (full.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// Closes on every early return, where a failing close changes nothing; a close whose failure
// matters goes through the table by itself.
struct Handle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    Handle() = default;
    explicit Handle(HANDLE h) : handle(h) {}
    Handle(Handle&& other) noexcept : handle(other.release()) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    [[nodiscard]] bool valid() const { return handle != INVALID_HANDLE_VALUE; }
    void reset() {
        if (valid())
            ::CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    }
    HANDLE release() {
        const HANDLE taken = handle;
        handle = INVALID_HANDLE_VALUE;
        return taken;
    }
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

std::size_t lastSeparator(const std::string& path) {
    return path.find_last_of("/\\");
}

// "C:\x.kvr" is in "C:\", "x.kvr" in ".", "C:x.kvr" in the current folder of drive C ("C:").
std::string folderOf(const std::string& path) {
    const std::size_t separator = lastSeparator(path);
    if (separator == std::string::npos)
        return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
    if (separator == 0 || (separator == 2 && path[1] == ':'))
        return path.substr(0, separator + 1);
    return path.substr(0, separator);
}

std::string nameOf(const std::string& path) {
    const std::size_t separator = lastSeparator(path);
    if (separator == std::string::npos)
        return path.size() >= 2 && path[1] == ':' ? path.substr(2) : path;
    return path.substr(separator + 1);
}

std::string inFolder(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (!path.empty() && !isSeparator(path.back()) && path.back() != ':')
        path += '\\';
    path += name;
    return path;
}

std::uint64_t ticksOf(const FILETIME& time) {
    return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

// Removes temporaries of ours that a killed save left in the folder: plain files named by our
// pattern, last written before this program started, so no save still running (of this program
// or another one started since) can own them. Who may remove them is the folder's to decide. A
// folder is looked through once per run: no leftover older than the program can appear in it
// later, and an export of thousands of files must not read the folder thousands of times.
void removeLeftovers(const std::string& folder) {
    static std::mutex mutex;
    static std::set<std::string> folderDone;
    {
        std::lock_guard lock(mutex);
        if (!folderDone.insert(folder).second)
            return;
    }
    const std::optional<std::wstring> pattern = systemPath(inFolder(folder, ".*"));
    if (!pattern)
        return;
    WIN32_FIND_DATAW entry{};
    const HANDLE listing = ::FindFirstFileExW(pattern->c_str(), FindExInfoBasic, &entry,
                                              FindExSearchNameMatch, nullptr, 0);
    if (listing == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = utf8Of(entry.cFileName);
        constexpr DWORD kNotPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
        if (!isOurTemporaryName(name) || (entry.dwFileAttributes & kNotPlain) != 0 ||
            ticksOf(entry.ftLastWriteTime) >= kProgramStart)
            continue;
        if (const std::optional<std::wstring> leftover = systemPath(inFolder(folder, name)))
            systemCalls().deleteFile(leftover->c_str());
    } while (::FindNextFileW(listing, &entry));
    ::FindClose(listing);
}

// Returns 0 or the error of the failure.
DWORD writeAll(HANDLE file, const std::uint8_t* data, std::size_t size) {
    std::size_t written = 0;
    while (written < size) {
        const auto step = static_cast<DWORD>(std::min(size - written, kMaxTransfer));
        DWORD n = 0;
        if (!systemCalls().writeFile(file, data + written, step, &n))
            return ::GetLastError();
        if (n == 0)
            return ERROR_WRITE_FAULT;
        written += n;
    }
    return 0;
}

// Pipes, consoles and devices with nothing of a disk's to keep say so: nothing to wait for.
bool cannotBeFlushed(DWORD code) {
    return code == ERROR_INVALID_FUNCTION || code == ERROR_INVALID_HANDLE ||
           code == ERROR_NOT_SUPPORTED;
}

// Sets tempPath to a new name of our pattern beside the target and creates it there, hidden
// while it is incomplete and written through to the disk.
Handle createNamedTemporary(const std::string& folder, const std::string& name,
                            std::string& tempPath, DWORD& code) {
    constexpr int kAttempts = 100;
    const std::string prefix = inFolder(folder, temporaryStem(name));
    for (int i = 0; i < kAttempts; ++i) {
        tempPath = prefix + temporarySuffix();
        const std::optional<std::wstring> wide = systemPath(tempPath);
        if (!wide) {
            code = ERROR_INVALID_NAME;
            return Handle();
        }
        Handle file(systemCalls().createFile(wide->c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                                             CREATE_NEW,
                                             FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_WRITE_THROUGH));
        if (file.valid())
            return file;
        code = ::GetLastError();
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS)
            return Handle();
    }
    return Handle();
}

// Writes the bytes into a new file beside the target and leaves it, complete and on the disk,
// at tempPath, with the attributes the target is to have. Returns 0 or the error of the
// failure, having removed whatever it made.
DWORD writeTemporary(const std::string& folder, const std::string& name, DWORD attributes,
                     const std::vector<std::uint8_t>& bytes, std::string& tempPath) {
    DWORD code = 0;
    Handle file = createNamedTemporary(folder, name, tempPath, code);
    if (!file.valid())
        return code;
    auto discard = [&](DWORD failure) {
        file.reset();
        if (const std::optional<std::wstring> wide = systemPath(tempPath))
            systemCalls().deleteFile(wide->c_str());
        return failure;
    };

    if (code = writeAll(file.handle, bytes.data(), bytes.size()); code != 0)
        return discard(code);
    // No longer hidden once complete: the rename carries the attributes over to the target.
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = attributes;
    if (!::SetFileInformationByHandle(file.handle, FileBasicInfo, &basic, sizeof basic))
        return discard(::GetLastError());
    if (!systemCalls().flushFileBuffers(file.handle) && !cannotBeFlushed(::GetLastError()))
        return discard(::GetLastError());
    if (!systemCalls().closeHandle(file.release()))
        return discard(::GetLastError());
    return 0;
}

// A replaced file keeps the attributes a user set on it (hidden, not indexed); the read-only
// one never reaches here.
DWORD attributesAfterReplacing(const std::wstring& target) {
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_ARCHIVE;
    const DWORD old = ::GetFileAttributesW(target.c_str());
    const DWORD kept = old == INVALID_FILE_ATTRIBUTES ? FILE_ATTRIBUTE_ARCHIVE : old & kKept;
    return kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
}

void syncFolder(const std::string& folder) {
    // MOVEFILE_WRITE_THROUGH has already made the rename durable where the file system honours
    // it; flushing the folder as well is allowed only where the folder may be written, and a
    // folder that cannot be flushed still holds the new file.
    const std::optional<std::wstring> wide = systemPath(folder);
    if (!wide)
        return;
    const HANDLE handle = ::CreateFileW(wide->c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    ::FlushFileBuffers(handle);
    ::CloseHandle(handle);
}

// The safe replace of a regular file, or the creation of a missing one. The rename is
// MoveFileExW's, which puts the new file in the old one's place in one step: ReplaceFileW can
// fail halfway and leave the target under neither name.
std::optional<Error> replaceRegularFile(const std::string& target,
                                        const std::vector<std::uint8_t>& bytes,
                                        FolderSync folderSync) {
    const std::string name = nameOf(target);
    if (name.empty())
        return Error{ErrorKind::IsFolder, target, {}};
    const std::string folder = folderOf(target);
    const std::optional<std::wstring> wideTarget = systemPath(target);
    if (!wideTarget)
        return errorFrom(ERROR_INVALID_NAME, target);
    removeLeftovers(folder);

    std::string tempPath;
    if (const DWORD code =
            writeTemporary(folder, name, attributesAfterReplacing(*wideTarget), bytes, tempPath);
        code != 0)
        return errorFrom(code, target);
    const std::optional<std::wstring> wideTemp = systemPath(tempPath);
    if (!systemCalls().moveFileEx(wideTemp->c_str(), wideTarget->c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD renameError = ::GetLastError();
        systemCalls().deleteFile(wideTemp->c_str());
        return errorFrom(renameError, target);
    }
    if (folderSync == FolderSync::EachFile)
        syncFolder(folder);
    return std::nullopt;
}

// The path of the file an open handle finally names, links and junctions followed, in the
// form the user would write it.
std::optional<std::string> finalPathOf(HANDLE handle) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            systemCalls().finalPathName(handle, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return std::nullopt;
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(length);
    }
    if (path.starts_with(L"\\\\?\\UNC\\"))
        return "\\\\" + utf8Of(std::wstring_view(path).substr(8));
    if (path.starts_with(L"\\\\?\\"))
        return utf8Of(std::wstring_view(path).substr(4));
    return utf8Of(path);
}

bool isLink(const std::wstring& path) {
    const DWORD attributes = systemCalls().fileAttributes(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// The file the path names after links: saving through a symbolic link must update the file it
// finally names, as renaming over the link would turn it into a plain file. Links on the folders
// above are followed by the system itself.
std::string targetOf(const std::string& path, const std::wstring& wide, HANDLE opened) {
    if (!isLink(wide))
        return path;
    return finalPathOf(opened).value_or(path);
}

// Why a file that could not be opened for writing is not replaced: the user's read-only mark,
// a folder, or the system's own refusal.
Error refusalToOverwrite(const std::string& path, const std::wstring& wide, DWORD openError) {
    const HANDLE handle = ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return errorFrom(openError, path);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = ::GetFileInformationByHandle(handle, &info);
    const std::string target = targetOf(path, wide, handle);
    ::CloseHandle(handle);
    if (known && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return Error{ErrorKind::IsFolder, path, {}};
    if (known && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0)
        return Error{ErrorKind::WriteProtected, target, {}};
    return errorFrom(openError, target);
}

// Writes every byte into an open pipe, console or device as it is. Returns 0 or the error.
// A pipe is not flushed: that would wait until its reader has read everything.
DWORD writeInPlace(HANDLE handle, const std::vector<std::uint8_t>& bytes, bool flush) {
    if (const DWORD code = writeAll(handle, bytes.data(), bytes.size()); code != 0)
        return code;
    if (flush && ::GetFileType(handle) != FILE_TYPE_PIPE &&
        !systemCalls().flushFileBuffers(handle) && !cannotBeFlushed(::GetLastError()))
        return ::GetLastError();
    return 0;
}

// Opens what the path finally names for writing, without creating or cutting short anything.
// A named pipe whose every instance is busy is waited for, as for any writer.
Handle openForWriting(const std::wstring& wide) {
    for (;;) {
        Handle handle(systemCalls().createFile(wide.c_str(), GENERIC_WRITE, kShareAll,
                                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
        if (handle.valid() || ::GetLastError() != ERROR_PIPE_BUSY)
            return handle;
        if (!::WaitNamedPipeW(wide.c_str(), NMPWAIT_WAIT_FOREVER) &&
            ::GetLastError() != ERROR_PIPE_BUSY) {
            return Handle();
        }
    }
}

// The name of the missing file a link points to is learnt from the system itself: it makes the
// file through the link (empty, and gone again when the handle closes) and tells its final
// name. The safe replace then makes it there, so a failed save leaves nothing behind.
std::optional<Error> saveThroughLinkToMissingFile(const std::string& path, const std::wstring& wide,
                                                  const std::vector<std::uint8_t>& bytes,
                                                  FolderSync folderSync) {
    std::optional<std::string> target;
    {
        Handle probe(systemCalls().createFile(wide.c_str(), GENERIC_WRITE | DELETE, kShareAll,
                                              CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE));
        if (!probe.valid()) {
            const DWORD code = ::GetLastError();
            // A file system that will not make it through the link: refused as missing, as
            // the file is.
            const bool exists = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
            return errorFrom(exists ? ERROR_FILE_NOT_FOUND : code, path);
        }
        target = finalPathOf(probe.handle);
    }
    if (!target)
        return errorFrom(ERROR_FILE_NOT_FOUND, path);
    return replaceRegularFile(*target, bytes, folderSync);
}

}  // namespace

ReadResult readWholeFile(const std::string& path) {
    ReadResult result;
    auto fail = [&](Error error) {
        result.bytes = {};
        result.error = std::move(error);
        return std::move(result);
    };
    auto failWith = [&](DWORD code) { return fail(errorFrom(code, path)); };

    const std::optional<std::wstring> wide = systemPath(path);
    if (!wide)
        return failWith(ERROR_INVALID_NAME);
    if (wide->empty())
        return failWith(ERROR_FILE_NOT_FOUND);
    // Shared with writers, as a file another program has open is still read; the folder flag
    // lets a folder be opened, to be named as one.
    Handle file(systemCalls().createFile(wide->c_str(), GENERIC_READ, kShareAll, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN));
    if (!file.valid())
        return failWith(::GetLastError());
    if (::GetFileType(file.handle) != FILE_TYPE_DISK) {
        // Consoles, devices and pipes have no end to read up to.
        return fail(Error{ErrorKind::NotRegularFile, path, {}});
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.handle, &info))
        return failWith(::GetLastError());
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return fail(Error{ErrorKind::IsFolder, path, {}});
    const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    if (size > availableMemoryBytes() || size > result.bytes.max_size())
        return fail(Error{ErrorKind::OutOfMemory, path, {}});

    try {
        result.bytes.resize(static_cast<std::size_t>(size));
        std::size_t filled = 0;
        std::vector<std::uint8_t> spare(4096);
        for (;;) {
            // Reads on past the size the system gave, in case the file grew meanwhile.
            const bool intoSpare = filled == result.bytes.size();
            std::uint8_t* destination = intoSpare ? spare.data() : result.bytes.data() + filled;
            const std::size_t room = intoSpare ? spare.size() : result.bytes.size() - filled;
            DWORD n = 0;
            if (!systemCalls().readFile(file.handle, destination,
                                        static_cast<DWORD>(std::min(room, kMaxTransfer)), &n)) {
                if (::GetLastError() == ERROR_HANDLE_EOF)
                    break;
                return failWith(::GetLastError());
            }
            if (n == 0)
                break;
            if (intoSpare)
                result.bytes.insert(result.bytes.end(), spare.begin(), spare.begin() + n);
            filled += n;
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
        return errorFrom(ERROR_FILE_NOT_FOUND, path);
    const std::optional<std::wstring> wide = systemPath(path);
    if (!wide)
        return errorFrom(ERROR_INVALID_NAME, path);
    // What the path finally names decides, as the system resolves it. Opened for writing, so a
    // pipe's instance taken here is the one written into.
    Handle opened = openForWriting(*wide);
    if (!opened.valid()) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND) {
            // A link whose file is missing names something all the same: the save makes the
            // file it names, never a file of its own in the link's place.
            if (systemCalls().fileAttributes(wide->c_str()) != INVALID_FILE_ATTRIBUTES)
                return saveThroughLinkToMissingFile(path, *wide, bytes, folderSync);
            // Missing is no error: the save creates it (and fails if its folder is missing).
            return replaceRegularFile(path, bytes, folderSync);
        }
        if (code == ERROR_ACCESS_DENIED)
            return refusalToOverwrite(path, *wide, code);
        return errorFrom(code, path);
    }
    const DWORD type = ::GetFileType(opened.handle);
    if (type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR) {
        // No temporary, no rename: written into as it is, as any program writing to it would.
        if (const DWORD code = writeInPlace(opened.handle, bytes, true); code != 0)
            return errorFrom(code, path);
        if (!systemCalls().closeHandle(opened.release()))
            return errorFrom(::GetLastError(), path);
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(opened.handle, &info))
        return errorFrom(::GetLastError(), path);
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return Error{ErrorKind::IsFolder, path, {}};
    if (type != FILE_TYPE_DISK)
        return Error{ErrorKind::NotRegularFile, path, {}};
    const std::string target = targetOf(path, *wide, opened.handle);
    // The user's read-only mark keeps the file's bytes even where it could be opened for
    // writing (an administrator, or Wine run by root).
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0)
        return Error{ErrorKind::WriteProtected, target, {}};
    opened.reset();
    return replaceRegularFile(target, bytes, folderSync);
}

std::optional<Error> writeStandardOutput(const std::vector<std::uint8_t>& bytes) {
    // Neither flushed nor closed: it is the caller's stream.
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE)
        return errorFrom(ERROR_INVALID_HANDLE, {});
    if (const DWORD code = writeInPlace(output, bytes, false); code != 0)
        return errorFrom(code, {});
    return std::nullopt;
}

// A console answers GetConsoleMode; a pipe, a file and the NUL device do not. A program started
// from a console without a redirected output has its C stream reopened onto the console while
// the system's handle stays empty, so the stream's own handle is asked too.
bool standardOutputIsTerminal() {
    DWORD mode = 0;
    const auto isConsole = [&](HANDLE handle) {
        return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
               ::GetConsoleMode(handle, &mode) != 0;
    };
    return isConsole(::GetStdHandle(STD_OUTPUT_HANDLE)) ||
           isConsole(reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stdout))));
}

// Windows has no sockets or block devices among the names a path can give.
std::span<const ErrorKind> refusedTargetKinds() {
    static constexpr ErrorKind kRefused[] = {ErrorKind::IsFolder};
    return kRefused;
}

void syncFolderOf(const std::string& path) {
    std::string target = path;
    if (const std::optional<std::wstring> wide = systemPath(path); wide && isLink(*wide)) {
        const HANDLE handle = ::CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            target = finalPathOf(handle).value_or(path);
            ::CloseHandle(handle);
        }
    }
    syncFolder(folderOf(target));
}

}  // namespace kelvaro::files
