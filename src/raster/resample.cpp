/*
 * Resizes an image by averaging the source area under each target pixel, in whole-number
 * arithmetic throughout. scaleAreaAverage sends an exact 8 to 1 reduction to averageBoxes, which
 * adds up blocks by way of sumBoxColumns, and any other size to scaleAreaAverageWeighted, which
 * takes its weights from areaTaps. Both paths first collapse the source rows for one target row
 * into a line of column sums, then collapse that line sideways. They must round alike, since
 * callers are promised the same bytes from either.
 */
#include "raster/resample.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__x86_64__) || defined(__SSE2__)
#include <immintrin.h>
#endif

#include "raster/pixel_access.h"

namespace kelvaro {

namespace {

using pixel_access::kBpp;
using std::int64_t;
using std::uint64_t;

// Per target pixel along one axis: the source pixels it covers and how much of each. In units
// where a source pixel is targetSize long and a target pixel sourceSize long, every overlap is
// a whole number and the weights of one target pixel add up to sourceSize.
struct Tap {
    int first;
    std::vector<uint64_t> weights;
};

// Going from 3 pixels to 2, target pixel 0 spans units 0 to 3 and source pixels are 2 long, so it
// takes source pixels 0 and 1 with weights 2 and 1; target pixel 1 takes pixels 1 and 2 with
// weights 1 and 2. When enlarging, a target pixel may lie inside a single source pixel and get one
// weight.
std::vector<Tap> areaTaps(int sourceSize, int targetSize) {
    std::vector<Tap> taps(static_cast<std::size_t>(targetSize));
    for (int t = 0; t < targetSize; ++t) {
        const int64_t lo = int64_t{t} * sourceSize;
        const int64_t hi = lo + sourceSize;
        const int64_t first = lo / targetSize;
        // hi is exclusive, hence the - 1: in the 3 to 2 case the last target pixel ends at 6, and
        // 6 / 2 would name source pixel 3, past the end of the row.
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
            // Interleaving with zero widens each byte to 16 bits; lo gets bytes 0 to 7 and hi
            // bytes 8 to 15, so the two stores below keep the row's byte order.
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
            // Adding half the area before dividing rounds halves up: a block sum of 96, a mean of
            // 1.5, gives (96 + 32) / 64 = 2. The largest sum, 64 * 255, gives 255, so the cast
            // loses nothing.
            for (int channel = 0; channel < kBpp; ++channel) {
                *out++ = static_cast<std::uint8_t>((total[channel] + kBoxArea / 2) / kBoxArea);
            }
        }
    }
}

}  // namespace

Image scaleAreaAverage(const Image& source, int width, int height) {
    // Both axes must shrink by exactly 8; a picture that does so on one axis only takes the
    // weighted path, as do empty sizes and empty sources.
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
    // This has to come before the taps: areaTaps turns its target size into a vector length, so a
    // negative one must not reach it, and an empty source would make total zero, the divisor
    // below.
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
        // The sums accumulate over the rows of one tap, so they start from zero for each target
        // row.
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
                // Doubling both sides adds the half without a fraction. For a single row 0, 30, 60
                // reduced from 3 pixels to 2, the first sum is 2 * 0 + 1 * 30 = 30 and total is 3,
                // giving (60 + 3) / 6 = 10.
                out[static_cast<std::size_t>(tx) * kChannels + channel] =
                    static_cast<std::uint8_t>((2 * sum + total) / (2 * total));
            }
        }
    }
    return result;
}

}  // namespace kelvaro
