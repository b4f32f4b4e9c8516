#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/numbers.h"
#include "figure/bone.h"

namespace kelvaro {

// The seven fields of a bone as a project group stores them, in the order a group lists them.
// The bone's number in decimal follows each key stem ("L\xE4nge0" ... "Y_Fest10"); the stems are
// Windows-1252, so "ä" is the single byte E4. Writing and reading both walk this table, so a
// field cannot be added to one side only.
struct BoneField {
    std::string_view keyStem;
    std::int32_t (*stored)(const Bone&);   // the value written for the bone
    void (*restore)(Bone&, std::int32_t);  // takes the value read back
};

// Offsets are a cache of angle and length; the file keeps them as rounded integers.
inline constexpr std::array<BoneField, 7> kBoneFields = {{
    {"L\xE4nge", [](const Bone& b) { return b.length; },
     [](Bone& b, std::int32_t v) { b.length = v; }},
    {"MaxL\xE4nge", [](const Bone& b) { return b.maxLength; },
     [](Bone& b, std::int32_t v) { b.maxLength = v; }},
    {"Winkel", [](const Bone& b) { return b.angle; }, [](Bone& b, std::int32_t v) { b.angle = v; }},
    {"X", [](const Bone& b) { return roundToInt32(b.offsetX); },
     [](Bone& b, std::int32_t v) { b.offsetX = static_cast<float>(v); }},
    {"Y", [](const Bone& b) { return roundToInt32(b.offsetY); },
     [](Bone& b, std::int32_t v) { b.offsetY = static_cast<float>(v); }},
    {"X_Fest", [](const Bone& b) { return b.anchorX; },
     [](Bone& b, std::int32_t v) { b.anchorX = v; }},
    {"Y_Fest", [](const Bone& b) { return b.anchorY; },
     [](Bone& b, std::int32_t v) { b.anchorY = v; }},
}};

// The key of a field of bone `bone`: its stem and the bone's number.
inline std::string boneKey(const BoneField& field, int bone) {
    std::string key(field.keyStem);
    key += std::to_string(bone);
    return key;
}

}  // namespace kelvaro
