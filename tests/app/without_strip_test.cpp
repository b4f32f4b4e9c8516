#include <gtest/gtest.h>

#include <filesystem>

#include "app/application.h"
#include "frames/frame_strip.h"
#include "support/app_fixture.h"
#include "support/scripted_platform.h"

namespace kelvaro {
namespace {

// When the strip's record cannot be made the program goes on without a strip. Every command
// and event must then still be sound: the lock some take and release without a strip, the
// series with and without progress, a cancelled series, save, load, export and the preview.
TEST_F(AppTest, EveryCommandRunsWithoutAStrip) {
    stopStripRefreshThread(state.doc.strip.get());
    state.doc.strip.reset();
    TempDir dir;
    auto& d = scripted::desktop();

    scripted::pushCommand(kCmdNewFrame);
    scripted::pushCommand(kCmdNewFrame);
    scripted::pushCommand(kCmdRemoveFrame);  // needs the strip's selection: does nothing
    scripted::pushGadget(kStripCanvas, GadgetEventKind::LeftClick, 70);
    scripted::pushGadget(kStripCanvas, GadgetEventKind::Wheel, 70, 2);
    ASSERT_TRUE(runQueued());
    EXPECT_EQ(doc().frames.size(), 3);

    d.inputAnswers.push_back("3");
    scripted::pushCommand(kCmdCreateSeries);
    d.saveAnswers.push_back(dir.path("ohne.kvr"));
    scripted::pushCommand(kCmdSaveProject);
    d.saveAnswers.push_back(dir.path("bild"));
    scripted::pushCommand(kCmdExportImages);
    ASSERT_TRUE(runQueued());
    EXPECT_EQ(doc().frames.size(), 6);
    EXPECT_TRUE(std::filesystem::exists(dir.path("ohne.kvr")));
    EXPECT_TRUE(std::filesystem::exists(dir.path("bild5r.bmp")));

    // A series long enough for the progress box, then one the user cancels.
    d.inputAnswers = {"120", "120"};
    scripted::pushCommand(kCmdCreateSeries);
    ASSERT_TRUE(runQueued());
    EXPECT_EQ(doc().frames.size(), 6 + 120);
    d.cancelProgressAt = 60;
    scripted::pushCommand(kCmdCreateSeries);
    ASSERT_TRUE(runQueued());
    EXPECT_EQ(doc().frames.size(), 6 + 120);

    d.questionAnswers.push_back(Answer::No);  // the series are unsaved work
    d.openAnswers.push_back(dir.path("ohne.kvr"));
    scripted::pushCommand(kCmdLoadProject);
    ASSERT_TRUE(runQueued());
    EXPECT_EQ(doc().frames.size(), 6);
    EXPECT_TRUE(doc().projectSaved);
    EXPECT_TRUE(d.errors.empty());

    scripted::pushCommand(kCmdPreview);
    ASSERT_TRUE(runQueued(3));
    scripted::pushClose(kPreviewWindow);
    ASSERT_TRUE(runQueued());
    EXPECT_FALSE(d.previewOpen);

    scripted::pushCommand(kCmdQuit);
    EXPECT_FALSE(runQueued());
}

// A drag's release is what makes a frame show its new pose and counts as unsaved work; without a
// strip it did neither, so quitting asked nothing and the pose was lost.
TEST_F(AppTest, ADragWithoutAStripIsUnsavedWorkAndShowsItsPose) {
    stopStripRefreshThread(state.doc.strip.get());
    state.doc.strip.reset();
    ASSERT_TRUE(runQueued());
    ASSERT_TRUE(doc().projectSaved);
    const Figure before = doc().frames.at(current()).bones;
    scripted::pointAtCanvas(182, 224);  // the hand of bone 1
    scripted::pushLeftPress(kEditorCanvas);
    ASSERT_TRUE(runQueued(0));
    ASSERT_EQ(state.dragBone, 1);
    scripted::pointAtCanvas(300, 160);
    ASSERT_TRUE(runQueued(2));
    scripted::pushGadget(kEditorCanvas, GadgetEventKind::LeftButtonUp);
    ASSERT_TRUE(runQueued());
    const Frame& frame = doc().frames.at(current());
    EXPECT_NE(frame.bones, before);
    EXPECT_EQ(frame.pictured, frame.bones);
    EXPECT_FALSE(doc().projectSaved);

    scripted::desktop().questionAnswers.push_back(Answer::Cancel);
    scripted::pushCommand(kCmdQuit);
    EXPECT_TRUE(runQueued()) << "quitting asks about the drag";
    EXPECT_EQ(scripted::desktop().questions.size(), 1u);
}

}  // namespace
}  // namespace kelvaro
