#include <malloc.h>

#include "support/process_memory.h"

namespace kelvaro {

// A WebAssembly memory only grows: the page never hands memory back to the browser, so what it
// holds is what its heap has handed out, the rest being free for the page's next use.
std::int64_t residentMegabytes() {
    const struct mallinfo heap = ::mallinfo();
    return static_cast<std::int64_t>(static_cast<unsigned>(heap.uordblks)) / (1024 * 1024);
}

}  // namespace kelvaro
