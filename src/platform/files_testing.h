#pragma once

#include <string>

// Makes the file layer fail on purpose, so tests can show what a failed or killed save leaves
// behind and how a refusal reads, whoever runs them (root ignores permissions). Defined in the
// tests' support library, which places itself between the file layer and the system through the
// layer's system_calls.h (platform/posix, platform/windows); the program links none of it. Faults
// are named as the C library names them (errno values such as ENOSPC); on Windows the layer gets
// the system's error of the same meaning (ERROR_DISK_FULL).
namespace kelvaro::files::testing {

// Create is the opening of a new file, unnamed or named; Link gives an unnamed file its name.
enum class Step { Create, Write, Sync, Link, Close, Rename, Read };

// The next time the file layer reaches the step it fails with errnoValue. A Write fault strikes
// after part of the data is on disk, as a full disk would.
void failNext(Step step, int errnoValue);
// The next time the step is reached the process is killed before it is done, as by kill -9 or
// the task manager. For a child process the test starts.
void killAt(Step step);
// Nothing can be created in, renamed into, linked into or removed from the folder (EACCES), as
// in a folder without write permission.
void denyWritesIn(const std::string& folder);
// The file cannot be opened for reading (EACCES), as without read permission.
void denyReading(const std::string& path);
// The file system has no unnamed files (EOPNOTSUPP), as some network file systems. Windows has
// none anywhere, so there this changes nothing.
void refuseUnnamedFiles();
// Undoes all of the above.
void clearFaults();

}  // namespace kelvaro::files::testing
