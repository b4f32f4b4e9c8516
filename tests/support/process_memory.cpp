/*
 * Takes the VmRSS line of /proc/self/status, counted in kB, and divides by 1024, rounding down.
 */
#include "support/process_memory.h"

#include <fstream>
#include <string>

namespace kelvaro {

std::int64_t residentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoll(line.substr(6)) / 1024;
    }
    return -1;
}

}  // namespace kelvaro
