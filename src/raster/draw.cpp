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

#if defined(__x86_64__) || defined(__SSE2__)
#include <immintrin.h>
#endif

#include "base/sanitizers.h"
#include "raster/blend.h"

namespace kelvaro {

namespace {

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

#if defined(__x86_64__)
#define KELVARO_WIDE_SCAN 1

// 21 pixels are 63 bytes, so one 64-byte compare whose pattern starts on a pixel every time
// covers them; the last byte is never loaded.
constexpr int kWidePixels = 21;
constexpr std::uint64_t kWideBytes = (std::uint64_t{1} << 63) - 1;
constexpr std::uint64_t kWidePixelStarts = 0x1249249249249249;  // bits 0, 3, ..., 60

// Bit 3i set where pixel i of the 21 at p is open when wantOpen, closed otherwise.
__attribute__((target("avx512bw"))) inline std::uint64_t wideMatches(const std::uint8_t* p,
                                                                     __m512i colour,
                                                                     bool wantOpen) {
    const std::uint64_t equal =
        _mm512_cmpeq_epi8_mask(_mm512_maskz_loadu_epi8(kWideBytes, p), colour);
    const std::uint64_t closed = equal & (equal >> 1) & (equal >> 2) & kWidePixelStarts;
    return wantOpen ? ~closed & kWidePixelStarts : closed;
}

// Moves x forward over pixels that are not wanted, 21 at a time while 21 remain before `to`;
// true when it stopped on a wanted one.
__attribute__((target("avx512bw"))) bool firstWide(const std::uint8_t* row, int& x, int to,
                                                   bool wantOpen, const std::uint8_t* pattern) {
    const __m512i colour = _mm512_maskz_loadu_epi8(kWideBytes, pattern);
    for (int at = x;; at += kWidePixels) {
        if (at + kWidePixels > to) {
            x = at;
            return false;
        }
        if (const std::uint64_t hits = wideMatches(row + at * kBpp, colour, wantOpen)) {
            x = at + __builtin_ctzll(hits) / 3;
            return true;
        }
    }
}

// The same backwards: x is one past the next pixel to look at; on a wanted one, x is its index.
__attribute__((target("avx512bw"))) bool lastWide(const std::uint8_t* row, int& x, bool wantOpen,
                                                  const std::uint8_t* pattern) {
    const __m512i colour = _mm512_maskz_loadu_epi8(kWideBytes, pattern);
    for (int at = x;; at -= kWidePixels) {
        if (at < kWidePixels) {
            x = at;
            return false;
        }
        if (const std::uint64_t hits =
                wideMatches(row + (at - kWidePixels) * kBpp, colour, wantOpen)) {
            x = at - kWidePixels + (63 - __builtin_clzll(hits)) / 3;
            return true;
        }
    }
}

// Paints bytes from p on with the 64-pixel pattern, the last part under a byte mask.
__attribute__((target("avx512bw"))) void paintWide(std::uint8_t* p, std::size_t bytes,
                                                   const std::uint8_t* pattern) {
    const __m512i parts[3] = {_mm512_loadu_si512(pattern), _mm512_loadu_si512(pattern + 64),
                              _mm512_loadu_si512(pattern + 128)};
    for (; bytes >= 192; bytes -= 192, p += 192) {
        _mm512_storeu_si512(p, parts[0]);
        _mm512_storeu_si512(p + 64, parts[1]);
        _mm512_storeu_si512(p + 128, parts[2]);
    }
    for (const __m512i& part : parts) {
        const std::size_t n = std::min<std::size_t>(bytes, 64);
        _mm512_mask_storeu_epi8(p, n == 64 ? ~__mmask64{0} : (__mmask64{1} << n) - 1, part);
        p += n;
        bytes -= n;
    }
}
#endif

// Whether pixels are open to a fill, looked up along a row many pixels at a time. A closed pixel
// has the boundary colour; once painted in that colour it stays closed, so a fill whose colour
// is its boundary needs no other memory of where it has been.
class BoundaryScan {
public:
    BoundaryScan(Bgr boundary, bool wide) : wide_(wide), colour_(boundary) {
#if defined(KELVARO_WIDE_SCAN)
        for (int i = 0; i < kWidePixels * kBpp; i += kBpp) {
            put(widePattern_ + i, boundary);
        }
#endif
#if defined(__SSE2__)
        // Sixteen pixels are 48 bytes, three vectors, each starting at another byte of the pixel.
        std::uint8_t bytes[48];
        for (int i = 0; i < 48; i += kBpp) {
            put(bytes + i, boundary);
        }
        for (int k = 0; k < 3; ++k) {
            pattern_[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k));
        }
#endif
    }

