#pragma once

#ifndef NOMINMAX
#define NOMINMAX  // std::min and std::max stay usable beside it
#endif
#include <windows.h>

namespace kelvaro::files {

// The system calls of the file layer that can fail, as one table. The program runs on the
// system's; a test installs a subclass that passes most calls through and fails or stops a
// chosen one, so the error paths can be walked without a full disk or a locked folder. Each
// call returns and sets the last error as the function of the same name does.
class SystemCalls {
public:
    virtual ~SystemCalls() = default;
    virtual HANDLE createFile(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                              DWORD flags);
    virtual BOOL readFile(HANDLE file, void* buffer, DWORD size, DWORD* read);
    virtual BOOL writeFile(HANDLE file, const void* data, DWORD size, DWORD* written);
    virtual BOOL flushFileBuffers(HANDLE file);
    virtual BOOL closeHandle(HANDLE handle);
    virtual BOOL moveFileEx(const wchar_t* from, const wchar_t* to, DWORD flags);
    virtual BOOL deleteFile(const wchar_t* path);
    // Where a test shows links the system under it cannot make (Wine has none).
    virtual DWORD fileAttributes(const wchar_t* path);
    virtual DWORD finalPathName(HANDLE file, wchar_t* buffer, DWORD size);
};

// The calls in use: the system's unless others are installed.
[[nodiscard]] SystemCalls& systemCalls();
// nullptr goes back to the system's. The installed object must outlive its use.
void installSystemCalls(SystemCalls* calls);

}  // namespace kelvaro::files
