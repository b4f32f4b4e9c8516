/*
 * Pins down the conversions from doubles and typed text to integers, and from degrees to float
 * radians. Neither reader reports a failure: text that does not begin with a number gives 0. They
 * differ on large values, where the lenient reader wraps and the strict one stops at the int32
 * limits.
 */
#include "base/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kelvaro {
namespace {

TEST(RoundToInt32, HalvesGoToTheEvenNeighbourAndEverythingSaturates) {
    struct Case {
        const char* name;
        double value;
        std::int32_t expected;
    } cases[] = {
        {"half down to even", 184.5, 184},
        {"half up to even", 67.5, 68},
        {"negative half", -2.5, -2},
        {"just over a half", 32.5000001, 33},
        {"tiny negative is zero", -0.0000114, 0},
        {"NaN", std::nan(""), 0},
        {"plus infinity", std::numeric_limits<double>::infinity(), INT32_MAX},
        {"minus infinity", -std::numeric_limits<double>::infinity(), INT32_MIN},
        {"beyond int32", 3e9, INT32_MAX},
        {"below int32", -3e9, INT32_MIN},
        {"int32 max exactly", 2147483647.0, INT32_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(roundToInt32(c.value), c.expected) << c.name;
    // Converting back to double shows that -0.4 became a plain 0, with no minus sign left to carry
    // into later arithmetic.
    EXPECT_FALSE(std::signbit(static_cast<double>(roundToInt32(-0.4))));
}

TEST(DegreesToRadians, RoundsTheProductToFloat32) {
    // 180 degrees is not exactly pi in float32, which is why a bone pointing down has a tiny
    // negative x offset.
    const float r = degreesToRadians(180);
    EXPECT_EQ(r, static_cast<float>(180.0 * (3.14159265358979323846 / 180.0)));
    // The float nearest to pi is about 8.7e-8 too large, so its sine is slightly negative; times
    // 130 that is about -0.0000114, the value the rounding test expects to become 0.
    EXPECT_LT(std::sin(static_cast<double>(r)) * 130, 0.0);
    EXPECT_GT(std::sin(static_cast<double>(r)) * 130, -0.00002);
    EXPECT_EQ(degreesToRadians(0), 0.0f);
}

TEST(ReadLenientInt, ReadsTheFormsUsersType) {
    // A $ introduces hexadecimal and a % binary, after an optional sign: "-$10" is -16. Reading
    // stops at the first character that does not fit, so "1 0" gives 1, and "- 5" gives 0 because
    // a space may not follow the sign.
    struct Case {
        const char* text;
        std::int64_t expected;
    } cases[] = {
        {"", 0},      {"5", 5},    {"  \t12", 12}, {"12abc", 12}, {"abc", 0},    {"-7", -7},
        {"+7", 7},    {"$1F", 31}, {"$ff", 255},   {"%101", 5},   {"-$10", -16}, {"%2", 0},
        {" 10 ", 10}, {"1 0", 1},  {"- 5", 0},     {"0", 0},      {"00042", 42},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readLenientInt64(c.text), c.expected) << c.text;
}

TEST(ReadLenientInt, KeepsTheLow32BitsOfA64BitValue) {
    EXPECT_EQ(readLenientInt("4294967297"), 1);          // 2^32 + 1
    EXPECT_EQ(readLenientInt("2147483648"), INT32_MIN);  // 2^31 wraps
    EXPECT_EQ(readLenientInt("$FFFFFFFF"), -1);
    // Far longer than 64 bits: wraps silently, never undefined. 10^26 - 1 modulo 2^64 is
    // 15908979783594147839, read as a signed 64-bit value.
    EXPECT_EQ(readLenientInt64("99999999999999999999999999"), -2537764290115403777);
    EXPECT_EQ(readLenientInt("99999999999999999999999999"), -469762049);  // its low 32 bits
}

// Prefixes mean nothing here: "0x1F" stops after its 0, and "$1F" has no digit to start with.
// "2147483648" stays at INT32_MAX, where the lenient reader wraps to INT32_MIN.
TEST(ReadStrictInt, DecimalOnlyAndSaturating) {
    struct Case {
        const char* text;
        std::int32_t expected;
    } cases[] = {
        {"12.7", 12},
        {"-3px", -3},
        {"+7", 7},
        {"", 0},
        {"0x1F", 0},
        {"$1F", 0},
        {" \t42", 42},
        {"99999999999", INT32_MAX},
        {"-99999999999", INT32_MIN},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", INT32_MAX},
        {"123456789012345678901234567890", INT32_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readStrictInt(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace kelvaro