    bool open(const std::uint8_t* row, int x) const {
        return !sameColour(row + x * kBpp, colour_);
    }
    void mark(int, int, int) const {}

    // The first x in [from, to) that is open when wantOpen, closed otherwise; or `to`.
    int first(const std::uint8_t* row, int from, int to, bool wantOpen) const {
        // Most spans of a limb are a few pixels wide: look at those one by one first.
        int x = from;
        for (const int near = std::min(to, from + kNearPixels); x < near; ++x) {
            if (open(row, x) == wantOpen) {
                return x;
            }
        }
#if defined(KELVARO_WIDE_SCAN)
        if (wide_ && firstWide(row, x, to, wantOpen, widePattern_)) {
            return x;
        }
#endif
#if defined(__SSE2__)
        for (; x + 16 <= to; x += 16) {
            if (const std::uint64_t hits = matches(row + x * kBpp, wantOpen)) {
                return x + __builtin_ctzll(hits) / 3;
            }
        }
#endif
        while (x < to && open(row, x) != wantOpen) {
            ++x;
        }
        return x;
    }
    // The last such x in [0, before), or -1.
    int last(const std::uint8_t* row, int before, bool wantOpen) const {
        int x = before;
        for (const int near = std::max(0, before - kNearPixels); x > near; --x) {
            if (open(row, x - 1) == wantOpen) {
                return x - 1;
            }
        }
#if defined(KELVARO_WIDE_SCAN)
        if (wide_ && lastWide(row, x, wantOpen, widePattern_)) {
            return x;
        }
#endif
#if defined(__SSE2__)
        for (; x >= 16; x -= 16) {
            if (const std::uint64_t hits = matches(row + (x - 16) * kBpp, wantOpen)) {
                return x - 16 + (63 - __builtin_clzll(hits)) / 3;
            }
        }
#endif
        while (x > 0 && open(row, x - 1) != wantOpen) {
            --x;
        }
        return x - 1;
    }

private:
    static constexpr int kNearPixels = 8;
#if defined(__SSE2__)
    // Bit 3i set where pixel i of the sixteen at p is open when wantOpen, closed otherwise.
    std::uint64_t matches(const std::uint8_t* p, bool wantOpen) const {
        constexpr std::uint64_t kPixelStarts = 0x249249249249;
        auto equalBits = [&](int k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
            return std::uint64_t{
                static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, pattern_[k])))};
        };
        const std::uint64_t equal = equalBits(0) | equalBits(1) << 16 | equalBits(2) << 32;
        const std::uint64_t closed = equal & (equal >> 1) & (equal >> 2) & kPixelStarts;
        return wantOpen ? ~closed & kPixelStarts : closed;
    }
    __m128i pattern_[3];
#endif
#if defined(KELVARO_WIDE_SCAN)
    std::uint8_t widePattern_[64] = {};
#endif
    bool wide_;
    Bgr colour_;
};

// The same questions for a fill in another colour than its boundary: a pixel is also closed
// once painted.
class VisitedScan {
public:
    VisitedScan(const Image& target, Bgr boundary)
        : colour_(boundary),
          width_(static_cast<std::size_t>(target.width())),
          rowBase_(target.data()),
          visited_(width_ * static_cast<std::size_t>(target.height()), 0) {}

    bool open(const std::uint8_t* row, int x) const {
        return !sameColour(row + x * kBpp, colour_) && visited_[index(row, x)] == 0;
    }
    void mark(int y, int left, int right) {
        std::memset(
            &visited_[static_cast<std::size_t>(y) * width_ + static_cast<std::size_t>(left)], 1,
            static_cast<std::size_t>(right - left + 1));
    }
    int first(const std::uint8_t* row, int from, int to, bool wantOpen) const {
        int x = from;
        while (x < to && open(row, x) != wantOpen) {
            ++x;
        }
        return x;
    }
    int last(const std::uint8_t* row, int before, bool wantOpen) const {
        int x = before;
        while (x > 0 && open(row, x - 1) != wantOpen) {
            --x;
        }
        return x - 1;
    }

private:
    std::size_t index(const std::uint8_t* row, int x) const {
        return static_cast<std::size_t>(row - rowBase_) / kBpp + static_cast<std::size_t>(x);
    }
    Bgr colour_;
    std::size_t width_;
    const std::uint8_t* rowBase_;
    std::vector<std::uint8_t> visited_;
};

