#include "raster/shapes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "raster/pixel_access.h"

namespace kelvaro {

namespace {

using pixel_access::Bgr;
using pixel_access::clipRange;
using pixel_access::kBpp;
using pixel_access::pixelAt;
using pixel_access::put;
using pixel_access::Range;
using pixel_access::toBgr;
using std::int64_t;
using std::uint64_t;

// Pixels [x0, x1) of one row; the doubling copy keeps a long span to a handful of memcpy calls.
void fillSpan(std::uint8_t* row, int64_t x0, int64_t x1, Bgr c) {
    if (x0 >= x1) {
        return;
    }
    std::uint8_t* begin = row + static_cast<std::size_t>(x0) * kBpp;
    const auto total = static_cast<std::size_t>(x1 - x0) * kBpp;
    put(begin, c);
    std::size_t done = kBpp;
    while (done < total) {
        const std::size_t chunk = std::min(done, total - done);
        std::memcpy(begin + done, begin, chunk);
        done += chunk;
    }
}

uint64_t isqrt(uint64_t n) {
    auto root = static_cast<uint64_t>(std::sqrt(static_cast<double>(n)));
    while (root > 0 && root * root > n) {
        --root;
    }
    while ((root + 1) * (root + 1) <= n) {
        ++root;
    }
    return root;
}

// Half-width of the midpoint-circle disc of radius r on the row dy away from the centre
// (0 <= dy <= r). The incremental method plots, for each row y of the first octant, the largest
// x with x(x - 1) + y^2 < r^2; rows past the octant take the widest column whose octant pixel
// lands on them, the largest a with a^2 < r^2 - dy^2 + dy. Computing it per row lets a clipped
// disc of any radius cost only its visible rows.
int64_t discHalfWidth(int64_t r, int64_t dy) {
    const auto rest = static_cast<uint64_t>(r * r - dy * dy);
    if (rest > 0) {
        uint64_t x = isqrt(rest) + 1;
        while (x * (x - 1) >= rest) {
            --x;
        }
        if (static_cast<uint64_t>(dy) <= x) {
            return static_cast<int64_t>(x);
        }
    } else if (dy == 0) {
        return 0;
    }
    return static_cast<int64_t>(isqrt(rest + static_cast<uint64_t>(dy) - 1));
}

}  // namespace

void fillBox(Image& target, int x, int y, int w, int h, Colour colour) {
    const Range xs = clipRange(x, w, target.width());
    const Range ys = clipRange(y, h, target.height());
    if (xs.empty() || ys.empty()) {
        return;
    }
    fillSpan(target.row(static_cast<int>(ys.lo)), xs.lo, xs.hi, toBgr(colour));
    const std::uint8_t* first = pixelAt(target, xs.lo, ys.lo);
    const auto bytes = static_cast<std::size_t>(xs.size()) * kBpp;
    for (int64_t row = ys.lo + 1; row < ys.hi; ++row) {
        std::memcpy(pixelAt(target, xs.lo, row), first, bytes);
    }
}

void fillDisc(Image& target, int cx, int cy, int r, Colour colour) {
    if (r < 0) {
        return;
    }
    const Range ys = clipRange(int64_t{cy} - r, 2 * int64_t{r} + 1, target.height());
    const Bgr c = toBgr(colour);
    for (int64_t row = ys.lo; row < ys.hi; ++row) {
        const int64_t half = discHalfWidth(r, row < cy ? cy - row : row - cy);
        const Range xs = clipRange(cx - half, 2 * half + 1, target.width());
        fillSpan(target.row(static_cast<int>(row)), xs.lo, xs.hi, c);
    }
}

}  // namespace kelvaro
