#include "raster/flood_fill.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__SSE2__)
#include <immintrin.h>
#endif

#include "base/sanitizers.h"
#include "raster/pixel_access.h"

namespace kelvaro {

namespace {

using pixel_access::Bgr;
using pixel_access::kBpp;
using pixel_access::put;
using pixel_access::sameColour;
using pixel_access::toBgr;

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
    // Read only where the wide scan is compiled in.
    [[maybe_unused]] bool wide_;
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
    [[maybe_unused]] bool wide_;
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

}  // namespace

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

}  // namespace kelvaro
