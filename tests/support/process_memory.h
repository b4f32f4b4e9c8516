#pragma once

#include <cstdint>

namespace kelvaro {

// The memory this test process holds in RAM, in megabytes, as its system counts it (the resident
// set on Linux, the working set on Windows, in the page the heap's blocks in use, as its memory
// never shrinks); -1 where the system does not say.
std::int64_t residentMegabytes();

}  // namespace kelvaro
