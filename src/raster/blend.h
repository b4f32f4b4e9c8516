#pragma once

#include <cstddef>
#include <cstdint>

// The per-byte alpha blend behind onion skin, in the widest vector code the CPU runs. Every path
// gives exactly floor((target * (255 - alpha) + source * alpha) / 255), so which one runs never
// shows in a pixel.
namespace kelvaro {

enum class BlendPath { Plain, Sse2, Avx2, Avx512, Wasm128 };

// The paths from narrowest to widest, for tests and benchmarks that walk all of them.
inline constexpr BlendPath kBlendPaths[] = {BlendPath::Plain, BlendPath::Sse2, BlendPath::Avx2,
                                            BlendPath::Avx512, BlendPath::Wasm128};

[[nodiscard]] const char* blendPathName(BlendPath path);
// Whether this build and this CPU (and its operating system) can run the path.
[[nodiscard]] bool blendPathSupported(BlendPath path);
// The widest supported path; decided once, on first use.
[[nodiscard]] BlendPath bestBlendPath();

// dst[i] = (dst[i] * (255 - alpha) + src[i] * alpha) / 255, rounded down, for alpha in 0..255,
// on the best path. dst and src must not overlap.
void blendBytes(std::uint8_t* dst, const std::uint8_t* src, std::size_t count, unsigned alpha);
// The same on a chosen path, which must be supported.
void blendBytesOn(BlendPath path, std::uint8_t* dst, const std::uint8_t* src, std::size_t count,
                  unsigned alpha);

}  // namespace kelvaro
