#include "raster/blend.h"

#if defined(__x86_64__) || defined(__i386__)
#define KELVARO_BLEND_X86 1
#include <immintrin.h>
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace kelvaro {

namespace {

// A blend sum t * (255 - a) + s * a of bytes is at most 65025, so it fits an unsigned 16-bit
// lane, and floor(sum / 255) has exact division-free forms on it: (sum + 1 + (sum >> 8)) >> 8
// up to 65534, and the high half of sum * 0x8081 shifted right by 7 up to 65535. A vector of n
// bytes is blended as n 16-bit lanes.
inline std::uint8_t blendByte(std::uint8_t target, std::uint8_t source, unsigned keep,
                              unsigned take) {
    const unsigned sum = target * keep + source * take;
    return static_cast<std::uint8_t>((sum + 1 + (sum >> 8)) >> 8);
}

void blendPlain(std::uint8_t* dst, const std::uint8_t* src, std::size_t count, unsigned alpha) {
    const unsigned keep = 255 - alpha;
    for (std::size_t i = 0; i < count; ++i) {
        dst[i] = blendByte(dst[i], src[i], keep, alpha);
    }
}

#ifdef KELVARO_BLEND_X86

// The rounded-down quotient of each 16-bit lane's sum by 255.
inline __m128i divideLanesBy255(__m128i sum) {
    return _mm_srli_epi16(_mm_mulhi_epu16(sum, _mm_set1_epi16(static_cast<short>(0x8081))), 7);
}

// SSE2 is the baseline of every x86 build (x86-64 has it, the 32-bit build is compiled for it),
// so this path needs no attribute and no check.
void blendSse2(std::uint8_t* dst, const std::uint8_t* src, std::size_t count, unsigned alpha) {
    const __m128i keep = _mm_set1_epi16(static_cast<short>(255 - alpha));
    const __m128i take = _mm_set1_epi16(static_cast<short>(alpha));
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(t, zero), keep),
                                         _mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), take));
        const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(t, zero), keep),
                                         _mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), take));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm_packus_epi16(divideLanesBy255(lo), divideLanesBy255(hi)));
    }
    if (i < count)
        blendPlain(dst + i, src + i, count - i, alpha);
}

// The wider paths multiply and add in one step: pmaddubsw takes unsigned weights (keep, take)
// and signed pixel bytes, so the pixels are moved to -128..127 (an xor with 0x80) and the sum
// moved back afterwards. keep * (t - 128) + take * (s - 128) lies in -32640..32385 and never
// saturates; adding 128 * 255 gives the plain sum again.
constexpr short kPixelBias = 128 * 255;

__attribute__((target("avx2"))) inline __m256i divideLanesBy255(__m256i sum) {
    return _mm256_srli_epi16(_mm256_mulhi_epu16(sum, _mm256_set1_epi16(static_cast<short>(0x8081))),
                             7);
}

// Unpacking and packing both work within 128-bit lanes, so the bytes come back in order.
__attribute__((target("avx2"))) void blendAvx2(std::uint8_t* dst, const std::uint8_t* src,
                                               std::size_t count, unsigned alpha) {
    const __m256i weights = _mm256_set1_epi16(static_cast<short>((255 - alpha) | (alpha << 8)));
    const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i bias = _mm256_set1_epi16(kPixelBias);
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i t =
            _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i)), flip);
        const __m256i s =
            _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)), flip);
        const __m256i lo =
            _mm256_add_epi16(_mm256_maddubs_epi16(weights, _mm256_unpacklo_epi8(t, s)), bias);
        const __m256i hi =
            _mm256_add_epi16(_mm256_maddubs_epi16(weights, _mm256_unpackhi_epi8(t, s)), bias);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                            _mm256_packus_epi16(divideLanesBy255(lo), divideLanesBy255(hi)));
    }
    if (i < count)
        blendPlain(dst + i, src + i, count - i, alpha);
}

__attribute__((target("avx512bw"))) inline __m512i divideLanesBy255(__m512i sum) {
    return _mm512_srli_epi16(_mm512_mulhi_epu16(sum, _mm512_set1_epi16(static_cast<short>(0x8081))),
                             7);
}

__attribute__((target("avx512bw"))) inline __m512i blendLanes(__m512i target, __m512i source,
                                                              __m512i weights) {
    const __m512i flip = _mm512_set1_epi8(static_cast<char>(0x80));
    const __m512i bias = _mm512_set1_epi16(kPixelBias);
    const __m512i t = _mm512_xor_si512(target, flip);
    const __m512i s = _mm512_xor_si512(source, flip);
    const __m512i lo =
        _mm512_add_epi16(_mm512_maddubs_epi16(weights, _mm512_unpacklo_epi8(t, s)), bias);
    const __m512i hi =
        _mm512_add_epi16(_mm512_maddubs_epi16(weights, _mm512_unpackhi_epi8(t, s)), bias);
    return _mm512_packus_epi16(divideLanesBy255(lo), divideLanesBy255(hi));
}

