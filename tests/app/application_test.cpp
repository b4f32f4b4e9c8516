/*
 * Runs the whole application against a scripted desktop and checks what the user would see and
 * what the document holds. A test queues commands, gadget events and pointer positions, puts the
 * answers for coming dialogs in place, and then lets runQueued work them off; its result is true
 * while the program goes on and false once it has ended. Answers must be queued before the run
 * that opens their dialog. Afterwards the test compares three things that have to agree: the
 * document's frames, the strip's items with their selection, and the texts, questions and pictures
 * the desktop recorded.
 */
#include "app/application.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "app/ui_layout.h"
#include "figure/pose.h"
#include "support/app_fixture.h"

namespace kelvaro {
namespace {

// Built from the figure functions directly and not taken from the application, so the tests
// compare its start state with a separately made figure. The pose comes first and the offsets are
// recomputed from the figure that has it.
Figure defaultFigure() {
    Figure f{};
    applyDefaultPose(f);
    recomputeOffsets(f);
    return f;
}

// A fresh start already counts as saved, so quitting right away asks nothing.
TEST_F(AppTest, StartsWithOneDefaultFrameSelectedAndSaved) {
    EXPECT_EQ(doc().frames.size(), 1);
    EXPECT_EQ(current(), 0);
    EXPECT_EQ(doc().frames.at(current()).bones, defaultFigure());
    EXPECT_EQ(strip().items.size(), 1);
    EXPECT_EQ(strip().selectedIndex, 0);
    // A pose is held in three places: `bones` is the one being edited, `pictured` the one last
    // shown as the frame's picture, and the strip item's `pose` what its thumbnail shows. At rest
    // all three agree; during a drag `bones` runs ahead.
    EXPECT_EQ(strip().items.at(0).pose, defaultFigure());
    EXPECT_EQ(doc().frames.at(0).pictured, defaultFigure());
    EXPECT_TRUE(doc().projectSaved);
    // -1 stands for no bone held; bone numbers start at 0.
    EXPECT_EQ(state.dragBone, -1);
    const auto& d = scripted::desktop();
    EXPECT_EQ(d.mainWindow.title, "Kelvaro 2.3");
    EXPECT_EQ(d.canvases.at(kEditorCanvas), mainWindowGadgets().editorCanvas);
    EXPECT_EQ(d.gadgetTexts.at(kOnionCombo), "5");
    // The strip's own thread runs from the start, unless the loop repaints the strip.
    EXPECT_EQ(strip().thread.joinable(), state.stripRepaint == StripRepaint::OnThread);
    // The first pass shows the figure with handles on the editor canvas.
    ASSERT_TRUE(runQueued());
    // 0x10FF10 is kHandleColour, while limbs are filled with greys near 0x303030. Finding it at
    // the shoulders therefore proves that the editor's picture was drawn with handles, not merely
    // that a figure is there.
    const Image shown = scripted::presentedImage(kEditorCanvas);
    ASSERT_EQ(shown.width(), 400);
    EXPECT_EQ(shown.pixel(200, 88), 0x10FF10u);  // bone 9's handle on the shoulders
}

// Uses a plain TEST with a state of its own, because the window failure has to be set before
// startApplication runs. No frame may have been made by then, and shutdownApplication must cope
// with a state whose start did not complete.
TEST(ApplicationStart, EndsAtOnceWithoutAMainWindow) {
    scripted::reset();
    scripted::desktop().failMainWindow = true;
    AppState state;
    EXPECT_FALSE(startApplication(state));
    EXPECT_EQ(state.doc.frames.size(), 0);
    shutdownApplication(state);
}

// Follows one drag from press to release, with a run after each pointer move so that every
// intermediate angle can be checked.
TEST_F(AppTest, DragTurnsTheBoneShowsTheAngleAndRefreshesOnRelease) {
    ASSERT_TRUE(runQueued());
    const Figure before = doc().frames.at(current()).bones;
    // The pointer on the hand of bone 1 gives 185 degrees, shown as 95: the same value as the
    // last one shown leaves the field as it is.
    state.lastShownAngle = 95;
    // The field shows the bone's angle less 90: 185 appears as 95, 90 as 0 and 180 as 90. Writes
    // are counted because a needless rewrite of the same text could not be seen from the text
    // itself.
    const int writesBefore = scripted::desktop().statusWrites;
    scripted::pointAtCanvas(182, 224);
    scripted::pushLeftPress(kEditorCanvas);
    ASSERT_TRUE(runQueued(0));
    EXPECT_EQ(state.dragBone, 1);
    EXPECT_EQ(doc().frames.at(current()).bones[1].angle, 185);
    EXPECT_EQ(scripted::desktop().statusWrites, writesBefore);

    // Taking the height from the bone's own anchor makes the line to the pointer exactly level,
    // which gives 90. Straight down gives 180, so angles grow clockwise on the screen.
    scripted::pointAtCanvas(300, doc().frames.at(current()).bones[1].anchorY);  // straight right
    ASSERT_TRUE(runQueued());
    EXPECT_EQ(doc().frames.at(current()).bones[1].angle, 90);
    EXPECT_EQ(scripted::desktop().statusFields[kAngleField], "Winkel: 0°");
    EXPECT_EQ(scripted::desktop().statusWrites, writesBefore + 1);

    scripted::pointAtCanvas(188, 300);  // below the elbow
    ASSERT_TRUE(runQueued(3));
    EXPECT_EQ(doc().frames.at(current()).bones[1].angle, 180);
    EXPECT_EQ(scripted::desktop().statusFields[kAngleField], "Winkel: 90°");
    EXPECT_EQ(scripted::desktop().statusWrites, writesBefore + 2);  // only when it changes
    // While the button is held only `bones` follows the pointer. The frame's picture and its
    // thumbnail keep the pose from before the press, so the strip is not refreshed for each step
    // of the drag.
    EXPECT_EQ(doc().frames.at(current()).pictured, before) << "shown as it was until released";
    EXPECT_EQ(strip().items.at(0).pose, before);

    // The release ends the drag: it lets go of the bone, empties the angle field, marks the
    // project unsaved and brings `pictured` and the strip item up to the edited pose.
    scripted::pushGadget(kEditorCanvas, GadgetEventKind::LeftButtonUp);
    ASSERT_TRUE(runQueued());
    EXPECT_EQ(state.dragBone, -1);
    EXPECT_EQ(scripted::desktop().statusFields[kAngleField], "");
    EXPECT_FALSE(doc().projectSaved);
    EXPECT_EQ(doc().frames.at(current()).pictured, doc().frames.at(current()).bones);
    EXPECT_NE(doc().frames.at(current()).pictured, before);
    EXPECT_EQ(strip().items.at(0).pose, doc().frames.at(current()).pictured);
    // Emptying the field does not reset the remembered angle: it stays at 90, from the bone's last
    // angle of 180.
    EXPECT_EQ(state.lastShownAngle, 90);
}

// The point (20, 20) is away from the figure, so no bone is picked up. The press and release still
// clear projectSaved, which therefore does not depend on a pose having changed.
TEST_F(AppTest, PressWithoutABoneStillRefreshesAndMarksUnsaved) {
    scripted::pointAtCanvas(20, 20);
    scripted::pushLeftPress(kEditorCanvas);
    scripted::pushGadget(kEditorCanvas, GadgetEventKind::LeftButtonUp);
    ASSERT_TRUE(runQueued());
    EXPECT_EQ(state.dragBone, -1);
    EXPECT_FALSE(doc().projectSaved);
}

// The events come in the order a double click produces them. RightButtonDown occurs twice yet one
// frame is added, so the adding must not hang on that event, and RightDoubleClick must not add
// another.
TEST_F(AppTest, RightClickAddsAFrameButNotTheSecondPressOfADoubleClick) {
    scripted::pushGadget(kEditorCanvas, GadgetEventKind::RightButtonDown);
    scripted::pushGadget(kEditorCanvas, GadgetEventKind::RightClick);
    scripted::pushGadget(kEditorCanvas, GadgetEventKind::RightButtonUp);
    scripted::pushGadget(kEditorCanvas, GadgetEventKind::RightButtonDown);
    scripted::pushGadget(kEditorCanvas, GadgetEventKind::RightDoubleClick);
    ASSERT_TRUE(runQueued());
    EXPECT_EQ(doc().frames.size(), 2);
    EXPECT_EQ(strip().items.size(), 2);
    EXPECT_EQ(strip().selectedIndex, 1);
    EXPECT_FALSE(doc().projectSaved);
}

TEST_F(AppTest, StripClickAndWheelSelectAndScroll) {
    // Seven additions make eight frames of 60 pixels each, 480 in all. The strip scrolls along
    // with the newly selected frame and ends at 90.
    for (int i = 0; i < 7; ++i)
        scripted::pushCommand(kCmdNewFrame);
    ASSERT_TRUE(runQueued());
    EXPECT_EQ(strip().scrollPosition, 90);
    // One wheel step moves the strip by 40 pixels, here from 90 to 50.
    scripted::pushGadget(kStripCanvas, GadgetEventKind::Wheel, 0, 1);
    ASSERT_TRUE(runQueued());
    EXPECT_EQ(strip().scrollPosition, 50);
    scripted::pushGadget(kStripCanvas, GadgetEventKind::LeftButtonDown, 130);
    scripted::pushGadget(kStripCanvas, GadgetEventKind::LeftClick, 130);
    ASSERT_TRUE(runQueued());
    EXPECT_EQ(strip().selectedIndex, 3);  // (130 + 50) / 60
    EXPECT_EQ(current(), 3);
    // The user drags the scroll bar itself: the next click counts from there.
    scripted::desktop().scrollBars.at(strip().scrollBar).position = 0;
    // With the bar at 0 the click lands on (130 + 0) / 60 = 2. Counting from the earlier position
    // of 50 would give 3 again, so the bar has to be read at the click.
    scripted::pushGadget(kStripCanvas, GadgetEventKind::LeftClick, 130);
    ASSERT_TRUE(runQueued());
    EXPECT_EQ(strip().selectedIndex, 2);
}

TEST_F(AppTest, NewFrameCopiesTheCurrentPoseAfterIt) {
    scripted::pushCommand(kCmdNewFrame);
    scripted::pushCommand(kCmdNewFrame);
    ASSERT_TRUE(runQueued());
    // Gives frame 1 a pose that differs from frame 2, the selected one, so that the copy made
    // below shows which frame it came from.
    setBonePose(doc().frames.at(1).bones, 0, 45, 50);
    // Three frames fit without scrolling, so x = 70 falls on 70 / 60 = 1.
    scripted::pushGadget(kStripCanvas, GadgetEventKind::LeftClick, 70);  // select frame 1
    scripted::pushCommand(kCmdNewFrame);
    ASSERT_TRUE(runQueued());
    ASSERT_EQ(doc().frames.size(), 4);
    EXPECT_EQ(current(), 2);
    EXPECT_EQ(strip().selectedIndex, 2);
    EXPECT_EQ(doc().frames.at(2).bones, doc().frames.at(1).bones);
    // The former frame 2 has moved to position 3 with its own pose: the new frame was inserted
    // after the selected one, neither appended nor written over its neighbour.
    EXPECT_NE(doc().frames.at(3).bones, doc().frames.at(1).bones);
    // An insertion in the middle must shift the strip's items just as it shifts the frames, or
    // thumbnails would stand under the wrong positions.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(strip().items.at(i).pose, doc().frames.at(i).pictured) << i;
}

// After a removal the selection goes to the frame before the removed one, and stays at 0 when the
// first was removed: 2 becomes 1 and 0 remains 0.
TEST_F(AppTest, RemoveFrameCases) {
    struct Case {
        const char* name;
        int frames;
        int selected;
        int expectedSelected;
    } cases[] = {
        {"first of three", 3, 0, 0},
        {"last of three", 3, 2, 1},
        {"middle of four", 4, 2, 1},
    };
    for (const Case& c : cases) {
        scripted::pushCommand(kCmdNew);
        // From the second round on, the previous removal has left unsaved work, so the new project
        // asks first. This answer lets it go ahead without a save.
        scripted::desktop().questionAnswers.push_back(Answer::No);
        for (int i = 1; i < c.frames; ++i)
            scripted::pushCommand(kCmdNewFrame);
        ASSERT_TRUE(runQueued());
        // Tag each frame so its identity can be followed.
        for (int i = 0; i < c.frames; ++i)
            doc().frames.at(i).bones[0].anchorX = 1000 + i;
        // Aims 20 pixels into the frame's 60 pixel cell: selected 2 gives x = 140, and 140 / 60 =
        // 2. This relies on the strip being unscrolled, as it is with at most four frames.
        scripted::pushGadget(kStripCanvas, GadgetEventKind::LeftClick, c.selected * 60 + 20);
        scripted::pushCommand(kCmdRemoveFrame);
        ASSERT_TRUE(runQueued(0));
        EXPECT_EQ(doc().frames.size(), c.frames - 1) << c.name;
        EXPECT_EQ(strip().items.size(), c.frames - 1) << c.name;
        EXPECT_EQ(strip().selectedIndex, c.expectedSelected) << c.name;
        EXPECT_EQ(current(), c.expectedSelected) << c.name;
        // Walks the expected tags beside the frames and steps over the removed one. With four
        // frames and 2 selected, the remaining tags are 1000, 1001 and 1003.
        for (int i = 0, tag = 1000; i < doc().frames.size(); ++i, ++tag) {
            if (tag == 1000 + c.selected)
                ++tag;
            EXPECT_EQ(doc().frames.at(i).bones[0].anchorX, tag) << c.name;
            EXPECT_EQ(strip().items.at(i).pose, doc().frames.at(i).pictured) << c.name;
        }
    }
}

// The document keeps at least one frame, so the command has no effect here. As nothing changed,
// the project also stays saved.
TEST_F(AppTest, RemovingTheOnlyFrameDoesNothing) {
    scripted::pushCommand(kCmdRemoveFrame);
    ASSERT_TRUE(runQueued());
    EXPECT_EQ(doc().frames.size(), 1);
    EXPECT_TRUE(doc().projectSaved);
}

// A removal after a save is unsaved work: quitting asks, and No leaves the file as saved.
TEST_F(AppTest, RemovingAFrameAfterASaveMakesQuittingAsk) {
    TempDir dir;
    addFrames(2);
    scripted::desktop().saveAnswers.push_back(dir.path("walk"));
    scripted::pushCommand(kCmdSaveProject);
    ASSERT_TRUE(runQueued());
    ASSERT_TRUE(doc().projectSaved);
    scripted::pushCommand(kCmdRemoveFrame);
    ASSERT_TRUE(runQueued());
    EXPECT_EQ(doc().frames.size(), 2);
    EXPECT_FALSE(doc().projectSaved);

    scripted::pushCommand(kCmdQuit);
    // Cancel withdraws the quit, so the run returns true and the single recorded question proves
    // that the removal counted as unsaved work.
    scripted::desktop().questionAnswers.push_back(Answer::Cancel);
    EXPECT_TRUE(runQueued());
    ASSERT_EQ(scripted::desktop().questions.size(), 1u);
    EXPECT_EQ(scripted::desktop().questions[0].text,
              "Möchten Sie das erstellte Projekt speichern?");
}

// "Projekt laden" replaces the project as "Neu" does, so it first offers to save unsaved work:
// it goes on to its dialog only after No or a save that completed.
TEST_F(AppTest, LoadingAsksAboutUnsavedWorkBeforeItsDialog) {
    TempDir dir;
    const std::string other = dir.path("other.kvr");
    // Together with the frame from the start this makes three. The rounds below hold five unsaved
    // frames, so the frame count tells the loaded project from the kept one.
    addFrames(2);
    scripted::desktop().saveAnswers.push_back(other);
    scripted::pushCommand(kCmdSaveProject);
    ASSERT_TRUE(runQueued());  // other.kvr holds 3 frames

    struct Case {
        const char* name;
        Answer answer;
        const char* saveAs;  // the save dialog's answer; nullptr: cancelled
        bool loads;
    } cases[] = {
        {"yes with a save, then the load", Answer::Yes, "mine", true},
        {"yes with a cancelled save keeps the project", Answer::Yes, nullptr, false},
        {"yes with a failed save keeps the project", Answer::Yes, "missing-folder/mine", false},
        {"no loads without saving", Answer::No, nullptr, true},
        {"cancel (and Escape) keeps the project", Answer::Cancel, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc().projectSaved = true;  // the previous case's frames simply go
        newProjectCommand(state);
        addFrames(4);  // five unsaved frames
        ASSERT_FALSE(doc().projectSaved);
        // The desktop's records pile up over the rounds. They are emptied so that the checks below
        // see this round's question and dialogs alone.
        scripted::desktop().questions.clear();
        scripted::desktop().dialogTitles.clear();
        scripted::desktop().errors.clear();
        scripted::desktop().questionAnswers.push_back(c.answer);
        if (c.saveAs != nullptr)
            scripted::desktop().saveAnswers.push_back(dir.path(c.saveAs));
        // Queued even for the rounds that must not load: if the dialog opened wrongly, it would
        // find a file, and the frame count would drop from 5 to 3.
        scripted::desktop().openAnswers.push_back(other);
        scripted::pushCommand(kCmdLoadProject);
        ASSERT_TRUE(runQueued());

        ASSERT_EQ(scripted::desktop().questions.size(), 1u);
        EXPECT_EQ(scripted::desktop().questions[0].text,
                  "Möchten Sie das erstellte Projekt speichern?");
        // Searches all the titles because a save dialog may have come before the load dialog in
        // the same round.
        const bool opened = std::find(scripted::desktop().dialogTitles.begin(),
                                      scripted::desktop().dialogTitles.end(),
                                      "Projekt laden") != scripted::desktop().dialogTitles.end();
        EXPECT_EQ(opened, c.loads);
        EXPECT_EQ(doc().frames.size(), c.loads ? 3 : 5);
        EXPECT_EQ(strip().items.size(), doc().frames.size());
        // A loaded project counts as saved. One that was kept is still unsaved, also after a save
        // that was cancelled or failed.
        EXPECT_EQ(doc().projectSaved, c.loads);
        if (c.saveAs != nullptr && c.loads) {
            EXPECT_TRUE(std::filesystem::exists(dir.path(std::string(c.saveAs) + ".kvr")));
        }
        // A round that does not load leaves its open answer unused, and the next dialog would take
        // it.
        scripted::desktop().openAnswers.clear();
        scripted::desktop().saveAnswers.clear();
    }

    // From a saved project the dialog opens at once.
    doc().projectSaved = true;
    // Back to one frame, so the three counted afterwards must come from the load.
    newProjectCommand(state);
    scripted::desktop().questions.clear();
    scripted::desktop().openAnswers.push_back(other);
    scripted::pushCommand(kCmdLoadProject);
    ASSERT_TRUE(runQueued());
    EXPECT_TRUE(scripted::desktop().questions.empty());
    EXPECT_EQ(doc().frames.size(), 3);
    scripted::pushCommand(kCmdQuit);
    EXPECT_FALSE(runQueued());
    EXPECT_TRUE(scripted::desktop().questions.empty());
}

TEST_F(AppTest, QuitWhenSavedAsksNothing) {
    scripted::pushCommand(kCmdQuit);
    EXPECT_FALSE(runQueued());
    EXPECT_TRUE(scripted::desktop().questions.empty());
}

// The close box has to take the same path as the quit command, including the question. The new
// frame is there to make the project unsaved.
TEST_F(AppTest, QuitFromTheCloseBoxAsksAboutUnsavedWork) {
    scripted::pushCommand(kCmdNewFrame);
    scripted::pushClose(kMainWindow);
    scripted::desktop().questionAnswers.push_back(Answer::Cancel);
    EXPECT_TRUE(runQueued());
    ASSERT_EQ(scripted::desktop().questions.size(), 1u);
    EXPECT_EQ(scripted::desktop().questions[0].caption, "Kelvaro");
    EXPECT_EQ(scripted::desktop().questions[0].text,
              "Möchten Sie das erstellte Projekt speichern?");
    EXPECT_FALSE(state.quitRequested);
    EXPECT_EQ(doc().frames.size(), 2);
    // The strip goes on following changes after the withdrawn quit.
    scripted::pushCommand(kCmdNewFrame);
    EXPECT_TRUE(runQueued());
    EXPECT_EQ(strip().items.size(), 3);
    // A quit that had stopped the strip's thread before the answer came, and left it so, would
    // fail here. When the loop repaints the strip there is no thread before or after.
    EXPECT_EQ(strip().thread.joinable(), state.stripRepaint == StripRepaint::OnThread);
}

TEST_F(AppTest, QuitAnsweredNoEndsWithoutSaving) {
    scripted::pushCommand(kCmdNewFrame);
    scripted::pushCommand(kCmdQuit);
    scripted::desktop().questionAnswers.push_back(Answer::No);
    EXPECT_FALSE(runQueued());
    // The record of dialog titles is empty, so No went past the save dialog and did not open it.
    EXPECT_TRUE(scripted::desktop().dialogTitles.empty());
}

TEST_F(AppTest, QuitAnsweredYesButSaveCancelledKeepsTheProgramRunning) {
    scripted::pushCommand(kCmdNewFrame);
    scripted::pushCommand(kCmdQuit);
    scripted::desktop().questionAnswers.push_back(Answer::Yes);
    EXPECT_TRUE(runQueued());
    // No save answer was queued, which the scripted dialog takes as cancelled. Exactly one title
    // means that the dialog was not offered a second time.
    EXPECT_EQ(scripted::desktop().dialogTitles, std::vector<std::string>{"Projekt speichern"});
    EXPECT_FALSE(doc().projectSaved);
    EXPECT_EQ(doc().frames.size(), 2);
}

TEST_F(AppTest, QuitAnsweredYesSavesAndEnds) {
    TempDir dir;
    scripted::pushCommand(kCmdNewFrame);
    scripted::pushCommand(kCmdQuit);
    scripted::desktop().questionAnswers.push_back(Answer::Yes);
    scripted::desktop().saveAnswers.push_back(dir.path("walk"));
    EXPECT_FALSE(runQueued());
    // The dialog's answer was "walk"; saving adds the .kvr extension.
    EXPECT_TRUE(std::filesystem::exists(dir.path("walk.kvr")));
}

TEST_F(AppTest, QuitAnsweredYesWhoseSaveFailsKeepsTheProgramRunning) {
    TempDir dir;
    scripted::pushCommand(kCmdNewFrame);
    scripted::pushCommand(kCmdQuit);
    scripted::desktop().questionAnswers.push_back(Answer::Yes);
    scripted::desktop().saveAnswers.push_back(dir.path("missing-folder/walk"));
    // The folder does not exist, so the save fails. Ending now would lose the frames, and the
    // program must go on with the project still unsaved.
    EXPECT_TRUE(runQueued());
    ASSERT_EQ(scripted::desktop().errors.size(), 1u);
    // The message must name the file that was tried, with the extension already added.
    EXPECT_NE(scripted::desktop().errors[0].text.find("missing-folder/walk.kvr"),
              std::string::npos);
    EXPECT_FALSE(doc().projectSaved);
}

TEST_F(AppTest, NewProjectWithEachAnswer) {
    struct Case {
        const char* name;
        Answer answer;
        bool saveSucceeds;
        bool replaced;
    } cases[] = {
        {"cancel keeps the project", Answer::Cancel, false, false},
        {"no replaces without saving", Answer::No, false, true},
        {"yes with a cancelled save keeps the project", Answer::Yes, false, false},
        {"yes with a save replaces", Answer::Yes, true, true},
    };
    for (const Case& c : cases) {
        // A new folder for each round, so that finding p.kvr at the end can only mean that this
        // round saved it.
        TempDir dir;
        scripted::pushCommand(kCmdNewFrame);
        ASSERT_TRUE(runQueued());
        // Read anew each round, since a kept project carries its frames into the next: the counts
        // are 2, 3, 2 and 3.
        const int framesBefore = doc().frames.size();
        scripted::desktop().questionAnswers.push_back(c.answer);
        if (c.saveSucceeds)
            scripted::desktop().saveAnswers.push_back(dir.path("p"));
        scripted::pushCommand(kCmdNew);
        ASSERT_TRUE(runQueued());
        if (c.replaced) {
            EXPECT_EQ(doc().frames.size(), 1) << c.name;
            EXPECT_EQ(strip().items.size(), 1) << c.name;
            EXPECT_EQ(doc().frames.at(current()).bones, defaultFigure()) << c.name;
            EXPECT_TRUE(doc().projectSaved) << c.name;
            EXPECT_EQ(state.dragBone, -1) << c.name;
        } else {
            EXPECT_EQ(doc().frames.size(), framesBefore) << c.name;
            EXPECT_FALSE(doc().projectSaved) << c.name;
        }
        EXPECT_EQ(std::filesystem::exists(dir.path("p.kvr")), c.saveSucceeds) << c.name;
    }
}

TEST_F(AppTest, OnionComboValueIsTheNumberOfEarlierFramesShown) {
    for (int i = 0; i < 3; ++i)
        scripted::pushCommand(kCmdNewFrame);
    ASSERT_TRUE(runQueued());
    // Move the current frame's figure away so earlier frames show through where it stood.
    Figure& bones = doc().frames.at(current()).bones;
    // Only the current frame moves; the three before it still stand at the old place.
    for (Bone& b : bones)
        b.anchorX += 150;
    struct Case {
        const char* text;
        // Text without a number shows no earlier frame, just like 0. A value of 5 must work too,
        // although only three earlier frames exist.
        bool faded;
    } cases[] = {{"5", true}, {"1", true}, {"0", false}, {"", false}, {"x", false}};
    for (const Case& c : cases) {
        // No event is pushed for the change, so the pass itself has to read the field.
        scripted::desktop().gadgetTexts[kOnionCombo] = c.text;
        ASSERT_TRUE(runQueued());
        const Image shown = scripted::presentedImage(kEditorCanvas);
        // The target is cleared to white and the current figure has moved away, so any other
        // colour at this point comes from an earlier frame blended beneath it.
        EXPECT_EQ(shown.pixel(200, 150) != kWhite, c.faded) << "\"" << c.text << "\"";
    }
}

TEST_F(AppTest, SeriesBoxAnswers) {
    scripted::pushCommand(kCmdNewFrame);
    ASSERT_TRUE(runQueued());
    struct Case {
        const char* answer;
        // The number at the start of the answer counts and the rest is ignored, so "12abc" adds
        // 12. Without a number, or with one below 1, nothing is added.
        int added;
    } cases[] = {{"0", 0}, {"", 0}, {"abc", 0}, {"-3", 0}, {"12abc", 12}};
    for (const Case& c : cases) {
        const int before = doc().frames.size();
        scripted::desktop().inputAnswers.push_back(c.answer);
        scripted::pushCommand(kCmdCreateSeries);
        ASSERT_TRUE(runQueued());
        EXPECT_EQ(doc().frames.size() - before, c.added) << c.answer;
        EXPECT_EQ(strip().items.size(), doc().frames.size()) << c.answer;
    }
    EXPECT_EQ(scripted::desktop().dialogTitles.back(), "Bilderserie erstellen");
}

TEST_F(AppTest, InfoBoxText) {
    scripted::pushCommand(kCmdInfo);
    ASSERT_TRUE(runQueued());
    ASSERT_EQ(scripted::desktop().infos.size(), 1u);
    const std::string& text = scripted::desktop().infos[0].text;
    EXPECT_EQ(scripted::desktop().infos[0].caption, "Info");
    // Searching backwards from position 0 can match only there, so this checks how the text
    // begins.
    EXPECT_EQ(text.rfind("Kelvaro 2.3\r\n", 0), 0u);
    const std::size_t blank = text.find("\r\n\r\n");
    ASSERT_NE(blank, std::string::npos);
    // The first line with its break is 13 characters long. A blank line found beyond that means
    // there is text between the title and the blank line.
    EXPECT_GT(blank, 13u);
    // Starting 4 characters on skips both line breaks. Finding no other means that the last
    // paragraph is a single line without a break at its end.
    EXPECT_EQ(text.find("\r\n", blank + 4), std::string::npos);
    EXPECT_NE(text.find("Kelvaro gezeichnet"), std::string::npos);
    // The program is free under the MIT licence; the notice says so and reserves nothing.
    EXPECT_NE(text.find("\u00A9 2026 Die Kelvaro-Entwickler"), std::string::npos);
    EXPECT_NE(text.find("MIT-Lizenz"), std::string::npos);
    EXPECT_EQ(text.find("vorbehalten"), std::string::npos);
}

TEST_F(AppTest, ClosingThePreviewClosesOnlyIt) {
    scripted::pushCommand(kCmdPreview);
    ASSERT_TRUE(runQueued());
    EXPECT_TRUE(scripted::desktop().previewOpen);
    const int editorPresents = scripted::presentCount(kEditorCanvas);
    // Both windows report closing through the same kind of event, so the window named in it
    // decides whether the preview closes or the program is asked to quit.
    scripted::pushClose(kPreviewWindow);
    ASSERT_TRUE(runQueued());
    EXPECT_FALSE(scripted::desktop().previewOpen);
    EXPECT_TRUE(scripted::desktop().mainWindowOpen);
    EXPECT_FALSE(state.quitRequested);
    (void)editorPresents;
}

// Export, the preview, save and load all walk the frame list; whatever the onion count, the
// next drag must change the frame the strip highlights and no other.
TEST_F(AppTest, AfterEveryWalkTheHighlightedFrameIsTheOneEdited) {
    TempDir dir;
    const std::string project = dir.path("walk.kvr");
    struct Walk {
        const char* name;
        std::function<void()> run;
    };
    // The order matters: the load walk opens the file that the save walk wrote in the same round.
    const Walk walks[] = {
        {"export",
         [&] {
             scripted::desktop().saveAnswers.push_back(dir.path("bild"));
             scripted::pushCommand(kCmdExportImages);
         }},
        {"preview",
         [&] {
             scripted::pushCommand(kCmdPreview);
             ASSERT_TRUE(runQueued());
             scripted::desktop().sliderPosition = 2;
             scripted::pushGadget(kPreviewSlider, GadgetEventKind::LeftClick);
             ASSERT_TRUE(runQueued());
             ASSERT_EQ(current(), 2);  // the preview shows frame 3
             // The slider has moved the current frame to 2 while the strip still highlights 1.
             // Closing the preview must bring the current frame back to 1, which the checks after
             // the walk confirm.
             scripted::pushClose(kPreviewWindow);
         }},
        {"save",
         [&] {
             scripted::desktop().saveAnswers.push_back(project);
             scripted::pushCommand(kCmdSaveProject);
         }},
        {"load",
         [&] {
             // The two frames just added are unsaved, so the load asks before it opens its dialog.
             scripted::desktop().questionAnswers.push_back(Answer::No);
             scripted::desktop().openAnswers.push_back(project);
             scripted::pushCommand(kCmdLoadProject);
         }},
    };
    // Field values -2, -1 and 2 give onion counts -1, 0 and 3.
    for (const char* onion : {"-2", "-1", "2"}) {
        scripted::desktop().gadgetTexts[kOnionCombo] = onion;
        for (const Walk& walk : walks) {
            SCOPED_TRACE(std::string(walk.name) + " with onion field " + onion);
            newProjectCommand(state);
            addFrames(2);
            selectFrame(1);
            walk.run();
            ASSERT_TRUE(runQueued());
            ASSERT_EQ(doc().frames.size(), 3);
            // A load highlights the last frame it added; every other walk keeps the selection.
            const int selected = strip().selectedIndex;
            EXPECT_EQ(selected, std::string(walk.name) == "load" ? 2 : 1);
            EXPECT_EQ(current(), selected);

            const Figure before[] = {doc().frames.at(0).bones, doc().frames.at(1).bones,
                                     doc().frames.at(2).bones};
            scripted::pointAtCanvas(182, 224);  // the hand of bone 1
            scripted::pushLeftPress(kEditorCanvas);
            // The press gets a run of its own before the pointer moves, so that the drag takes
            // hold of the hand and not of whatever lies at (300, 224).
            ASSERT_TRUE(runQueued(0));
            scripted::pointAtCanvas(300, 224);
            ASSERT_TRUE(runQueued());
            scripted::pushGadget(kEditorCanvas, GadgetEventKind::LeftButtonUp);
            ASSERT_TRUE(runQueued());
            // Each frame's comparison must be true exactly when it is not the selected one, which
            // catches both an edit of the wrong frame and a drag without effect.
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(doc().frames.at(i).bones == before[i], i != selected) << "frame " << i;
            doc().projectSaved = true;  // the next round starts a new project without a question
        }
    }
}

// Covers an unknown command number and known gadgets with events that call for no action. None may
// add a frame or mark the project unsaved.
TEST_F(AppTest, UnknownCommandsAndGadgetsAreIgnored) {
    scripted::pushCommand(42);
    scripted::pushGadget(kOnionCombo, GadgetEventKind::LeftClick);
    scripted::pushGadget(kFpsField, GadgetEventKind::Changed);
    EXPECT_TRUE(runQueued());
    EXPECT_EQ(doc().frames.size(), 1);
    EXPECT_TRUE(doc().projectSaved);
}

TEST_F(AppTest, IdlePassesDoNotRepaintTheScreen) {
    ASSERT_TRUE(runQueued(3));
    // Counted after the first passes, which do present the figure. From here on the pose, onion
    // layers and handles stay the same, the case in which drawFrame with a cache returns false, so
    // there is nothing new to present.
    const int presents = scripted::presentCount(kEditorCanvas);
    ASSERT_TRUE(runQueued(20));
    EXPECT_EQ(scripted::presentCount(kEditorCanvas), presents);
}

}  // namespace
}  // namespace kelvaro
