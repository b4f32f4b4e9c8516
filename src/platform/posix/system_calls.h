#pragma once

#include <sys/types.h>

#include <cstddef>

namespace kelvaro::files {

// The system calls of the file layer that can fail, as one table. The program runs on the
// kernel's; a test installs a subclass that passes most calls through and fails or stops a
// chosen one, so the error paths can be walked without a full disk or a permission that root
// would ignore. Each call returns and sets errno as the system call of the same name does.
class SystemCalls {
public:
    virtual ~SystemCalls() = default;
    virtual int open(const char* path, int flags, mode_t mode);
    virtual ssize_t read(int fd, void* buffer, std::size_t size);
    virtual ssize_t write(int fd, const void* data, std::size_t size);
    virtual int fsync(int fd);
    virtual int close(int fd);
    virtual int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags);
    virtual int rename(const char* from, const char* to);
    virtual int unlink(const char* path);
};

// The calls in use: the kernel's unless others are installed.
[[nodiscard]] SystemCalls& systemCalls();
// nullptr goes back to the kernel's. The installed object must outlive its use.
void installSystemCalls(SystemCalls* calls);

}  // namespace kelvaro::files
