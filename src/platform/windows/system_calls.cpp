/*
 * Forwards the file layer's calls to Win32 through virtual methods, so a subclass can replace
 * single ones. systemCalls() picks the installed object, or the built-in one while none is
 * installed.
 */
#include "platform/windows/system_calls.h"

#include <atomic>

namespace kelvaro::files {

namespace {

SystemCalls systemsOwn;
std::atomic<SystemCalls*> installed{nullptr};

}  // namespace

HANDLE SystemCalls::createFile(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                               DWORD flags) {
    return ::CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
}

BOOL SystemCalls::readFile(HANDLE file, void* buffer, DWORD size, DWORD* read) {
    // Without an OVERLAPPED the read starts at the handle's file position and moves it on.
    return ::ReadFile(file, buffer, size, read, nullptr);
}

BOOL SystemCalls::writeFile(HANDLE file, const void* data, DWORD size, DWORD* written) {
    return ::WriteFile(file, data, size, written, nullptr);
}

BOOL SystemCalls::flushFileBuffers(HANDLE file) {
    return ::FlushFileBuffers(file);
}

BOOL SystemCalls::closeHandle(HANDLE handle) {
    return ::CloseHandle(handle);
}

BOOL SystemCalls::moveFileEx(const wchar_t* from, const wchar_t* to, DWORD flags) {
    return ::MoveFileExW(from, to, flags);
}

BOOL SystemCalls::deleteFile(const wchar_t* path) {
    return ::DeleteFileW(path);
}

DWORD SystemCalls::fileAttributes(const wchar_t* path) {
    return ::GetFileAttributesW(path);
}

DWORD SystemCalls::finalPathName(HANDLE file, wchar_t* buffer, DWORD size) {
    // A result larger than size means the buffer was too small and gives the length needed,
    // terminator included; 0 means failure.
    return ::GetFinalPathNameByHandleW(file, buffer, size, FILE_NAME_NORMALIZED);
}

SystemCalls& systemCalls() {
    SystemCalls* calls = installed.load(std::memory_order_acquire);
    // The acquire load pairs with the release store below, so a thread that sees the pointer also
    // sees the object as it was set up before installing.
    return calls != nullptr ? *calls : systemsOwn;
}

void installSystemCalls(SystemCalls* calls) {
    installed.store(calls, std::memory_order_release);
}

}  // namespace kelvaro::files
