/*
 * Reverses the pixel order of rows by reading the source row from its start and writing the
 * destination row from its end. mirrorRow passes each row to mirrorGroups for blocks of 16 pixels,
 * then takes the rest four at a time where the byte order allows, and finally one by one. The
 * count x carries over between these stages, so each one resumes where the last stopped. The bytes
 * inside a pixel keep their order, and source and destination rows must be separate memory.
 */
#include "raster/mirror.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__SSE2__)
#include <immintrin.h>
#endif

#include "raster/pixel_access.h"

namespace kelvaro {

namespace {

using pixel_access::kBpp;

}  // namespace

Image mirrorLeftRight(const Image& source) {
    Image result;
    mirrorLeftRight(source, result);
    return result;
}

// The two must be different images: with one image as both, mirrorRow would overwrite pixels it
// has yet to read. A result of the right size is not cleared first, because every row is written
// in full.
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
                // Output pixel out / kBpp comes from input pixel 15 minus that, same channel. For
                // out = 0 this gives in = 45, byte 13 of vector 2, so mask[0][2][0] is 13 while
                // mask[0][0][0] and mask[0][1][0] are 0x80.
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
    // A mask byte of 0x80 makes the shuffle write zero, and just one of the three masks picks a
    // byte for each place, so OR joins the parts without mixing them.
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
    // mirrorGroupsSsse3 is compiled for SSSE3 whatever the build targets, so it may run only after
    // this check. The static keeps the answer for later rows.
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
            // Pixel 2 straddles the input words: two bytes at the top of low, one at the bottom of
            // high. In the output pixel 1 is the split one, its first two bytes ending outLow and
            // its third starting outHigh.
            const std::uint64_t p2 = (low >> 48) | (std::uint64_t{high & 0xFF} << 16);
            const std::uint64_t p3 = high >> 8;
            const std::uint64_t outLow = p3 | (p2 << 24) | (p1 << 48);
            const auto outHigh = static_cast<std::uint32_t>((p1 >> 16) | (p0 << 8));
            std::uint8_t* out = end - (x + 4) * kBpp;
            std::memcpy(out, &outLow, 8);
            std::memcpy(out + 8, &outHigh, 4);
        }
    }
    // With both faster stages in use, a row of 23 pixels arrives here with 3 left: 16 went by
    // shuffle and 4 by words.
    for (; x < pixels; ++x)
        std::memcpy(end - (x + 1) * kBpp, from + x * kBpp, kBpp);
}

}  // namespace kelvaro
