#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace kelvaro {

// Reading and writing files behind the program's back, through the standard library alone, so
// a test's view of the disk never shares code with the file layer under test. All of them are
// binary: a text-mode stream would mangle the CR LF line ends of project files.

// Every byte of the file, as text; empty when it cannot be read.
inline std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every byte of the file; empty when it cannot be read.
inline std::vector<std::uint8_t> fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Creates or truncates the file and writes exactly `bytes` into it.
inline void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace kelvaro
