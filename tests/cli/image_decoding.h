#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "raster/image.h"

// Decoding through Qt's own image readers, so the files are checked by a reader that shares no
// code with the writers under test.
namespace kelvaro::cli::testing {

struct DecodedGif {
    std::vector<Image> frames;
    std::vector<int> delaysMs;
    bool loopsForever = false;
};

[[nodiscard]] DecodedGif decodeGif(const std::vector<std::uint8_t>& bytes);
// An empty image when the bytes are no PNG.
[[nodiscard]] Image decodePng(const std::vector<std::uint8_t>& bytes);

}  // namespace kelvaro::cli::testing
