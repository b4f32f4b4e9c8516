/*
 * Checks the pose arithmetic of a figure held as an array of kBoneCount bones, each storing an
 * anchor, an angle, a length and an offset from anchor to tip. Bones form chains: the tip of 0, 2,
 * 4 and 6 anchors 1, 3, 5 and 7, while 8 and 9 are the same torso segment seen from the shoulders
 * and from the hips. Setting one bone therefore has to move the anchors of the bones hanging from
 * it. Expected values are literal coordinates in a space where y grows downwards and angles run
 * clockwise from straight up.
 */
#include "figure/pose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/numbers.h"
#include "support/scripted_platform.h"

namespace kelvaro {
namespace {

// The order matters: offsets are derived from angle and length, so recomputing them before the
// pose is applied would leave every tip on its anchor.
Figure defaultFigure() {
    Figure figure{};
    applyDefaultPose(figure);
    recomputeOffsets(figure);
    return figure;
}

TEST(DefaultPose, TipsAndStoredOffsetsMatchTheStandingFigure) {
    const Figure figure = defaultFigure();
    // A tip is the anchor plus length times (sin, -cos) of the angle, rounded. Bone 0, at 190
    // degrees and length 70 from (200, 90), has the offset (-12.16, 68.94), which gives the tip
    // (188, 159).
    const Point tips[kBoneCount] = {{188, 159}, {182, 224}, {212, 159}, {218, 224},
                                    {207, 295}, {209, 365}, {193, 295}, {191, 365},
                                    {200, 220}, {200, 90},  {200, 25}};
    const Point offsets[kBoneCount] = {{-12, 69}, {-6, 65}, {12, 69}, {6, 65},   {7, 75}, {2, 70},
                                       {-7, 75},  {-2, 70}, {0, 130}, {0, -130}, {0, -65}};
    for (int i = 0; i < kBoneCount; ++i) {
        EXPECT_EQ(roundedTip(figure[i]), tips[i]) << "bone " << i;
        EXPECT_EQ(roundToInt32(figure[i].offsetX), offsets[i].x) << "bone " << i;
        EXPECT_EQ(roundToInt32(figure[i].offsetY), offsets[i].y) << "bone " << i;
    }
}

TEST(DefaultPose, WritesAnchorsAnglesAndLengthsOfTheTable) {
    Figure figure{};
    applyDefaultPose(figure);
    // Chained anchors repeat the rounded tips of the bones before them: bone 1 starts at (188,
    // 159), where bone 0 ends. A maxLength of 0 in the last three rows marks bones that turn but
    // don't stretch.
    struct Row {
        int ax, ay, angle, length, maxLength;
    } rows[kBoneCount] = {{200, 90, 190, 70, 70},  {188, 159, 185, 65, 65}, {200, 90, 170, 70, 70},
                          {212, 159, 175, 65, 65}, {200, 220, 175, 75, 75}, {207, 295, 178, 70, 70},
                          {200, 220, 185, 75, 75}, {193, 295, 182, 70, 70}, {200, 90, 180, 130, 0},
                          {200, 220, 0, 130, 0},   {200, 90, 0, 65, 0}};
    for (int i = 0; i < kBoneCount; ++i) {
        const Bone& b = figure[i];
        EXPECT_EQ(b.anchorX, rows[i].ax) << i;
        EXPECT_EQ(b.anchorY, rows[i].ay) << i;
        EXPECT_EQ(b.angle, rows[i].angle) << i;
        EXPECT_EQ(b.length, rows[i].length) << i;
        EXPECT_EQ(b.maxLength, rows[i].maxLength) << i;
        // Offsets are left for recomputeOffsets, so each tip still lies on its anchor.
        EXPECT_EQ(b.offsetX, 0.0f);
        EXPECT_EQ(b.offsetY, 0.0f);
    }
}

// The sine of pi rounded to float is about -8.7e-8, so a length of 130 gives an x offset near
// -1.1e-5 instead of zero. Rounding the tip has to absorb that and still give 200.
TEST(DefaultPose, TorsoPointingDownHasATinyNegativeOffset) {
    const Figure figure = defaultFigure();
    EXPECT_LT(figure[8].offsetX, 0.0f);
    EXPECT_GT(figure[8].offsetX, -0.00002f);
    EXPECT_EQ(roundedTip(figure[8]).x, 200);
}

// Results start at 90 for a pointer to the right and run on past 360 without wrapping, so right
// and above is 405, not 45. For 3 right and 4 below, 90 + 53.13 gives 143.
TEST(AngleFromPoints, FollowsTheClockwiseFromUpConvention) {
    struct Case {
        const char* name;
        int dx, dy;
        int expected;
    } cases[] = {
        {"right", 10, 0, 90},
        {"below", 0, 10, 180},
        {"left", -10, 0, 270},
        {"above", 0, -10, 360},
        {"right and below", 10, 10, 135},
        {"right and above", 10, -10, 405},
        {"3 right 4 below", 3, 4, 143},
        {"left and above", -10, -10, 315},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(angleFromPoints(100 + c.dx, 100 + c.dy, 100, 100), c.expected) << c.name;
    }
}

// With no direction to measure, the fifth argument comes back unchanged.
TEST(AngleFromPoints, KeepsThePreviousAngleWhenThePointerIsOnTheAnchor) {
    EXPECT_EQ(angleFromPoints(7, 7, 7, 7, 123), 123);
}

// The difference between these coordinates is 4294967295, which doesn't fit an int, so it has to
// be taken in a wider type.
TEST(AngleFromPoints, ExtremeCoordinatesStayDefined) {
    const int big = std::numeric_limits<int>::max();
    const int small = std::numeric_limits<int>::min();
    EXPECT_EQ(angleFromPoints(big, 0, small, 0), 90);
    EXPECT_EQ(angleFromPoints(0, small, 0, big), 360);
}

// A bone is hit when the point is less than 20 pixels from its tip on both axes. The offsets here
// are zero, so bone 3's tip is its anchor: 119 is 19 away and hits, 120 is 20 away and misses.
TEST(PickBone, BoxIsStrictAndLowerIndexWins) {
    Figure figure{};
    figure[3].anchorX = 100;
    figure[3].anchorY = 100;
    for (int i = 0; i < kBoneCount; ++i) {
        if (i != 3)
            figure[i].anchorX = -1000;
    }
    EXPECT_EQ(pickBoneAt(figure, {119, 100}), 3);
    EXPECT_EQ(pickBoneAt(figure, {120, 100}), -1);
    EXPECT_EQ(pickBoneAt(figure, {81, 119}), 3);
    EXPECT_EQ(pickBoneAt(figure, {80, 100}), -1);
}

// Tips are searched in index order and the first hit wins, not the nearest. At (200, 220) bone 8's
// tip matches exactly, but bone 1's tip at (182, 224) is also within the box and comes first. At
// (200, 200) bone 8's tip is exactly 20 away, so nothing is hit.
TEST(PickBone, OnTheDefaultPose) {
    const Figure figure = defaultFigure();
    struct Case {
        const char* name;
        Point at;
        int expected;
    } cases[] = {
        {"shoulder point", {200, 90}, 9},
        {"hip point: the hand is nearer in index", {200, 220}, 1},
        {"left knee: thigh tip 13.5 px away", {193, 295}, 4},
        {"nothing", {200, 200}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pickBoneAt(figure, c.at), c.expected) << c.name;
}

// The maximum is compared with the raw distance first; the floor of ten applies only to distances
// not beyond it. With a maximum of 5, distance 30 gives 5 while distance 3 gives 10.
TEST(SetBonePose, StretchableBonesFollowThePointerDistance) {
    struct Case {
        const char* name;
        int maxLength;
        int distance;
        int expected;
    } cases[] = {
        {"beyond max", 70, 100, 70},
        {"within", 70, 40, 40},
        {"at ten", 70, 10, 10},
        {"closer than ten", 70, 3, 10},
        {"max below ten, near", 5, 3, 10},
        {"max below ten, far", 5, 30, 5},
    };
    for (const Case& c : cases) {
        Figure figure = defaultFigure();
        figure[0].maxLength = c.maxLength;
        // The pointer lies level with the anchor at (200, 90) and to its right, so the angle is 90
        // in every case and the distance alone varies.
        setBonePoseToward(figure, 0, {200 + c.distance, 90});
        EXPECT_EQ(figure[0].length, c.expected) << c.name;
        EXPECT_EQ(figure[0].angle, 90) << c.name;
    }
}

TEST(SetBonePose, BonesWithoutMaxLengthOnlyTurn) {
    for (int bone : {8, 9, 10}) {
        Figure figure = defaultFigure();
        const int length = figure[bone].length;
        setBonePoseToward(figure, bone, {0, 0});
        EXPECT_EQ(figure[bone].length, length) << bone;
    }
}

TEST(SetBonePose, ForearmFollowsTheUpperArm) {
    Figure figure = defaultFigure();
    setBonePoseToward(figure, 0, {300, 90});
    EXPECT_EQ(figure[0].angle, 90);
    EXPECT_EQ((Point{figure[1].anchorX, figure[1].anchorY}), roundedTip(figure[0]));
    EXPECT_EQ(figure[0].anchorX, 200);  // the changed bone's own anchor never moves
}

// Bones 8 and 9 point in opposite directions, so setting one writes the other 180 degrees away:
// 270 + 180 = 450, and 90 - 180 = -90. Neither is brought back into 0 to 359.
TEST(SetBonePose, TorsoCouplingNeverWraps) {
    Figure figure = defaultFigure();
    setBonePose(figure, 8, 270, 130);
    EXPECT_EQ(figure[9].angle, 450);
    setBonePose(figure, 9, 90, 130);
    EXPECT_EQ(figure[8].angle, -90);
}

TEST(SetBonePose, TorsoEndsStayJoinedAndCarryTheirLimbs) {
    Figure figure = defaultFigure();
    setBonePoseToward(figure, 8, {260, 200});  // swing the hips
    EXPECT_EQ(roundedTip(figure[8]), (Point{figure[9].anchorX, figure[9].anchorY}));
    EXPECT_EQ((Point{figure[4].anchorX, figure[4].anchorY}), roundedTip(figure[8]));
    EXPECT_EQ((Point{figure[6].anchorX, figure[6].anchorY}), roundedTip(figure[8]));
    EXPECT_EQ((Point{figure[5].anchorX, figure[5].anchorY}), roundedTip(figure[4]));
    EXPECT_EQ((Point{figure[7].anchorX, figure[7].anchorY}), roundedTip(figure[6]));

    // Turning bone 9 moves the shoulders, so the anchors of 8, 0, 2 and 10 must follow its tip,
    // and the forearms follow in turn.
    setBonePoseToward(figure, 9, {150, 60});  // swing the shoulders about the hips
    const Point shoulders = roundedTip(figure[9]);
    for (int carried : {8, 0, 2, 10}) {
        EXPECT_EQ((Point{figure[carried].anchorX, figure[carried].anchorY}), shoulders) << carried;
    }
    EXPECT_EQ((Point{figure[1].anchorX, figure[1].anchorY}), roundedTip(figure[0]));
    EXPECT_EQ((Point{figure[3].anchorX, figure[3].anchorY}), roundedTip(figure[2]));
    const Point hips = roundedTip(figure[8]);
    // Anchors are whole pixels, so going from hips to shoulders and back rounds twice, and the
    // hips may land one pixel off.
    EXPECT_NEAR(hips.x, figure[9].anchorX, 1);
    EXPECT_NEAR(hips.y, figure[9].anchorY, 1);
}

TEST(SetBonePose, ExplicitModeStoresExactlyAndIgnoresThePointer) {
    scripted::reset();
    scripted::pointAtCanvas(0, 0);
    Figure figure = defaultFigure();
    // Zero is a real value here, not a request to keep the old one, and the floor of ten used when
    // following a pointer doesn't apply.
    setBonePose(figure, 10, 0, 0);
    EXPECT_EQ(figure[10].angle, 0);
    EXPECT_EQ(figure[10].length, 0);
    setBonePose(figure, 3, 90, 40);
    EXPECT_EQ(figure[3].angle, 90);
    EXPECT_EQ(roundedTip(figure[3]), (Point{figure[3].anchorX + 40, figure[3].anchorY}));
}

TEST(SetBonePose, RepeatedUpdatesWithAStillPointerChangeNothing) {
    Figure figure = defaultFigure();
    // Angle and length come from the pointer and the bone's own unmoved anchor, not from their
    // previous values, so a repeat can't drift. The distance of about 85 is cut to 70 both times.
    setBonePoseToward(figure, 2, {260, 150});
    const Figure once = figure;
    setBonePoseToward(figure, 2, {260, 150});
    EXPECT_EQ(figure, once);
}

TEST(SetBonePose, ExtremeValuesFromFilesDoNotOverflow) {
    Figure figure{};
    for (Bone& b : figure) {
        b.angle = std::numeric_limits<std::int32_t>::max();
        b.length = std::numeric_limits<std::int32_t>::min();
        b.maxLength = -5;
        b.anchorX = std::numeric_limits<std::int32_t>::max();
        b.anchorY = std::numeric_limits<std::int32_t>::min();
    }
    // Adding or subtracting the half turn has to stop at the int32 limits, so the opposite bone
    // gets the limit itself instead of a wrapped angle.
    setBonePose(figure, 8, std::numeric_limits<std::int32_t>::max(), 7);
    EXPECT_EQ(figure[9].angle, std::numeric_limits<std::int32_t>::max());
    setBonePose(figure, 9, std::numeric_limits<std::int32_t>::min(), 7);
    EXPECT_EQ(figure[8].angle, std::numeric_limits<std::int32_t>::min());
    setBonePoseToward(figure, 0,
                      {std::numeric_limits<int>::min(), std::numeric_limits<int>::max()});
    EXPECT_EQ(figure[0].length, -5);  // any distance is beyond a negative maximum
}

}  // namespace
}  // namespace kelvaro
