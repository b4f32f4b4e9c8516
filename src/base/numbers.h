#pragma once

#include <cstdint>
#include <string_view>

namespace kelvaro {

// Nearest integer, an exact half to the even neighbour, after saturating into the int32 range.
// NaN becomes 0. Values from loaded files can be anything, so no conversion may be undefined.
[[nodiscard]] std::int32_t roundToInt32(double value);

// Degrees become radians through a float32 angle and a float32 product: poses, picks and
// drawings reproduce only when every step rounds exactly this way.
[[nodiscard]] float degreesToRadians(std::int64_t degrees);

// The reader for numbers the user types: leading blanks and tabs, an optional sign, then
// decimal digits, "$" hexadecimal or "%" binary digits; the rest is ignored, no digits give 0.
// The value wraps like a 64-bit integer; callers keep its low 32 bits.
[[nodiscard]] std::int64_t readLenientInt64(std::string_view text);
[[nodiscard]] std::int32_t readLenientInt(std::string_view text);

// The reader for project-file values: blanks and tabs, an optional sign, decimal digits only.
// Digits beyond the int32 range saturate to its limits.
[[nodiscard]] std::int32_t readStrictInt(std::string_view text);

// Narrows a widened intermediate (angle ± 180, differences of file values) on purpose.
[[nodiscard]] std::int32_t saturateToInt32(std::int64_t value);

}  // namespace kelvaro
