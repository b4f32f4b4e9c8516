/*
 * Turns bone angles and lengths into the offsets and anchors that hold a figure together. Both
 * setters write one bone and end in finishPoseUpdate, which keeps the torso halves opposed,
 * recomputes the offsets, then carries the dependent anchors along a fixed chain. Angles count
 * clockwise from straight up while y grows downward, hence the minus on each cosine. Offsets are a
 * cache: picking and tip rounding read them, so they must be fresh by then.
 */
#include "figure/pose.h"

#include <cmath>
#include <numbers>
#include <span>

#include "base/assert.h"
#include "base/numbers.h"

namespace kelvaro {

namespace {

constexpr int kPickReach = 20;
constexpr std::int32_t kMinimumStretch = 10;

// A parent must have a lower index than the bone that names it in anchorFrom, because
// applyDefaultPose fills the figure in index order and reads the parent's finished anchor, angle
// and length.
struct DefaultBone {
    int anchorFrom;  // -1: fixed anchor below; else the bone whose tip is the anchor
    std::int32_t anchorX, anchorY, angle, length, maxLength;
};

// Forearms and shins start at the tip of the bone above, computed from the fresh angle.
constexpr DefaultBone kDefaultPose[kBoneCount] = {
    {-1, 200, 90, 190, 70, 70},  {0, 0, 0, 185, 65, 65},      {-1, 200, 90, 170, 70, 70},
    {2, 0, 0, 175, 65, 65},      {-1, 200, 220, 175, 75, 75}, {4, 0, 0, 178, 70, 70},
    {-1, 200, 220, 185, 75, 75}, {6, 0, 0, 182, 70, 70},      {-1, 200, 90, 180, 130, 0},
    {-1, 200, 220, 0, 130, 0},   {-1, 200, 90, 0, 65, 0},
};

// One move: the anchor of `bone` is set to the rounded tip of `tipOf`.
struct ChainLink {
    int bone;
    int tipOf;
};

// Which anchors follow which tips when a bone changes, in the order they are moved.
std::span<const ChainLink> jointChain(int bone) {
    static constexpr ChainLink k0[] = {{1, 0}};
    static constexpr ChainLink k2[] = {{3, 2}};
    static constexpr ChainLink k4[] = {{5, 4}};
    static constexpr ChainLink k6[] = {{7, 6}};
    // Order matters: 4 and 6 must reach the new tip of 8 before 5 and 7 are hung on theirs, or the
    // lower bones would be placed from stale anchors.
    static constexpr ChainLink k8[] = {{4, 8}, {6, 8}, {5, 4}, {7, 6}, {9, 8}};
    static constexpr ChainLink k9[] = {{8, 9}, {0, 9}, {2, 9}, {1, 0}, {3, 2}, {10, 9}};
    switch (bone) {
        case 0:
            return k0;
        case 2:
            return k2;
        case 4:
            return k4;
        case 6:
            return k6;
        case 8:
            return k8;
        case 9:
            return k9;
        // Bones 1, 3, 5, 7 and 10 carry nothing, so only their own offsets change.
        default:
            return {};
    }
}

double sinDegrees(std::int64_t degrees) {
    return std::sin(static_cast<double>(degreesToRadians(degrees)));
}
double cosDegrees(std::int64_t degrees) {
    return std::cos(static_cast<double>(degreesToRadians(degrees)));
}

void finishPoseUpdate(Figure& figure, int bone) {
    // The torso is one segment held from both ends; keep the two halves pointing apart.
    // Widened so angles from files near the int32 limits cannot overflow.
    if (bone == kTorsoFromShoulders) {
        // Only the angle is mirrored, not the length. It is not wrapped either: 180 on one half
        // becomes 360 on the other.
        figure[kTorsoFromHips].angle =
            saturateToInt32(std::int64_t{figure[kTorsoFromShoulders].angle} + 180);
    } else if (bone == kTorsoFromHips) {
        figure[kTorsoFromShoulders].angle =
            saturateToInt32(std::int64_t{figure[kTorsoFromHips].angle} - 180);
    }
    // Must precede the chain, since roundedTip reads offsets. Once is enough: the chain moves
    // anchors, and offsets depend on angle and length alone.
    recomputeOffsets(figure);
    for (const ChainLink& link : jointChain(bone)) {
        const Point tip = roundedTip(figure[link.tipOf]);
        figure[link.bone].anchorX = tip.x;
        figure[link.bone].anchorY = tip.y;
    }
}

}  // namespace

void applyDefaultPose(Figure& figure) {
    for (int i = 0; i < kBoneCount; ++i) {
        const DefaultBone& d = kDefaultPose[i];
        Bone& bone = figure[i];
        bone.angle = d.angle;
        bone.length = d.length;
        bone.maxLength = d.maxLength;
        if (d.anchorFrom < 0) {
            bone.anchorX = d.anchorX;
            bone.anchorY = d.anchorY;
        } else {
            // The parent's offsets are not computed yet, so its tip comes from its angle.
            const Bone& parent = figure[d.anchorFrom];
            // Bone 1, for example, hangs on bone 0 at (200, 90) with angle 190 and length 70,
            // which puts its anchor at (188, 159).
            bone.anchorX = roundToInt32(parent.anchorX + parent.length * sinDegrees(parent.angle));
            bone.anchorY = roundToInt32(parent.anchorY - parent.length * cosDegrees(parent.angle));
        }
    }
}

void recomputeOffsets(Figure& figure) {
    for (Bone& bone : figure) {
        bone.offsetX = static_cast<float>(sinDegrees(bone.angle) * bone.length);
        bone.offsetY = static_cast<float>(-cosDegrees(bone.angle) * bone.length);
    }
}

Point roundedTip(const Bone& bone) {
    // The sum is made in double, so a large anchor does not lose digits to float32 before
    // rounding.
    return {roundToInt32(bone.anchorX + static_cast<double>(bone.offsetX)),
            roundToInt32(bone.anchorY + static_cast<double>(bone.offsetY))};
}

// Takes the arc cosine of dx over the distance, which gives 0 to 180, mirrors it for targets above
// the anchor, and adds 90 to move zero from right to up. A target straight right gives 90, down
// 180, left 270 and up 360.
std::int32_t angleFromPoints(int targetX, int targetY, int anchorX, int anchorY,
                             std::int32_t fallbackAngle) {
    // Each step is held in float32 on purpose: angles shown and stored depend on it.
    const float dx = static_cast<float>(std::int64_t{targetX} - anchorX);
    const float dy = static_cast<float>(std::int64_t{targetY} - anchorY);
    const float r = std::sqrt(dx * dx + dy * dy);
    // Written as a negation so that a NaN distance also takes the fallback, along with zero.
    if (!(r > 0.0f) || !std::isfinite(r))
        return fallbackAngle;
    const float q = dx / r;
    const float radians = static_cast<float>(std::acos(static_cast<double>(q)));
    float d = static_cast<float>(static_cast<double>(radians) * (180.0 / std::numbers::pi));
    // The arc cosine cannot tell above from below; straight up arrives here as 90 and leaves as
    // 270.
    if (targetY < anchorY)
        d = 360.0f - d;
    return roundToInt32(static_cast<double>(d) + 90.0);
}

// Where boxes overlap, the lowest bone index wins.
int pickBoneAt(const Figure& figure, Point canvasPoint) {
    const double mx = canvasPoint.x;
    const double my = canvasPoint.y;
    for (int i = 0; i < kBoneCount; ++i) {
        const Bone& bone = figure[i];
        const double tx = bone.anchorX + static_cast<double>(bone.offsetX);
        const double ty = bone.anchorY + static_cast<double>(bone.offsetY);
        const double left = roundToInt32(tx - kPickReach);
        const double right = roundToInt32(tx + kPickReach);
        const double top = roundToInt32(ty - kPickReach);
        const double bottom = roundToInt32(ty + kPickReach);
        // Both edges are excluded: a tip at x = 100 is hit from 81 to 119.
        if (left < mx && mx < right && top < my && my < bottom)
            return i;
    }
    return -1;
}

void setBonePoseToward(Figure& figure, int bone, Point canvasPoint) {
    KELVARO_ASSERT(bone >= 0 && bone < kBoneCount);
    Bone& b = figure[bone];
    const int mx = canvasPoint.x;
    const int my = canvasPoint.y;
    // A pointer exactly on the anchor keeps the present angle.
    b.angle = angleFromPoints(mx, my, b.anchorX, b.anchorY, b.angle);
    if (b.maxLength != 0) {
        const float ddx = static_cast<float>(std::int64_t{b.anchorX} - mx);
        const float ddy = static_cast<float>(std::int64_t{b.anchorY} - my);
        const float squareX = ddx * ddx;
        const float squareY = ddy * ddy;
        const std::int32_t dist = roundToInt32(std::sqrt(static_cast<double>(squareX + squareY)));
        // With maxLength 70, a distance of 100 gives 70, 42 gives 42 and 5 gives 10. The floor
        // keeps a bone from collapsing onto its anchor.
        if (dist > b.maxLength) {
            b.length = b.maxLength;
        } else if (dist > kMinimumStretch) {
            b.length = dist;
        } else {
            b.length = kMinimumStretch;
        }
    }
    finishPoseUpdate(figure, bone);
}

// maxLength is not consulted here, so a length beyond it stands as given.
void setBonePose(Figure& figure, int bone, std::int32_t angle, std::int32_t length) {
    KELVARO_ASSERT(bone >= 0 && bone < kBoneCount);
    figure[bone].angle = angle;
    figure[bone].length = length;
    finishPoseUpdate(figure, bone);
}

}  // namespace kelvaro
