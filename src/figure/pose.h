#pragma once

#include <cstdint>

#include "base/geometry.h"
#include "figure/bone.h"

namespace kelvaro {

// Writes the standing figure every new project starts with. Offsets are left alone; call
// recomputeOffsets next.
void applyDefaultPose(Figure& figure);

// offsetX = sin(angle) * length, offsetY = -cos(angle) * length, for all eleven bones.
void recomputeOffsets(Figure& figure);

// anchor + offset, rounded half to even.
[[nodiscard]] Point roundedTip(const Bone& bone);

// Direction from the anchor to the target in bone degrees, 90..450. When the target lies on
// the anchor there is no direction and fallbackAngle is returned.
[[nodiscard]] std::int32_t angleFromPoints(int targetX, int targetY, int anchorX, int anchorY,
                                           std::int32_t fallbackAngle = 0);

// The first bone whose tip lies strictly inside the 20-pixel box around the canvas point, or -1.
[[nodiscard]] int pickBoneAt(const Figure& figure, Point canvasPoint);

// Turns (and for stretchable bones stretches) a bone toward the canvas point, then moves what
// hangs on it.
void setBonePoseToward(Figure& figure, int bone, Point canvasPoint);
// Stores angle and length exactly, then moves what hangs on the bone.
void setBonePose(Figure& figure, int bone, std::int32_t angle, std::int32_t length);

}  // namespace kelvaro
