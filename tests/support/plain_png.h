#pragma once

#include <zlib.h>

#include <cstdint>
#include <vector>

#include "raster/image.h"

// What the plainest PNG encoder packs a picture's pixels into: unfiltered rows through zlib's
// default compression, as the program's PNG files were packed before they were filtered. The
// yardstick the PNG writer's size and speed are held against.
namespace kelvaro::testing {

inline std::vector<std::uint8_t> plainDeflatedRows(const Image& picture,
                                                   std::vector<std::uint8_t>& rows) {
    rows.clear();
    for (int y = 0; y < picture.height(); ++y) {
        rows.push_back(0);
        const std::uint8_t* from = picture.row(y);
        for (int x = 0; x < picture.width(); ++x, from += 3)
            rows.insert(rows.end(), {from[2], from[1], from[0]});
    }
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    std::vector<std::uint8_t> packed(size);
    if (compress2(packed.data(), &size, rows.data(), static_cast<uLong>(rows.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        packed.clear();
    else
        packed.resize(size);
    return packed;
}

}  // namespace kelvaro::testing
