/*
 * Forwards each call in the table to the global function of the same name, while one atomic
 * pointer selects the table that systemCalls() returns.
 */
#include "platform/posix/system_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>

namespace kelvaro::files {

namespace {

SystemCalls kernelCalls;
std::atomic<SystemCalls*> installed{nullptr};

}  // namespace

int SystemCalls::open(const char* path, int flags, mode_t mode) {
    // Without the leading ::, the name would find this member and call itself forever.
    return ::open(path, flags, mode);
}

ssize_t SystemCalls::read(int fd, void* buffer, std::size_t size) {
    return ::read(fd, buffer, size);
}

ssize_t SystemCalls::write(int fd, const void* data, std::size_t size) {
    return ::write(fd, data, size);
}

int SystemCalls::fsync(int fd) {
    return ::fsync(fd);
}

int SystemCalls::close(int fd) {
    return ::close(fd);
}

int SystemCalls::linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    return ::linkat(fromFolder, from, toFolder, to, flags);
}

int SystemCalls::rename(const char* from, const char* to) {
    return ::rename(from, to);
}

int SystemCalls::unlink(const char* path) {
    return ::unlink(path);
}

SystemCalls& systemCalls() {
    // Loaded once, so the null test and the dereference see the same pointer even during an
    // install.
    SystemCalls* calls = installed.load(std::memory_order_acquire);
    return calls != nullptr ? *calls : kernelCalls;
}

void installSystemCalls(SystemCalls* calls) {
    // Release pairs with the acquire above; references fetched earlier still reach the previous
    // table.
    installed.store(calls, std::memory_order_release);
}

}  // namespace kelvaro::files
