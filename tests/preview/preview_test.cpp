/*
 * Drives the preview window through a scripted desktop whose clock moves only when a test moves
 * it, so every playback step can be checked to the millisecond. Helpers queue commands, clicks and
 * slider moves, and a pass of the loop then handles them and may advance playback. Results are
 * read from the current frame, the slider, the button and the picture last put on the canvas. The
 * tests without the fixture call the preview functions directly on their own Document and
 * Playback.
 */
#include "preview/preview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "edit/frame_operations.h"
#include "figure/pose.h"
#include "platform/ids.h"
#include "render/draw_frame.h"
#include "support/app_fixture.h"
#include "support/scripted_platform.h"

namespace kelvaro {
namespace {

constexpr int kForearm = 1;

class PreviewTest : public AppTest {
protected:
    // `count` frames whose forearm points a different way in each, so every picture differs.
    void makeFrames(int count) {
        for (int i = 0; i < count; ++i) {
            // The project already has its first frame, so only the later ones need the command.
            // Each new frame becomes the current one, which is why current() is the frame to pose.
            if (i > 0)
                dispatchCommand(state, kCmdNewFrame);
            // The direction goes from 100 for the first frame in steps of 30, so five frames end
            // at 220 and none repeats.
            setBonePose(doc().frames.at(current()).bones, kForearm, 100 + 30 * i, 65);
            // The preview draws the pose as of the last refresh, so without this call the new
            // direction would not show.
            refreshFrameImages(doc(), current());
        }
        ASSERT_EQ(doc().frames.size(), count);
    }

    void openThePreview() {
        scripted::pushCommand(kCmdPreview);
        ASSERT_TRUE(runQueued(0));
    }

    // The real button toggles before it reports the click.
    void clickPlay() {
        // The handler finds the button already in its new state, so the flip has to come before
        // the event is queued.
        scripted::desktop().toggleDown = !scripted::desktop().toggleDown;
        scripted::pushGadget(kPlayButton, GadgetEventKind::Changed);
    }

    void moveSlider(int position) {
        // The position is set first because the event itself carries none.
        scripted::desktop().sliderPosition = position;
        scripted::pushGadget(kPreviewSlider, GadgetEventKind::Changed);
    }

    // One pass of the loop once the clock has moved on by `ms`.
    void passAfter(std::int64_t ms) {
        scripted::desktop().clock += ms;
        // A queued event brings a pass of its own, so an idle pass is asked for only when nothing
        // is queued. Asking for both would give playback two chances to step for one move of the
        // clock.
        ASSERT_TRUE(runQueued(scripted::desktop().events.empty() ? 1 : 0));
    }

