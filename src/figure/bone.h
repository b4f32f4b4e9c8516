#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kelvaro {

// Field order and widths are those of the stored figure: two float32 offsets, five int32.
struct Bone {
    float offsetX = 0;  // tip minus anchor, a cache of angle and length
    float offsetY = 0;
    std::int32_t anchorX = 0;
    std::int32_t anchorY = 0;
    std::int32_t angle = 0;      // whole degrees, 0 up, clockwise; never wrapped
    std::int32_t maxLength = 0;  // 0: the length never follows the pointer
    std::int32_t length = 0;

    friend bool operator==(const Bone&, const Bone&) = default;
};

constexpr int kBoneCount = 11;

// The eleven bones of one pose. Bones are numbered by role with plain ints everywhere (the
// file keys, the joint chain, the drag state), so the figure is indexed by int.
struct Figure {
    std::array<Bone, kBoneCount> bones{};

    Bone& operator[](int bone) { return bones[static_cast<std::size_t>(bone)]; }
    const Bone& operator[](int bone) const { return bones[static_cast<std::size_t>(bone)]; }
    auto begin() { return bones.begin(); }
    auto end() { return bones.end(); }
    auto begin() const { return bones.begin(); }
    auto end() const { return bones.end(); }

    friend bool operator==(const Figure&, const Figure&) = default;
};

// Roles of the bones that the joint chain and the drawing single out.
constexpr int kTorsoFromShoulders = 8;  // shoulder point down to the hip point
constexpr int kTorsoFromHips = 9;       // the same segment, hip point up to the shoulders
constexpr int kNeck = 10;               // carries the head ring

}  // namespace kelvaro
