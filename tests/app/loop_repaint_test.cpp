#include <gtest/gtest.h>

#include "app/application.h"
#include "frames/frame_strip.h"
#include "render/draw_frame.h"
#include "support/app_fixture.h"
#include "support/scripted_platform.h"

namespace kelvaro {
namespace {

// Where no thread may run (a page from a plain web server), the loop repaints the strip itself
// before it waits. What it shows must be what the strip holds after each pass, and a pass that
// changed nothing must show nothing again.
class LoopRepaintTest : public ::testing::Test {
protected:
    void SetUp() override {
        scripted::reset();
        state.stripRepaint = StripRepaint::OnLoop;
        ASSERT_TRUE(startApplication(state));
    }
    void TearDown() override { shutdownApplication(state); }

    void runQueued() {
        while (!scripted::desktop().events.empty())
            ASSERT_TRUE(runPass(state, 0));
        ASSERT_TRUE(runPass(state, 0));
    }
    // The strip as a painter of its own draws it from the record now.
    Image stripAsHeld() {
        StripPainting painting(drawFrameThumbnail);
        EXPECT_TRUE(stripTakeView(*state.doc.strip, painting));
        EXPECT_TRUE(stripPaint(painting, state.doc.strip->highlight));
        return painting.canvas;
    }

    AppState state;
};

TEST_F(LoopRepaintTest, EachPassShowsTheStripAsItIsAndAnIdlePassShowsNothingAgain) {
    EXPECT_FALSE(state.doc.strip->thread.joinable());
    runQueued();
    ASSERT_EQ(scripted::presentCount(kStripCanvas), 1);
    EXPECT_EQ(scripted::presentedImage(kStripCanvas), stripAsHeld());

    scripted::pushCommand(kCmdNewFrame);
    scripted::pushCommand(kCmdNewFrame);
    runQueued();
    EXPECT_EQ(scripted::presentedImage(kStripCanvas), stripAsHeld());
    const int shown = scripted::presentCount(kStripCanvas);

    ASSERT_TRUE(runPass(state, 0));
    ASSERT_TRUE(runPass(state, 0));
    EXPECT_EQ(scripted::presentCount(kStripCanvas), shown);

    // Scrolling and selecting reach the strip on the next pass too.
    scripted::pushGadget(kStripCanvas, GadgetEventKind::LeftClick, 20);
    runQueued();
    EXPECT_EQ(state.doc.strip->selectedIndex, 0);
    EXPECT_EQ(scripted::presentedImage(kStripCanvas), stripAsHeld());
}

// A desktop that can be closed without asking the loop (a browser tab) learns of unsaved work
// from the loop: once at the start and once for each change, not on every pass.
TEST_F(AppTest, UnsavedWorkIsReportedOnceForEachChange) {
    auto& d = scripted::desktop();
    ASSERT_TRUE(runQueued(2));
    EXPECT_EQ(d.unsavedWorkReports, 1);
    EXPECT_FALSE(d.unsavedWork);

    scripted::pushCommand(kCmdNewFrame);
    scripted::pushCommand(kCmdNewFrame);
    ASSERT_TRUE(runQueued(2));
    EXPECT_EQ(d.unsavedWorkReports, 2);
    EXPECT_TRUE(d.unsavedWork);

    TempDir dir;
    d.saveAnswers.push_back(dir.path("gesichert.kvr"));
    scripted::pushCommand(kCmdSaveProject);
    ASSERT_TRUE(runQueued());
    EXPECT_EQ(d.unsavedWorkReports, 3);
    EXPECT_FALSE(d.unsavedWork);
}

}  // namespace
}  // namespace kelvaro
