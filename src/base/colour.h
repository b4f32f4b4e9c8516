/*
 * Packs three 8-bit channels into one integer and takes them apart again: rgb(1, 2, 3) gives
 * 0x030201, and redOf of that gives 1. The masks keep a set top byte out of every channel.
 */
#pragma once

#include <cstdint>

namespace kelvaro {

// 24-bit colour laid out 0x00BBGGRR, red in the lowest byte.
using Colour = std::uint32_t;

constexpr Colour rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return static_cast<Colour>(r) | (static_cast<Colour>(g) << 8) | (static_cast<Colour>(b) << 16);
}
constexpr std::uint8_t redOf(Colour c) {
    return static_cast<std::uint8_t>(c & 0xFF);
}
constexpr std::uint8_t greenOf(Colour c) {
    return static_cast<std::uint8_t>((c >> 8) & 0xFF);
}
constexpr std::uint8_t blueOf(Colour c) {
    return static_cast<std::uint8_t>((c >> 16) & 0xFF);
}

constexpr Colour kWhite = 0xFFFFFF;
constexpr Colour kBlack = 0x000000;

}  // namespace kelvaro