    // The index of the frame whose picture the preview canvas shows, -1 for none.
    int shownFrame() {
        // Frames are recognised by drawing each one and comparing pixels. With equal pictures the
        // lowest index wins, so the answer is only clear when the poses differ. The pictured pose
        // is drawn, not the live bones, because that is what the preview shows.
        const Image shown = scripted::presentedImage(kPreviewCanvas);
        for (int i = 0; i < doc().frames.size(); ++i) {
            Image picture;
            renderPicture(picture, doc().frames.at(i).pictured);
            if (picture == shown)
                return i;
        }
        return -1;
    }
};

TEST_F(PreviewTest, OpensOnTheFirstFrameStoppedWithItsControls) {
    makeFrames(5);
    // Adding frames leaves the last one current, so the 0 expected further down proves that
    // opening goes back to the first.
    ASSERT_EQ(current(), 4);
    openThePreview();
    const auto& d = scripted::desktop();
    EXPECT_TRUE(d.previewOpen);
    EXPECT_EQ(d.previewOpenCount, 1);
    EXPECT_EQ(d.previewWindow.title, "Vorschau");
    EXPECT_EQ(d.previewWindow.clientWidth, 400);
    EXPECT_EQ(d.previewWindow.clientHeight, 455);
    EXPECT_EQ(d.previewWindow.canvas, (Rect{0, 0, 400, 400}));
    EXPECT_EQ(d.previewWindow.slider, (Rect{0, 400, 400, 30}));
    EXPECT_EQ(d.previewWindow.playButton, (Rect{5, 430, 30, 20}));
    EXPECT_EQ(d.previewWindow.playCaption, "Play");
    EXPECT_EQ(d.previewWindow.fpsLabel, (Rect{60, 433, 30, 15}));
    EXPECT_EQ(d.previewWindow.fpsLabelText, "FPS:");
    EXPECT_EQ(d.previewWindow.fpsField, (Rect{90, 430, 40, 20}));
    EXPECT_EQ(d.gadgetTexts.at(kFpsField), "20");
    EXPECT_EQ(d.sliderMinimum, 0);
    // The slider counts from 0, so five frames give a maximum of 4.
    EXPECT_EQ(d.sliderMaximum, 4);
    EXPECT_EQ(d.sliderPosition, 0);
    EXPECT_FALSE(d.toggleDown);
    EXPECT_FALSE(state.playback.playing);
    EXPECT_EQ(current(), 0);
    EXPECT_EQ(shownFrame(), 0);
}

TEST_F(PreviewTest, TheEditorIsNotRedrawnWhileThePreviewIsOpen) {
    makeFrames(2);
    openThePreview();
    const int editorPresents = scripted::presentCount(kEditorCanvas);
    // Changes the pose of the current frame so that an editor still drawing would have something
    // new to present.
    setBonePose(doc().frames.at(current()).bones, kForearm, 10, 65);
    passAfter(10);
    passAfter(10);
    EXPECT_EQ(scripted::presentCount(kEditorCanvas), editorPresents);
}

TEST_F(PreviewTest, FiveFramesAtTwentyPlayOnceJustOverFiftyMillisecondsApart) {
    makeFrames(5);
    openThePreview();
    clickPlay();
    // At 20 frames a second the interval is 1000 / 20 = 50 ms, and a step needs more than that: 50
    // ms after the last one nothing moves, 51 ms does. The names count frames from 1, the frame
    // column from 0. The step after the last frame goes back to 0 and stops, and the long waits at
    // the end show that it does not start over.
    struct Step {
        const char* name;
        std::int64_t advanceMs;
        int frame;
        bool playing;
    } steps[] = {
        {"pressing Play shows frame 2 on that pass", 0, 1, true},
        {"50 ms later frame 2 stays", 50, 1, true},
        {"51 ms after the step frame 3", 1, 2, true},
        {"frame 3 stays for 50 ms", 50, 2, true},
        {"frame 4", 1, 3, true},
        {"frame 4 stays for 50 ms", 50, 3, true},
        {"frame 5", 1, 4, true},
        {"frame 5 stays for 50 ms", 50, 4, true},
        {"back to frame 1, stopped", 1, 0, false},
        {"no loop", 1000, 0, false},
        {"still none", 1000, 0, false},
    };
    // Negative until the first step, which has no step before it to measure from.
    std::int64_t lastStep = -1;
    for (const Step& s : steps) {
        const int before = current();
        passAfter(s.advanceMs);
        const auto& d = scripted::desktop();
        EXPECT_EQ(current(), s.frame) << s.name;
        EXPECT_EQ(shownFrame(), s.frame) << s.name;
        EXPECT_EQ(d.sliderPosition, s.frame) << s.name;
        EXPECT_EQ(state.playback.playing, s.playing) << s.name;
        EXPECT_EQ(d.toggleDown, s.playing) << s.name;
        if (s.frame != before) {
            // The time of a step is the clock at that pass, not the moment it fell due, so
            // lateness is not made up for later.
            EXPECT_EQ(state.playback.lastAdvanceTime, d.clock) << s.name;
            if (lastStep >= 0) {
                // The smallest whole number of milliseconds above the interval of 50.
                EXPECT_EQ(d.clock - lastStep, 51) << s.name;
            }
            lastStep = d.clock;
        }
    }
}

TEST_F(PreviewTest, PlayEndsAtTheFirstStepFromTheLastFrame) {
    struct Case {
        const char* name;
        int frames;
        int sliderAt;
    } cases[] = {
        {"a single frame", 1, 0},
        {"the slider at the last of three", 3, 2},
    };
    for (const Case& c : cases) {
        // Frames from the row before are unsaved, so starting a new project asks about them. The
        // answer is queued only in that case, since an unused one would wait for a later question.
        if (!doc().projectSaved)
            scripted::desktop().questionAnswers.push_back(Answer::No);
        scripted::pushCommand(kCmdNew);
        ASSERT_TRUE(runQueued());
        makeFrames(c.frames);
        openThePreview();
        moveSlider(c.sliderAt);
        // Handles the slider move with the clock standing, so the chosen frame is shown before
        // Play is pressed.
        passAfter(0);
        EXPECT_EQ(shownFrame(), c.sliderAt) << c.name;
        clickPlay();
        // A second is far beyond the interval, so the step is due on this very pass. From the last
        // frame it leads back to 0 and ends playback, even with a single frame.
        passAfter(1000);
        EXPECT_FALSE(state.playback.playing) << c.name;
        EXPECT_FALSE(scripted::desktop().toggleDown) << c.name;
        EXPECT_EQ(current(), 0) << c.name;
        EXPECT_EQ(scripted::desktop().sliderPosition, 0) << c.name;
        EXPECT_EQ(shownFrame(), 0) << c.name;
    }
}

TEST_F(PreviewTest, TheTypedRateSetsTheSteps) {
    makeFrames(5);
    // The pass that presses Play steps to frame 1, and three more follow. At 20 and 50 ms a pass
    // the waits are 50, 100 and 50, so only the second steps, giving 2; at 51 ms all three do,
    // giving 4. For -5 the interval is -200, which even 0 ms exceeds. For 5000 it is 0, so any
    // move of the clock is enough. A rate that reads as 0 never steps.
    struct Case {
        const char* name;
        const char* fps;
        std::int64_t advanceMs;  // before each of three passes after the one that pressed Play
        int frameAfter;
    } cases[] = {
        {"20: 50 ms a pass steps on every second pass", "20", 50, 2},
        {"20: 51 ms a pass steps on every pass", "20", 51, 4},
        {"30: 33 ms a pass", "30", 33, 2},
        {"30: 34 ms a pass", "30", 34, 4},
        {"7: 142 ms a pass", "7", 142, 2},
        {"7: 143 ms a pass", "7", 143, 4},
        {"leading blanks, a sign and trailing text", " +20 fps", 51, 4},
        {"negative: every pass, the clock standing", "-5", 0, 4},
        {"above 1000: not while the clock stands", "5000", 0, 1},
        {"above 1000: whenever the clock moved", "5000", 1, 4},
        {"0 freezes", "0", 1000, 0},
        {"empty freezes", "", 1000, 0},
        {"no number freezes", "fast", 1000, 0},
    };
    for (const Case& c : cases) {
        // Opening again returns to frame 0, stopped, so every row starts alike on the same five
        // frames.
        openThePreview();
        // Has to follow the opening, which writes "20" into the field.
        scripted::desktop().gadgetTexts[kFpsField] = c.fps;
        // Long after any earlier step, so the first step is due at once.
        scripted::desktop().clock += 100'000;
        clickPlay();
        ASSERT_TRUE(runQueued(0));
        // Holds for the frozen rates too: they hold back the steps but leave Play pressed.
        EXPECT_TRUE(state.playback.playing) << c.name;
        for (int pass = 0; pass < 3; ++pass)
            passAfter(c.advanceMs);
        EXPECT_EQ(current(), c.frameAfter) << c.name;
        EXPECT_EQ(scripted::desktop().sliderPosition, c.frameAfter) << c.name;
    }
}

TEST_F(PreviewTest, AFrozenRateNeitherStepsNorDrawsUntilANumberIsTyped) {
    makeFrames(5);
    openThePreview();
    scripted::desktop().gadgetTexts[kFpsField] = "0";
    moveSlider(3);
    clickPlay();
    passAfter(1000);
    passAfter(1000);
    EXPECT_TRUE(state.playback.playing);
    // The slider still chooses the frame while the rate is frozen; only the drawing waits, so the
    // current frame and the picture differ here.
    EXPECT_EQ(current(), 3);
    EXPECT_EQ(shownFrame(), 0);  // still the picture from before the freeze

    scripted::desktop().gadgetTexts[kFpsField] = "20";
    // One millisecond is enough, because the time spent frozen counts towards the interval. The
    // step goes from 3 straight to 4, and frame 3 is never drawn.
    passAfter(1);
    EXPECT_EQ(current(), 4);
    EXPECT_EQ(shownFrame(), 4);
}

TEST_F(PreviewTest, MovingTheSliderWhilePlayingContinuesFromThere) {
    makeFrames(5);
    openThePreview();
    clickPlay();
    passAfter(0);
    ASSERT_EQ(current(), 1);
    moveSlider(3);
    passAfter(10);
    EXPECT_EQ(current(), 3);
    EXPECT_EQ(shownFrame(), 3);
    EXPECT_TRUE(state.playback.playing);
    // Moving the slider does not restart the interval: 10 + 41 = 51 ms have passed since the step
    // to frame 1, so the next one is due and starts from the slider's frame.
    passAfter(41);
    EXPECT_EQ(current(), 4);
    EXPECT_EQ(shownFrame(), 4);
    passAfter(51);
    EXPECT_EQ(current(), 0);
    EXPECT_FALSE(state.playback.playing);
}

TEST_F(PreviewTest, ReopeningGivesAFreshStoppedWindow) {
    makeFrames(5);
    openThePreview();
    scripted::desktop().gadgetTexts[kFpsField] = "7";
    clickPlay();
    passAfter(0);
    // At 7 frames a second the interval is 142 ms, so 143 gives the second step.
    passAfter(143);
    ASSERT_EQ(current(), 2);

    // Opened again without closing first, in the middle of playback, so the typed rate, the
    // pressed button and the position all have something to be reset from.
    openThePreview();
    const auto& d = scripted::desktop();
    EXPECT_EQ(d.previewOpenCount, 2);
    EXPECT_TRUE(d.previewOpen);
    EXPECT_EQ(d.gadgetTexts.at(kFpsField), "20");
    EXPECT_FALSE(d.toggleDown);
    EXPECT_FALSE(state.playback.playing);
    EXPECT_EQ(d.sliderPosition, 0);
    EXPECT_EQ(d.sliderMaximum, 4);
    EXPECT_EQ(current(), 0);
    EXPECT_EQ(shownFrame(), 0);
    // Long enough for a step at any rate used here, so staying at 0 shows that playback really
    // stopped.
    passAfter(1000);
    EXPECT_EQ(current(), 0);
}

TEST_F(PreviewTest, TheCloseBoxEndsTheTicksButKeepsPlaying) {
    makeFrames(5);
    openThePreview();
    clickPlay();
    passAfter(0);
    ASSERT_EQ(current(), 1);
    // Both values are taken before closing. If they are unchanged after two more seconds, no tick
    // stepped or drew, although playing stays true.
    const std::int64_t lastStep = state.playback.lastAdvanceTime;
    const int previewPresents = scripted::presentCount(kPreviewCanvas);

    scripted::pushClose(kPreviewWindow);
    passAfter(0);
    passAfter(1000);
    passAfter(1000);
    EXPECT_FALSE(scripted::desktop().previewOpen);
    EXPECT_TRUE(scripted::desktop().mainWindowOpen);
    EXPECT_FALSE(state.quitRequested);
    EXPECT_TRUE(state.playback.playing);
    EXPECT_EQ(state.playback.lastAdvanceTime, lastStep);
    EXPECT_EQ(scripted::presentCount(kPreviewCanvas), previewPresents);
}

TEST_F(PreviewTest, TheSliderRangeFollowsTheFrames) {
    makeFrames(3);
    openThePreview();
    ASSERT_EQ(scripted::desktop().sliderMaximum, 2);

    scripted::pushCommand(kCmdNewFrame);
    scripted::pushCommand(kCmdNewFrame);
    // Both commands are handled with the preview open, so the slider's maximum has to grow from 2
    // to 4 without reopening.
    ASSERT_TRUE(runQueued());
    ASSERT_EQ(doc().frames.size(), 5);
    EXPECT_EQ(scripted::desktop().sliderMaximum, 4);
    moveSlider(4);
    passAfter(0);
    EXPECT_EQ(current(), 4);
    EXPECT_EQ(shownFrame(), 4);

    // The frames go where the strip's selection is; two are left.
    for (int i = 0; i < 3; ++i)
        scripted::pushCommand(kCmdRemoveFrame);
    ASSERT_TRUE(runQueued());
    ASSERT_EQ(doc().frames.size(), 2);
    EXPECT_EQ(scripted::desktop().sliderMaximum, 1);
    // Only the range is certain here: the old position 4 is gone, and the slider must have been
    // moved inside the new one.
    EXPECT_LE(scripted::desktop().sliderPosition, 1);
    ASSERT_TRUE(doc().frames.contains(current()));
    EXPECT_LT(current(), 2);

    // A position the slider no longer has cannot select a frame that does not exist.
    moveSlider(4);
    passAfter(0);
    ASSERT_TRUE(doc().frames.contains(current()));
    EXPECT_LT(current(), 2);
    EXPECT_EQ(shownFrame(), current());

    clickPlay();
    // Two frames need at most two steps to run off the end, so the remaining passes show that
    // playback stays stopped.
    for (int pass = 0; pass < 4; ++pass)
        passAfter(51);
    EXPECT_FALSE(state.playback.playing);
    EXPECT_EQ(current(), 0);
}

// While the preview is open, the editor's actions work on the frame it shows, which the slider
// chose; a new frame is then shown by the preview too, and once the preview closes the editor
// works on the strip's selection again.
TEST_F(PreviewTest, EditsWhileOpenWorkOnTheShownFrameAndCloseBackToTheSelection) {
    makeFrames(5);
    // Sets the strip's selection apart from the frame the slider chooses next, so it is clear
    // which of the two an edit uses.
    selectFrame(3);
    openThePreview();
    moveSlider(1);
    ASSERT_TRUE(runQueued());
    ASSERT_EQ(shownFrame(), 1);

    // A drag on the editor canvas turns a bone of frame 2, the frame the preview shows.
    const Figure before = doc().frames.at(1).bones;
    const Bone& forearm = before[kForearm];
    // The anchor plus the offset is the free end of the bone, rounded to the pixel where the mouse
    // has to grab it.
    scripted::pointAtCanvas(static_cast<int>(std::lround(forearm.anchorX + forearm.offsetX)),
                            static_cast<int>(std::lround(forearm.anchorY + forearm.offsetY)));
    scripted::pushLeftPress(kEditorCanvas);
    ASSERT_TRUE(runQueued(0));
    // Pulled level with the anchor, the bone lies flat, so the angle is exactly 90 whatever its
    // length.
    scripted::pointAtCanvas(300, doc().frames.at(1).bones[kForearm].anchorY);
    ASSERT_TRUE(runQueued());
    scripted::pushGadget(kEditorCanvas, GadgetEventKind::LeftButtonUp);
    ASSERT_TRUE(runQueued());
    EXPECT_NE(doc().frames.at(1).bones, before);
    EXPECT_EQ(doc().frames.at(1).bones[kForearm].angle, 90);

    // A new frame follows it and is selected, and the preview moves to it.
    scripted::pushGadget(kEditorCanvas, GadgetEventKind::RightClick);
    ASSERT_TRUE(runQueued());
    ASSERT_EQ(doc().frames.size(), 6);
    // The new frame starts with the pose of the one before it, including the turn just made by the
    // drag.
    EXPECT_EQ(doc().frames.at(2).bones, doc().frames.at(1).bones);
    EXPECT_EQ(strip().selectedIndex, 2);
    EXPECT_EQ(current(), 2);  // its picture is the one before's: the pixels cannot tell

    // A click on the strip selects there, and the preview follows.
    selectFrame(4);
    EXPECT_EQ(current(), 4);
    EXPECT_EQ(shownFrame(), 4);

    // Moves the preview away from the strip's selection once more; otherwise the return to 4 after
    // closing would prove nothing.
    moveSlider(0);
    ASSERT_TRUE(runQueued());
    scripted::pushClose(kPreviewWindow);
    ASSERT_TRUE(runQueued());
    EXPECT_EQ(current(), 4);
}

TEST(PreviewWithoutFrames, DrawsNothingAndPlaySpringsBack) {
    scripted::reset();
    Document doc;
    Playback playback;
    openPreview(doc, playback);
    ASSERT_TRUE(scripted::desktop().previewOpen);
    PictureCache pictures = pictureCache();
    previewTick(doc, playback, pictures);
    // Stands in for the real button, which is already down when its click is reported; the handler
    // has to release it again, as there is nothing to play.
    scripted::desktop().toggleDown = true;
    previewPlayClicked(doc, playback);
    EXPECT_FALSE(scripted::desktop().toggleDown);
    EXPECT_FALSE(playback.playing);
    scripted::desktop().clock += 1000;
    previewTick(doc, playback, pictures);
    // Covers both ticks, the one after opening and the one a second later.
    EXPECT_EQ(scripted::presentCount(kPreviewCanvas), 0);
}

// A drag with the preview open changes the pose on every pass; the preview, like the strip and
// the onion skin, shows the frame as it was until the release refreshes it, and then at once.
TEST(PreviewOfADraggedFrame, ShowsThePoseAsOfTheLastRefresh) {
    scripted::reset();
    Document doc;
    newProject(doc);
    const Figure before = doc.frames.at(0).bones;
    Playback playback;
    openPreview(doc, playback);
    scripted::desktop().gadgetTexts[kFpsField] = "20";
    PictureCache pictures = pictureCache();
    // Draws the given pose afresh and compares pixels, so the expectation does not depend on what
    // the document holds at that moment.
    const auto expectShown = [&](const Figure& pose, const char* when) {
        Image expected;
        renderPicture(expected, pose);
        EXPECT_EQ(scripted::presentedImage(kPreviewCanvas), expected) << when;
    };
    previewTick(doc, playback, pictures);
    expectShown(before, "opened");

    // Changes the live bones without a refresh, which is the state during a drag.
    setBonePose(doc.frames.at(0).bones, 1, 45, 40);
    // The count shows what the picture cannot: drawing the same pose a second time would look the
    // same but raise it.
    const int presented = scripted::presentCount(kPreviewCanvas);
    previewTick(doc, playback, pictures);
    EXPECT_EQ(scripted::presentCount(kPreviewCanvas), presented) << "nothing new to show";
    expectShown(before, "while dragged");

    refreshFrameImages(doc, 0);
    // The clock has not moved since the preview opened, so the new picture must come from the
    // refresh and not from a step that fell due.
    previewTick(doc, playback, pictures);
    expectShown(doc.frames.at(0).bones, "released");
}

TEST(PlaybackInterval, IsAThousandDividedByTheRateTruncated) {
    // Division drops the fraction towards zero for either sign: 1000 / 30 gives 33, and 1000 / -7
    // gives -142, not -143. Rates beyond 1000 in either direction give 0. Zero is not in the
    // table, as it has no quotient; the rate tests expect it to freeze playback.
    struct Case {
        std::int32_t fps;
        std::int64_t interval;
    } cases[] = {
        {1, 1000},  {20, 50},   {30, 33},    {7, 142},   {1000, 1},      {1001, 0},      {5000, 0},
        {-20, -50}, {-7, -142}, {-1, -1000}, {-1001, 0}, {INT32_MAX, 0}, {INT32_MIN, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(playbackInterval(c.fps), c.interval) << c.fps;
}

}  // namespace
}  // namespace kelvaro
