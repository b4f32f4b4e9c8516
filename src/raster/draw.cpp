#include "raster/draw.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace kelvaro {

namespace {

using std::int64_t;
using std::uint64_t;

// Line arithmetic spans the whole int32 plane: 2 * i * m reaches 2^65.
__extension__ typedef unsigned __int128 Uint128;

constexpr int kBpp = Image::kBytesPerPixel;

struct Bgr {
    std::uint8_t b, g, r;
};

Bgr toBgr(Colour colour) {
    return {blueOf(colour), greenOf(colour), redOf(colour)};
}

std::uint8_t* pixelAt(Image& image, int64_t x, int64_t y) {
    return image.row(static_cast<int>(y)) + static_cast<std::size_t>(x) * kBpp;
}

bool sameColour(const std::uint8_t* p, Bgr c) {
    return p[0] == c.b && p[1] == c.g && p[2] == c.r;
}

void put(std::uint8_t* p, Bgr c) {
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
}

// The part of [start, start + length) that lies in [0, limit), as [lo, hi). Empty when lo >= hi.
struct Range {
    int64_t lo;
    int64_t hi;
    bool empty() const { return lo >= hi; }
    int64_t size() const { return hi - lo; }
};

Range clipRange(int64_t start, int64_t length, int64_t limit) {
    return {std::max<int64_t>(start, 0), std::min<int64_t>(start + length, limit)};
}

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

bool isOpen(const std::uint8_t* p, Bgr boundary, const std::vector<std::uint8_t>& visited,
            std::size_t index) {
    return !sameColour(p, boundary) && (visited.empty() || visited[index] == 0);
}

// divideBy255 kept in 16 bits (sum + 1 + (sum >> 8) <= 65280), so the vector code works on
// eight or sixteen bytes at a time instead of four.
inline std::uint8_t blendByte(std::uint8_t target, std::uint8_t source, std::uint16_t keep,
                              std::uint16_t take) {
    const auto sum = static_cast<std::uint16_t>(target * keep + source * take);
    const auto rounded = static_cast<std::uint16_t>(sum + 1 + (sum >> 8));
    return static_cast<std::uint8_t>(rounded >> 8);
}

// Fixed-size blocks let g++ -O2, whose cheap vectoriser wants no scalar remainder, turn the
// inner loop into vector code; the tail goes byte by byte.
void blendBytes(std::uint8_t* __restrict dst, const std::uint8_t* __restrict src, std::size_t count,
                std::uint32_t alpha) {
    constexpr std::size_t kBlock = 32;
    const auto take = static_cast<std::uint16_t>(alpha);
    const auto keep = static_cast<std::uint16_t>(255 - alpha);
    std::size_t i = 0;
    for (; i + kBlock <= count; i += kBlock) {
        for (std::size_t k = 0; k < kBlock; ++k) {
            dst[i + k] = blendByte(dst[i + k], src[i + k], keep, take);
        }
    }
    for (; i < count; ++i) {
        dst[i] = blendByte(dst[i], src[i], keep, take);
    }
}

struct BlitArea {
    Range x;  // in target columns
    Range y;  // in target rows
    int64_t sourceX;
    int64_t sourceY;
};

BlitArea blitArea(const Image& target, const Image& source, int x, int y) {
    BlitArea area{clipRange(x, source.width(), target.width()),
                  clipRange(y, source.height(), target.height()), 0, 0};
    area.sourceX = area.x.lo - x;
    area.sourceY = area.y.lo - y;
    return area;
}

// Per target pixel along one axis: the source pixels it covers and how much of each. In units
// where a source pixel is targetSize long and a target pixel sourceSize long, every overlap is
// a whole number and the weights of one target pixel add up to sourceSize.
struct Tap {
    int first;
    std::vector<uint64_t> weights;
};

std::vector<Tap> areaTaps(int sourceSize, int targetSize) {
    std::vector<Tap> taps(static_cast<std::size_t>(targetSize));
    for (int t = 0; t < targetSize; ++t) {
        const int64_t lo = int64_t{t} * sourceSize;
        const int64_t hi = lo + sourceSize;
        const int64_t first = lo / targetSize;
        const int64_t last = (hi - 1) / targetSize;
        Tap& tap = taps[static_cast<std::size_t>(t)];
        tap.first = static_cast<int>(first);
        for (int64_t s = first; s <= last; ++s) {
            const int64_t overlap =
                std::min(hi, (s + 1) * targetSize) - std::max(lo, s * targetSize);
            tap.weights.push_back(static_cast<uint64_t>(overlap));
        }
    }
    return taps;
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
    const auto twoN = static_cast<Uint128>(2 * n);
    auto rise = [&](int64_t i) {
        return static_cast<int64_t>(
            (static_cast<Uint128>(2 * i) * static_cast<Uint128>(m) + static_cast<Uint128>(n)) /
            twoN);
    };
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

    const Uint128 start =
        static_cast<Uint128>(2 * first) * static_cast<Uint128>(m) + static_cast<Uint128>(n);
    auto steps = static_cast<int64_t>(start / twoN);
    auto remainder = static_cast<int64_t>(start % twoN);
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

void floodFill(Image& target, int x, int y, Colour boundary, Colour fill) {
    if (!target.contains(x, y)) {
        return;
    }
    const Bgr edge = toBgr(boundary);
    const Bgr paint = toBgr(fill);
    if (sameColour(pixelAt(target, x, y), edge)) {
        return;
    }
    const auto width = static_cast<std::size_t>(target.width());
    const int height = target.height();
    // Painted pixels stop the fill by themselves when fill and boundary agree (the limb case);
    // otherwise they have to be remembered or the fill would walk in circles.
    std::vector<std::uint8_t> visited;
    if (fill != boundary) {
        visited.assign(width * static_cast<std::size_t>(height), 0);
    }
    auto open = [&](std::size_t px, int py) {
        return isOpen(target.row(py) + px * kBpp, edge, visited, py * width + px);
    };

    std::vector<std::pair<std::size_t, int>> seeds{{static_cast<std::size_t>(x), y}};
    while (!seeds.empty()) {
        const auto [seedX, py] = seeds.back();
        seeds.pop_back();
        if (!open(seedX, py)) {
            continue;
        }
        std::size_t left = seedX;
        while (left > 0 && open(left - 1, py)) {
            --left;
        }
        std::size_t right = seedX;
        while (right + 1 < width && open(right + 1, py)) {
            ++right;
        }
        std::uint8_t* row = target.row(py);
        for (std::size_t px = left; px <= right; ++px) {
            put(row + px * kBpp, paint);
            if (!visited.empty()) {
                visited[py * width + px] = 1;
            }
        }
        for (const int ny : {py - 1, py + 1}) {
            if (ny < 0 || ny >= height) {
                continue;
            }
            bool inRun = false;
            for (std::size_t px = left; px <= right; ++px) {
                const bool here = open(px, ny);
                if (here && !inRun) {
                    seeds.emplace_back(px, ny);
                }
                inRun = here;
            }
        }
    }
}

void blitAlpha(Image& target, const Image& source, int x, int y, int alpha) {
    const int a = std::clamp(alpha, 0, 255);
    if (a == 0) {
        return;
    }
    if (a == 255) {
        blit(target, source, x, y);
        return;
    }
    const BlitArea area = blitArea(target, source, x, y);
    if (area.x.empty() || area.y.empty()) {
        return;
    }
    if (&target == &source) {
        const Image copy = source;
        blitAlpha(target, copy, x, y, a);
        return;
    }
    const auto bytes = static_cast<std::size_t>(area.x.size()) * kBpp;
    const bool wholeRows = area.x.size() == target.width() && area.x.size() == source.width();
    if (wholeRows) {
        blendBytes(pixelAt(target, 0, area.y.lo), source.row(static_cast<int>(area.sourceY)),
                   bytes * static_cast<std::size_t>(area.y.size()), static_cast<std::uint32_t>(a));
        return;
    }
    for (int64_t row = 0; row < area.y.size(); ++row) {
        blendBytes(pixelAt(target, area.x.lo, area.y.lo + row),
                   source.row(static_cast<int>(area.sourceY + row)) +
                       static_cast<std::size_t>(area.sourceX) * kBpp,
                   bytes, static_cast<std::uint32_t>(a));
    }
}

void blit(Image& target, const Image& source, int x, int y) {
    const BlitArea area = blitArea(target, source, x, y);
    if (area.x.empty() || area.y.empty()) {
        return;
    }
    if (&target == &source) {
        const Image copy = source;
        blit(target, copy, x, y);
        return;
    }
    const auto bytes = static_cast<std::size_t>(area.x.size()) * kBpp;
    for (int64_t row = 0; row < area.y.size(); ++row) {
        std::memcpy(pixelAt(target, area.x.lo, area.y.lo + row),
                    source.row(static_cast<int>(area.sourceY + row)) +
                        static_cast<std::size_t>(area.sourceX) * kBpp,
                    bytes);
    }
}

Image scaleAreaAverage(const Image& source, int width, int height) {
    Image result(width, height);
    if (result.empty() || source.empty()) {
        return result;
    }
    const std::vector<Tap> columns = areaTaps(source.width(), width);
    const std::vector<Tap> rows = areaTaps(source.height(), height);
    // Every target pixel weighs source.width() * source.height() units in all.
    const uint64_t total = static_cast<uint64_t>(source.width()) * source.height();
    const auto sourceBytes = static_cast<std::size_t>(source.width()) * kBpp;
    std::vector<uint64_t> rowSums(sourceBytes);
    for (int ty = 0; ty < height; ++ty) {
        const Tap& rowTap = rows[static_cast<std::size_t>(ty)];
        std::fill(rowSums.begin(), rowSums.end(), 0);
        for (std::size_t k = 0; k < rowTap.weights.size(); ++k) {
            const std::uint8_t* src = source.row(rowTap.first + static_cast<int>(k));
            const uint64_t weight = rowTap.weights[k];
            for (std::size_t i = 0; i < sourceBytes; ++i) {
                rowSums[i] += weight * src[i];
            }
        }
        std::uint8_t* out = result.row(ty);
        for (int tx = 0; tx < width; ++tx) {
            const Tap& columnTap = columns[static_cast<std::size_t>(tx)];
            for (int channel = 0; channel < kBpp; ++channel) {
                uint64_t sum = 0;
                for (std::size_t k = 0; k < columnTap.weights.size(); ++k) {
                    const auto sx = static_cast<std::size_t>(columnTap.first) + k;
                    sum += columnTap.weights[k] * rowSums[sx * kBpp + channel];
                }
                out[static_cast<std::size_t>(tx) * kBpp + channel] =
                    static_cast<std::uint8_t>((2 * sum + total) / (2 * total));
            }
        }
    }
    return result;
}

Image mirrorLeftRight(const Image& source) {
    Image result;
    mirrorLeftRight(source, result);
    return result;
}

void mirrorLeftRight(const Image& source, Image& result) {
    if (result.width() != source.width() || result.height() != source.height())
        result = Image(source.width(), source.height());
    for (int y = 0; y < source.height(); ++y)
        mirrorRow(source.row(y), result.row(y), source.width());
}

void mirrorRow(const std::uint8_t* from, std::uint8_t* to, int width) {
    const auto pixels = static_cast<std::size_t>(std::max(width, 0));
    std::uint8_t* end = to + pixels * kBpp;
    std::size_t x = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Four pixels (12 bytes) per step in two words instead of four 3-byte copies: an
        // export mirrors every picture, and this loop was most of its own CPU time.
        for (; x + 4 <= pixels; x += 4) {
            std::uint64_t low = 0;
            std::uint32_t high = 0;
            std::memcpy(&low, from + x * kBpp, 8);
            std::memcpy(&high, from + x * kBpp + 8, 4);
            const std::uint64_t p0 = low & 0xFFFFFF;
            const std::uint64_t p1 = (low >> 24) & 0xFFFFFF;
            const std::uint64_t p2 = (low >> 48) | (std::uint64_t{high & 0xFF} << 16);
            const std::uint64_t p3 = high >> 8;
            const std::uint64_t outLow = p3 | (p2 << 24) | (p1 << 48);
            const auto outHigh = static_cast<std::uint32_t>((p1 >> 16) | (p0 << 8));
            std::uint8_t* out = end - (x + 4) * kBpp;
            std::memcpy(out, &outLow, 8);
            std::memcpy(out + 8, &outHigh, 4);
        }
    }
    for (; x < pixels; ++x)
        std::memcpy(end - (x + 1) * kBpp, from + x * kBpp, kBpp);
}

}  // namespace kelvaro