// Paints many pixels of one colour from a pattern of whole pixels, a few wide stores at a time.
class SpanPainter {
public:
    SpanPainter(Bgr colour, bool wide) : wide_(wide) {
        for (std::size_t i = 0; i + kBpp <= sizeof(pattern_); i += kBpp) {
            put(pattern_ + i, colour);
        }
    }
    // Pixels left..right of the row, both included.
    void paint(std::uint8_t* row, int left, int right) const {
        std::uint8_t* p = row + static_cast<std::size_t>(left) * kBpp;
        std::size_t bytes = static_cast<std::size_t>(right - left + 1) * kBpp;
#if defined(KELVARO_WIDE_SCAN)
        if (bytes >= kWideSpan && wide_) {
            paintWide(p, bytes, pattern_);
            return;
        }
#endif
        for (; bytes >= kChunk; bytes -= kChunk, p += kChunk) {
            std::memcpy(p, pattern_, kChunk);
        }
        std::memcpy(p, pattern_, bytes);
    }

private:
    static constexpr std::size_t kChunk = 48;      // 16 pixels
    static constexpr std::size_t kWideSpan = 192;  // 64 pixels
    std::uint8_t pattern_[kWideSpan] = {};
    bool wide_;
};

// An open run of pixels x0..x1 in row y, found by scanning scanLo..scanHi from the painted
// span parentLo..parentHi in row y - dir. Until one pixel of the run is painted every pixel of
// it stays open, and painting one paints the whole open stretch around it: a run is either
// wholly open or wholly done when its turn comes.
struct Run {
    int y;
    int dir;
    int x0, x1;
    int scanLo, scanHi;
    int parentLo, parentHi;
};

// Paints the 4-connected open region around the seed: every row of it one span at a time,
// each pixel looked at about twice. The parent's row is searched again only beyond the
// parent's span, which is painted already.
template <typename Scan>
void fillRegion(Image& target, int x, int y, Scan&& scan, Bgr fill, bool wide) {
    const int width = target.width();
    const int height = target.height();
    const SpanPainter painter(fill, wide);
    std::vector<Run> runs;
    runs.reserve(64);
    auto findRuns = [&](int row, int lo, int hi, int dir, int parentLo, int parentHi) {
        if (row < 0 || row >= height || lo > hi) {
            return;
        }
        const std::uint8_t* pixels = target.row(row);
        for (int px = lo;;) {
            const int start = scan.first(pixels, px, hi + 1, true);
            if (start > hi) {
                return;
            }
            const int end = scan.first(pixels, start + 1, hi + 1, false);
            runs.push_back({row, dir, start, end - 1, lo, hi, parentLo, parentHi});
            px = end;
        }
    };
    const std::uint8_t* seedRow = target.row(y);
    if (!scan.open(seedRow, x)) {
        return;
    }
    // The seed's own run, as if found from a parent covering nothing.
    runs.push_back({y, 1, x, x, x, x, x + 1, x});
    while (!runs.empty()) {
        const Run run = runs.back();
        runs.pop_back();
        std::uint8_t* row = target.row(run.y);
        if (!scan.open(row, run.x0)) {
            continue;
        }
        const int left = run.x0 == run.scanLo ? scan.last(row, run.x0, false) + 1 : run.x0;
        const int right =
            run.x1 == run.scanHi ? scan.first(row, run.x1 + 1, width, false) - 1 : run.x1;
        painter.paint(row, left, right);
        scan.mark(run.y, left, right);
        findRuns(run.y + run.dir, left, right, run.dir, left, right);
        const int back = run.y - run.dir;
        findRuns(back, left, std::min(right, run.parentLo - 1), -run.dir, left, right);
        findRuns(back, std::max(left, run.parentHi + 1), right, -run.dir, left, right);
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

// At a ratio of exactly 8 every tap weighs the same, so the weighted mean below reduces to the
// block sum: (2 * 2500 * sum + 160000) / 320000 == (sum + 32) / 64 for 400 -> 50, and likewise
// for any size. Eight rows of bytes add up to at most 2040, so the column sums fit 16 bits.
constexpr int kBox = 8;
constexpr unsigned kBoxArea = kBox * kBox;

void sumBoxColumns(const Image& source, int firstRow, std::uint16_t* sums) {
    const auto bytes = static_cast<std::size_t>(source.width()) * kBpp;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= bytes; i += 16) {
        __m128i lo = zero;
        __m128i hi = zero;
        for (int k = 0; k < kBox; ++k) {
            const __m128i v =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(source.row(firstRow + k) + i));
            lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(v, zero));
            hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(v, zero));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i + 8), hi);
    }
