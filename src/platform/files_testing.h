#pragma once

// Makes the file layer fail on purpose, so tests can show that a failed save leaves the previous
// file and no stray temporary behind. Not for use by the program itself.
namespace kelvaro::files::testing {

enum class Step { Create, Write, Sync, Close, Rename, Read };

// The next time replaceFile or readWholeFile reaches the step it fails with errnoValue. A Write
// fault strikes after part of the data is on disk, as a full disk would.
void failNext(Step step, int errnoValue);
void clearFaults();

}  // namespace kelvaro::files::testing