__attribute__((target("avx512bw"))) void blendAvx512(std::uint8_t* dst, const std::uint8_t* src,
                                                     std::size_t count, unsigned alpha) {
    const __m512i weights = _mm512_set1_epi16(static_cast<short>((255 - alpha) | (alpha << 8)));
    std::size_t i = 0;
    for (; i + 64 <= count; i += 64) {
        _mm512_storeu_si512(
            dst + i, blendLanes(_mm512_loadu_si512(dst + i), _mm512_loadu_si512(src + i), weights));
    }
    // The rest under a byte mask, which also keeps the loads from touching bytes beyond it.
    if (i < count) {
        const __mmask64 rest = (__mmask64{1} << (count - i)) - 1;
        _mm512_mask_storeu_epi8(dst + i, rest,
                                blendLanes(_mm512_maskz_loadu_epi8(rest, dst + i),
                                           _mm512_maskz_loadu_epi8(rest, src + i), weights));
    }
}

#endif  // KELVARO_BLEND_X86

#if defined(__wasm_simd128__)

// WebAssembly's 128-bit vectors, in a page: 16 bytes as two vectors of 16-bit lanes, divided by
// 255 with the shift-and-add form, exact up to the largest sum.
void blendWasm128(std::uint8_t* dst, const std::uint8_t* src, std::size_t count, unsigned alpha) {
    const v128_t keep = wasm_i16x8_splat(static_cast<std::int16_t>(255 - alpha));
    const v128_t take = wasm_i16x8_splat(static_cast<std::int16_t>(alpha));
    const v128_t one = wasm_i16x8_splat(1);
    const auto divide = [&](v128_t sum) {
        return wasm_u16x8_shr(wasm_i16x8_add(wasm_i16x8_add(sum, one), wasm_u16x8_shr(sum, 8)), 8);
    };
    const auto blend16 = [&](std::uint8_t* to, const std::uint8_t* from) {
        const v128_t t = wasm_v128_load(to);
        const v128_t s = wasm_v128_load(from);
        // Equal bytes blend to themselves (t * keep + t * take is 255 * t): the white around a
        // figure, most of every onion layer, is left as it is.
        if (wasm_i8x16_all_true(wasm_i8x16_eq(t, s)))
            return;
        const v128_t lo = wasm_i16x8_add(wasm_i16x8_mul(wasm_u16x8_extend_low_u8x16(t), keep),
                                         wasm_i16x8_mul(wasm_u16x8_extend_low_u8x16(s), take));
        const v128_t hi = wasm_i16x8_add(wasm_i16x8_mul(wasm_u16x8_extend_high_u8x16(t), keep),
                                         wasm_i16x8_mul(wasm_u16x8_extend_high_u8x16(s), take));
        wasm_v128_store(to, wasm_u8x16_narrow_i16x8(divide(lo), divide(hi)));
    };
    std::size_t i = 0;
    // Two vectors a step give the engine independent work to interleave.
    for (; i + 32 <= count; i += 32) {
        blend16(dst + i, src + i);
        blend16(dst + i + 16, src + i + 16);
    }
    for (; i + 16 <= count; i += 16)
        blend16(dst + i, src + i);
    if (i < count)
        blendPlain(dst + i, src + i, count - i, alpha);
}

#endif  // __wasm_simd128__

using Kernel = void (*)(std::uint8_t*, const std::uint8_t*, std::size_t, unsigned);

Kernel kernelFor(BlendPath path) {
    switch (path) {
#ifdef KELVARO_BLEND_X86
        case BlendPath::Sse2:
            return blendSse2;
        case BlendPath::Avx2:
            return blendAvx2;
        case BlendPath::Avx512:
            return blendAvx512;
#endif
#if defined(__wasm_simd128__)
        case BlendPath::Wasm128:
            return blendWasm128;
#endif
        default:
            return blendPlain;
    }
}

}  // namespace

const char* blendPathName(BlendPath path) {
    switch (path) {
        case BlendPath::Plain:
            return "plain";
        case BlendPath::Sse2:
            return "SSE2";
        case BlendPath::Avx2:
            return "AVX2";
        case BlendPath::Avx512:
            return "AVX-512";
        case BlendPath::Wasm128:
            return "WebAssembly SIMD";
    }
    return "?";
}

bool blendPathSupported(BlendPath path) {
    switch (path) {
        case BlendPath::Plain:
            return true;
#ifdef KELVARO_BLEND_X86
        case BlendPath::Sse2:
            return __builtin_cpu_supports("sse2");
        case BlendPath::Avx2:
            return __builtin_cpu_supports("avx2");
        case BlendPath::Avx512:
            return __builtin_cpu_supports("avx512bw");
#endif
#if defined(__wasm_simd128__)
        // A browser without vectors refuses the whole program, so where it runs it has them.
        case BlendPath::Wasm128:
            return true;
#endif
        default:
            return false;
    }
}

BlendPath bestBlendPath() {
    static const BlendPath best = [] {
        BlendPath widest = BlendPath::Plain;
        for (const BlendPath path : kBlendPaths) {
            if (blendPathSupported(path))
                widest = path;
        }
        return widest;
    }();
    return best;
}

void blendBytes(std::uint8_t* dst, const std::uint8_t* src, std::size_t count, unsigned alpha) {
    static const Kernel best = kernelFor(bestBlendPath());
    best(dst, src, count, alpha);
}

void blendBytesOn(BlendPath path, std::uint8_t* dst, const std::uint8_t* src, std::size_t count,
                  unsigned alpha) {
    kernelFor(path)(dst, src, count, alpha);
}

}  // namespace kelvaro
