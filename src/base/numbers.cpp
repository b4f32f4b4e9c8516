#include "base/numbers.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace kelvaro {

namespace {

constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

struct NumberStart {
    std::size_t index;  // of the first byte after the blanks and the sign
    bool negative;
};

// Both readers begin alike: leading blanks and tabs, then one optional sign.
NumberStart skipBlanksAndSign(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    return {i, negative};
}

int digitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 99;
}

}  // namespace

std::int32_t roundToInt32(double value) {
    if (std::isnan(value))
        return 0;
    if (value <= static_cast<double>(kInt32Min))
        return static_cast<std::int32_t>(kInt32Min);
    if (value >= static_cast<double>(kInt32Max))
        return static_cast<std::int32_t>(kInt32Max);
    // In range now, so the conversion below is defined; nearbyint honours the default
    // round-to-nearest-even mode.
    return static_cast<std::int32_t>(std::nearbyint(value));
}

float degreesToRadians(std::int64_t degrees) {
    const float asFloat = static_cast<float>(degrees);
    return static_cast<float>(static_cast<double>(asFloat) * (std::numbers::pi / 180.0));
}

std::int64_t readLenientInt64(std::string_view text) {
    auto [i, negative] = skipBlanksAndSign(text);
    unsigned base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i < text.size() && text[i] == '%') {
        base = 2;
        ++i;
    }
    // Unsigned arithmetic: overlong input wraps instead of overflowing.
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const int d = digitValue(text[i]);
        if (d < 0 || static_cast<unsigned>(d) >= base)
            break;
        value = value * base + static_cast<unsigned>(d);
    }
    if (negative)
        value = 0 - value;
    return static_cast<std::int64_t>(value);
}

std::int32_t readLenientInt(std::string_view text) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(readLenientInt64(text)));
}

std::int32_t readStrictInt(std::string_view text) {
    auto [i, negative] = skipBlanksAndSign(text);
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Past the int32 range the result is fixed; stop growing so nothing overflows.
        if (value <= kInt32Max + 1)
            value = value * 10 + (text[i] - '0');
    }
    return saturateToInt32(negative ? -value : value);
}

std::int32_t saturateToInt32(std::int64_t value) {
    if (value < kInt32Min)
        return static_cast<std::int32_t>(kInt32Min);
    if (value > kInt32Max)
        return static_cast<std::int32_t>(kInt32Max);
    return static_cast<std::int32_t>(value);
}

}  // namespace kelvaro