#endif
    for (; i < bytes; ++i) {
        unsigned sum = 0;
        for (int k = 0; k < kBox; ++k) {
            sum += source.row(firstRow + k)[i];
        }
        sums[i] = static_cast<std::uint16_t>(sum);
    }
}

void averageBoxes(const Image& source, Image& result) {
    std::vector<std::uint16_t> sums(static_cast<std::size_t>(source.width()) * kBpp);
    for (int ty = 0; ty < result.height(); ++ty) {
        sumBoxColumns(source, ty * kBox, sums.data());
        std::uint8_t* out = result.row(ty);
        const std::uint16_t* column = sums.data();
        for (int tx = 0; tx < result.width(); ++tx) {
            unsigned total[kBpp] = {0, 0, 0};
            for (int k = 0; k < kBox; ++k) {
                total[0] += column[0];
                total[1] += column[1];
                total[2] += column[2];
                column += kBpp;
            }
            for (int channel = 0; channel < kBpp; ++channel) {
                *out++ = static_cast<std::uint8_t>((total[channel] + kBoxArea / 2) / kBoxArea);
            }
        }
    }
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

bool rowSearchSupported(RowSearch search) {
#if defined(KELVARO_WIDE_SCAN)
    if (search == RowSearch::Wide) {
        static const bool supported = __builtin_cpu_supports("avx512bw");
        return supported;
    }
#endif
    return search == RowSearch::Narrow;
}

// AddressSanitizer checks a masked 64-byte load byte by byte, which made a fuzzed frame of
// zero-length bones (eleven fills over the whole canvas) cost a quarter of a second; the
// 16-byte search is checked as cheaply as any load. Tests still run both searches.

void floodFill(Image& target, int x, int y, Colour boundary, Colour fill) {
    static const RowSearch widest = !kAddressSanitized && rowSearchSupported(RowSearch::Wide)
                                        ? RowSearch::Wide
                                        : RowSearch::Narrow;
    floodFillUsing(widest, target, x, y, boundary, fill);
}

void floodFillUsing(RowSearch search, Image& target, int x, int y, Colour boundary, Colour fill) {
    if (!target.contains(x, y)) {
        return;
    }
    const bool wide = search == RowSearch::Wide;
    // Painted pixels stop the fill by themselves when fill and boundary agree (the limb case);
    // otherwise they have to be remembered or the fill would walk in circles.
    if (fill == boundary) {
        fillRegion(target, x, y, BoundaryScan(toBgr(boundary), wide), toBgr(fill), wide);
    } else {
        fillRegion(target, x, y, VisitedScan(target, toBgr(boundary)), toBgr(fill), wide);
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

void blitAlphaLayers(Image& target, const std::vector<AlphaLayer>& layers) {
    const bool wholeTarget = std::all_of(layers.begin(), layers.end(), [&](const AlphaLayer& l) {
        return l.picture != &target && l.picture->width() == target.width() &&
               l.picture->height() == target.height();
    });
    if (!wholeTarget) {
        for (const AlphaLayer& layer : layers) {
            blitAlpha(target, *layer.picture, 0, 0, layer.alpha);
        }
        return;
    }
    // A block of the target small enough to stay in the first-level cache while every layer
    // passes over it: the target is read and written once instead of once per layer.
    constexpr std::size_t kBlock = 16384;
    const std::size_t total = target.byteCount();
    for (std::size_t start = 0; start < total; start += kBlock) {
        const std::size_t count = std::min(kBlock, total - start);
        for (const AlphaLayer& layer : layers) {
            const auto alpha = static_cast<unsigned>(std::clamp(layer.alpha, 0, 255));
            blendBytes(target.data() + start, layer.picture->data() + start, count, alpha);
        }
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
    if (width > 0 && height > 0 && !source.empty() && source.width() == kBox * width &&
        source.height() == kBox * height) {
        Image result(width, height);
        averageBoxes(source, result);
        return result;
    }
    return scaleAreaAverageWeighted(source, width, height);
}

Image scaleAreaAverageWeighted(const Image& source, int width, int height) {
    Image result(width, height);
    if (result.empty() || source.empty()) {
        return result;
    }
    const std::vector<Tap> columns = areaTaps(source.width(), width);
    const std::vector<Tap> rows = areaTaps(source.height(), height);
    // Every target pixel weighs source.width() * source.height() units in all.
    const uint64_t total =
        static_cast<uint64_t>(source.width()) * static_cast<uint64_t>(source.height());
    constexpr auto kChannels = static_cast<std::size_t>(kBpp);
    const auto sourceBytes = static_cast<std::size_t>(source.width()) * kChannels;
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
            for (std::size_t channel = 0; channel < kChannels; ++channel) {
                uint64_t sum = 0;
                for (std::size_t k = 0; k < columnTap.weights.size(); ++k) {
                    const auto sx = static_cast<std::size_t>(columnTap.first) + k;
                    sum += columnTap.weights[k] * rowSums[sx * kChannels + channel];
                }
                out[static_cast<std::size_t>(tx) * kChannels + channel] =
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

namespace {

// Reverses the pixel order of whole groups of 16 pixels from the row's start, writing each group
// to its mirrored place from the row's end; returns how many pixels it did.
#if defined(__x86_64__) || defined(__i386__)
// Byte j of output vector k takes byte `mask[k][m][j]` of input vector m (0x80: none), for
// 16 pixels of 3 bytes held in three 16-byte vectors.
struct MirrorMasks {
    alignas(16) std::uint8_t mask[3][3][16];
};

constexpr MirrorMasks mirrorMasks() {
    MirrorMasks masks{};
    for (int k = 0; k < 3; ++k) {
        for (int m = 0; m < 3; ++m) {
            for (int j = 0; j < 16; ++j) {
                const int out = 16 * k + j;
                const int in = (15 - out / kBpp) * kBpp + out % kBpp;
                masks.mask[k][m][j] =
                    in / 16 == m ? static_cast<std::uint8_t>(in % 16) : std::uint8_t{0x80};
            }
        }
    }
    return masks;
}

constexpr MirrorMasks kMirrorMasks = mirrorMasks();

__attribute__((target("ssse3"))) inline __m128i gatherBytes(__m128i a, __m128i b, __m128i c,
                                                            const std::uint8_t (&masks)[3][16]) {
    const auto mask = [&](int m) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(masks[m]));
    };
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, mask(0)), _mm_shuffle_epi8(b, mask(1))),
                        _mm_shuffle_epi8(c, mask(2)));
}

__attribute__((target("ssse3"))) std::size_t mirrorGroupsSsse3(const std::uint8_t* from,
                                                               std::uint8_t* end,
                                                               std::size_t pixels) {
    std::size_t x = 0;
    for (; x + 16 <= pixels; x += 16) {
        const std::uint8_t* in = from + x * kBpp;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32));
        std::uint8_t* out = end - (x + 16) * kBpp;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         gatherBytes(a, b, c, kMirrorMasks.mask[0]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16),
                         gatherBytes(a, b, c, kMirrorMasks.mask[1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32),
                         gatherBytes(a, b, c, kMirrorMasks.mask[2]));
    }
    return x;
}
#endif

std::size_t mirrorGroups([[maybe_unused]] const std::uint8_t* from,
                         [[maybe_unused]] std::uint8_t* end, [[maybe_unused]] std::size_t pixels) {
#if defined(__x86_64__) || defined(__i386__)
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3)
        return mirrorGroupsSsse3(from, end, pixels);
#endif
    return 0;
}

}  // namespace

void mirrorRow(const std::uint8_t* from, std::uint8_t* to, int width) {
    const auto pixels = static_cast<std::size_t>(std::max(width, 0));
    std::uint8_t* end = to + pixels * kBpp;
    // An export mirrors every picture it writes; a byte shuffle reverses 16 pixels at a time.
    std::size_t x = mirrorGroups(from, end, pixels);
    if constexpr (std::endian::native == std::endian::little) {
        // Four pixels (12 bytes) per step in two words instead of four 3-byte copies.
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
