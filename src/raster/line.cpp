#include "raster/line.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "raster/pixel_access.h"

namespace kelvaro {

namespace {

using pixel_access::Bgr;
using pixel_access::pixelAt;
using pixel_access::put;
using pixel_access::toBgr;
using std::int64_t;
using std::uint64_t;

// floor((2 * i * m + n) / 2n), i * m / n rounded with halves up, and what the division leaves,
// for 0 <= i <= n and 0 <= m <= n. Across the whole int32 plane 2 * i * m reaches 2^65, but
// i * m alone stays below 2^64 (n < 2^32), and the halving only asks whether the remainder of
// i * m / n is at least n / 2: exact in 64 bits on every target, 32-bit ones included.
struct RoundedQuotient {
    int64_t quotient;
    int64_t remainder;  // of 2 * i * m + n by 2n
};

RoundedQuotient roundedStep(int64_t i, int64_t m, int64_t n) {
    const uint64_t product = static_cast<uint64_t>(i) * static_cast<uint64_t>(m);
    const auto un = static_cast<uint64_t>(n);
    const uint64_t rest = product % un;
    const auto quotient = static_cast<int64_t>(product / un);
    if (2 * rest >= un) {
        return {quotient + 1, static_cast<int64_t>(2 * rest - un)};
    }
    return {quotient, static_cast<int64_t>(2 * rest + un)};
}

}  // namespace

void drawLine(Image& target, int x1, int y1, int x2, int y2, Colour colour) {
    if (target.empty()) {
        return;
    }
    int64_t ax = x1, ay = y1, bx = x2, by = y2;
    const bool xMajor = std::abs(bx - ax) >= std::abs(by - ay);
    // Walking always towards the larger coordinate on the longer axis makes the pixel set
    // independent of the order of the end points.
    if (xMajor ? ax > bx : ay > by) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    const int64_t majorStart = xMajor ? ax : ay;
    const int64_t minorStart = xMajor ? ay : ax;
    const int64_t n = xMajor ? bx - ax : by - ay;
    const int64_t minorDelta = xMajor ? by - ay : bx - ax;
    const int64_t m = std::abs(minorDelta);
    const int64_t minorStep = minorDelta < 0 ? -1 : 1;
    const int64_t majorLimit = xMajor ? target.width() : target.height();
    const int64_t minorLimit = xMajor ? target.height() : target.width();
    const Bgr c = toBgr(colour);
    auto plot = [&](int64_t major, int64_t minor) {
        put(xMajor ? pixelAt(target, major, minor) : pixelAt(target, minor, major), c);
    };

    if (n == 0) {
        if (target.contains(x1, y1)) {
            plot(majorStart, minorStart);
        }
        return;
    }
    // Step i (0..n) lies at majorStart + i and minorStart + minorStep * rise(i), with
    // rise(i) = floor((2im + n) / 2n): i * m / n rounded, halves up. rise is non-decreasing,
    // so the steps on the target form one interval found by clipping the major axis and
    // bisecting on the minor one.
    auto rise = [&](int64_t i) { return roundedStep(i, m, n).quotient; };
    int64_t first = std::max<int64_t>(0, -majorStart);
    int64_t last = std::min<int64_t>(n, majorLimit - 1 - majorStart);
    if (first > last) {
        return;
    }
    const int64_t riseLo = minorStep > 0 ? -minorStart : minorStart - (minorLimit - 1);
    const int64_t riseHi = minorStep > 0 ? minorLimit - 1 - minorStart : minorStart;
    if (rise(last) < riseLo || rise(first) > riseHi) {
        return;
    }
    int64_t lo = first;
    int64_t hi = last;
    while (lo < hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (rise(mid) >= riseLo) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    first = lo;
    hi = last;
    while (lo < hi) {
        const int64_t mid = hi - (hi - lo) / 2;
        if (rise(mid) <= riseHi) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    last = hi;

    const RoundedQuotient start = roundedStep(first, m, n);
    int64_t steps = start.quotient;
    int64_t remainder = start.remainder;
    const int64_t twoNarrow = 2 * n;
    for (int64_t i = first; i <= last; ++i) {
        plot(majorStart + i, minorStart + minorStep * steps);
        remainder += 2 * m;
        if (remainder >= twoNarrow) {
            remainder -= twoNarrow;
            ++steps;
        }
    }
}

}  // namespace kelvaro
