#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/application.h"
#include "edit/frame_operations.h"
#include "figure/pose.h"
#include "platform/ids.h"
#include "support/app_fixture.h"
#include "support/scripted_platform.h"

// How long the loop sleeps. On the scripted desktop a wait that finds no event is recorded with
// its deadline and moves the clock there, so the program's wake-ups can be counted exactly.
namespace kelvaro {
namespace {

constexpr int kForearm = 1;

class LoopWaitTest : public AppTest {
protected:
    // Passes as the program runs them: each waits until the deadline the one before it left.
    void runLoop(int passes) {
        for (int i = 0; i < passes; ++i)
            ASSERT_TRUE(runPass(state, nextDeadline(state)));
    }
    // The waits that found nothing to do, from here on.
    std::vector<std::optional<std::int64_t>> sleepsOf(int passes) {
        scripted::desktop().sleeps.clear();
        runLoop(passes);
        return scripted::desktop().sleeps;
    }
    std::int64_t clock() const { return scripted::desktop().clock; }

    void makeFrames(int count) {
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                dispatchCommand(state, kCmdNewFrame);
            setBonePose(doc().frames.at(current()).bones, kForearm, 100 + 30 * i, 65);
            refreshFrameImages(doc(), current());
        }
    }
    void openPreviewAndPlay(const std::string& fps) {
        scripted::pushCommand(kCmdPreview);
        runLoop(1);
        scripted::typeText(kFpsField, fps);
        scripted::desktop().toggleDown = true;
        scripted::pushGadget(kPlayButton, GadgetEventKind::Changed);
        runLoop(2);
    }
};

const std::vector<std::optional<std::int64_t>> kRestingWaits(3, std::nullopt);

TEST_F(LoopWaitTest, AtRestEveryWaitLastsUntilTheUserDoesSomething) {
    struct Case {
        const char* name;
        std::function<void()> before;
    };
    const std::vector<Case> cases = {
        {"after start", [] {}},
        {"after commands and a click",
         [] {
             scripted::pushCommand(kCmdNewFrame);
             scripted::pushLeftPress(kStripCanvas, 10);
         }},
        {"after an onion count is typed", [] { scripted::typeText(kOnionCombo, "2"); }},
        {"after a drag has ended",
         [] {
             scripted::pointAtCanvas(182, 224);
             scripted::pushLeftPress(kEditorCanvas);
             scripted::pushGadget(kEditorCanvas, GadgetEventKind::LeftButtonUp);
         }},
        {"with the preview open and stopped", [] { scripted::pushCommand(kCmdPreview); }},
        {"with the preview playing a frozen rate",
         [] {
             scripted::typeText(kFpsField, "abc");
             scripted::desktop().toggleDown = true;
             scripted::pushGadget(kPlayButton, GadgetEventKind::Changed);
         }},
        {"with the preview closed while playing", [] { scripted::pushClose(kPreviewWindow); }},
    };
    for (const Case& c : cases) {
        c.before();
        runLoop(static_cast<int>(scripted::desktop().events.size()));
        const std::int64_t before = clock();
        EXPECT_EQ(sleepsOf(3), kRestingWaits) << c.name;
        EXPECT_EQ(clock(), before) << c.name;
    }
}

TEST_F(LoopWaitTest, ADragPollsThePointerEveryTwoMillisecondsUntilReleased) {
    scripted::pointAtCanvas(182, 224);
    scripted::pushLeftPress(kEditorCanvas);
    runLoop(2);
    ASSERT_EQ(state.dragBone, kForearm);
    const std::int64_t start = clock();
    EXPECT_EQ(sleepsOf(3),
              (std::vector<std::optional<std::int64_t>>{start + 2, start + 4, start + 6}));

    // The pose follows the pointer in the pass that wakes, without any event.
    scripted::pointAtCanvas(300, doc().frames.at(current()).bones[kForearm].anchorY);
    runLoop(1);
    EXPECT_EQ(doc().frames.at(current()).bones[kForearm].angle, 90);

    scripted::pushGadget(kEditorCanvas, GadgetEventKind::LeftButtonUp);
    runLoop(1);
    EXPECT_EQ(sleepsOf(2), (std::vector<std::optional<std::int64_t>>(2, std::nullopt)));
}

// At 20 frames a second the interval is 50 ms, and a step is due once the clock reads strictly
// more: the loop sleeps exactly until then, once per step, and not at all after the last one.
TEST_F(LoopWaitTest, APlayingPreviewWakesOnceForEachStepJustWhenItIsDue) {
    makeFrames(4);
    openPreviewAndPlay("20");
    ASSERT_TRUE(state.playback.playing);
    ASSERT_EQ(current(), 1);  // the first step was due at once
    std::int64_t lastStep = state.playback.lastAdvanceTime;
    for (int frame = 2; frame <= 3; ++frame) {
        const auto sleeps = sleepsOf(1);
        EXPECT_EQ(sleeps, (std::vector<std::optional<std::int64_t>>{lastStep + 51}));
        EXPECT_EQ(current(), frame);
        EXPECT_EQ(state.playback.lastAdvanceTime, lastStep + 51);
        lastStep = state.playback.lastAdvanceTime;
    }
    runLoop(1);  // the step from the last frame ends the play
    EXPECT_FALSE(state.playback.playing);
    EXPECT_EQ(current(), 0);
    EXPECT_EQ(sleepsOf(3), kRestingWaits);
}

TEST_F(LoopWaitTest, TheNextStepFollowsTheRateTypedMeanwhile) {
    struct Case {
        const char* name;
        const char* fps;
        std::int64_t wait;  // from the last step
    };
    const Case cases[] = {
        {"one a second", "1", 1001},
        {"a thousand", "1000", 2},
        {"above a thousand: every millisecond", "5000", 1},
        {"negative: every millisecond", "-5", 1},
    };
    makeFrames(30);
    openPreviewAndPlay("20");
    for (const Case& c : cases) {
        scripted::typeText(kFpsField, c.fps);
        runLoop(1);  // the edit itself
        const std::int64_t lastStep = state.playback.lastAdvanceTime;
        EXPECT_EQ(nextDeadline(state), lastStep + c.wait) << c.name;
        const int frame = current();
        runLoop(1);
        EXPECT_EQ(current(), frame + 1) << c.name;
    }
    scripted::typeText(kFpsField, "");
    runLoop(1);
    EXPECT_EQ(nextDeadline(state), std::nullopt);
}

}  // namespace
}  // namespace kelvaro
