/*
 * Checks the frames createInBetweenSeries puts between the selected frame and the one before it,
 * and the state it leaves when it is refused, cancelled or run without a strip. SeriesTest cases
 * build a Document and call the function directly, often with a RecordedProgress that counts
 * reports and can stop the run. AppTest cases queue an input answer and the command, run the queue
 * and read what the scripted desktop recorded. That desktop is shared state, so it is reset, or
 * its recorders cleared, before a case relies on it.
 */
#include "edit/inbetween_series.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/ui_layout.h"
#include "edit/frame_operations.h"
#include "figure/pose.h"
#include "platform/ids.h"
#include "render/draw_frame.h"
#include "support/app_fixture.h"
#include "support/scripted_platform.h"
#include "support/system_features.h"

namespace kelvaro {
namespace {

constexpr int kForearm = 1;   // no bone hangs on it
constexpr int kUpperArm = 0;  // the forearm's anchor follows its tip
// Frame i is tagged 1000 + i, so a tag found later tells which original frame it came from.
constexpr int kTagBase = 1000;

struct AngleLength {
    int angle;
    int length;
};

// Another thread can take the strip lock, so the strip thread is not shut out after a series.
// The strip thread itself may hold it for a moment, so a few tries are allowed.
bool stripLockIsFree(FrameStrip& strip) {
    // launch::async forces a real second thread; a deferred call would run on the caller and prove
    // nothing. get() waits for it, so the captured strip reference stays valid.
    return std::async(std::launch::async,
                      [&strip] {
                          // The deadline turns a lock that was left held into a failed check after
                          // five seconds instead of a test that hangs.
                          const auto deadline =
                              std::chrono::steady_clock::now() + std::chrono::seconds(5);
                          while (std::chrono::steady_clock::now() < deadline) {
                              if (strip.lock.try_lock()) {
                                  // The lock is given back at once, or the probe itself would
                                  // leave the strip shut for everyone else.
                                  strip.lock.unlock();
                                  return true;
                              }
                              std::this_thread::sleep_for(std::chrono::milliseconds(1));
                          }
                          return false;
                      })
        .get();
}

// Only a second thread can tell whether the lock was left held; without threads nobody but the
// holder takes it, and this check alone is skipped.
void expectStripLockFree(FrameStrip& strip, const char* name) {
    KELVARO_SKIP_UNLESS(test::hasThreads(), "a second thread to try the strip lock");
    EXPECT_TRUE(stripLockIsFree(strip)) << name;
}

// What a series reports of its progress; it stops the series at step `stopAt` (-1: never).
struct RecordedProgress {
    // -1 shows that no length was ever reported, which a reported length of 0 could not be told
    // from.
    std::int64_t units = -1;
    std::int64_t lastDone = 0;
    int begun = 0;
    int ended = 0;
    std::int64_t stopAt = -1;

    // The callbacks capture `this`, so the record must stay in place for as long as the sink is in
    // use.
    ProgressSink sink() {
        return {[this](std::int64_t count) {
                    ++begun;
                    units = count;
                },
                [this](std::int64_t done) {
                    lastDone = done;
                    // Returning false asks the series to stop. With stopAt 60, step 59 answers
                    // true and step 60 false, and lastDone already holds 60 by then.
                    return stopAt < 0 || done < stopAt;
                },
                [this] { ++ended; }};
    }
};

class SeriesTest : public ::testing::Test {
protected:
    void SetUp() override { scripted::reset(); }

    // `frames` frames in the default pose, each tagged through a field the series copies but
    // never interpolates, with `current` selected as the user would have it; nothing unsaved.
    static void buildFrames(Document& doc, int frames, int current) {
        doc.strip = createFrameStrip(kStripCanvas, mainWindowGadgets().strip);
        ASSERT_TRUE(doc.strip);
        newProject(doc);
        for (int i = 1; i < frames; ++i)
            newFrame(doc, doc.selected);
        for (int i = 0; i < frames; ++i) {
            // The tag is written straight into the bones, which leaves the frame's images behind;
            // the refresh makes `pictured` match again, so staleness seen in a test comes from
            // that test's own changes.
            doc.frames.at(i).bones[kNeck].maxLength = kTagBase + i;
            refreshFrameImages(doc, i);
        }
        selectFrame(doc, current);
        // Set last, after the edits that build the frames, so that a test can see whether the
        // series itself marks the project unsaved.
        doc.projectSaved = true;
    }

    // The strip is compared with `pictured` and not with `bones`: a row shows the pose last drawn,
    // which may lag behind the bones until a refresh.
    static void expectStripFollowsFrames(Document& doc, const std::string& name) {
        ASSERT_EQ(doc.strip->items.size(), doc.frames.size()) << name;
        for (int i = 0; i < doc.frames.size(); ++i) {
            EXPECT_EQ(doc.strip->items.at(i).pose, doc.frames.at(i).pictured)
                << name << ", frame " << i;
        }
    }
};

TEST_F(SeriesTest, InterpolatesBetweenThePreviousAndTheCurrentFrame) {
    struct Case {
        const char* name;
        int frames;
        int current;
        int count;
        int bone;
        AngleLength start;  // given to the frame before the current one, when there is one
        AngleLength end;    // given to the current frame
        std::vector<AngleLength> expected;  // one per new frame
    };
    // clang-format off
    const Case cases[] = {
        {"halves go to the even neighbour", 2, 1, 2, kForearm, {180, 70}, {189, 65},
         {{184, 68}, {189, 65}}},
        {"a difference below -180 is wrapped", 2, 1, 4, kForearm, {100, 65}, {350, 65},
         {{72, 65}, {45, 65}, {18, 65}, {-10, 65}}},
        {"a difference above 180 is wrapped", 2, 1, 4, kForearm, {350, 65}, {10, 65},
         {{355, 65}, {360, 65}, {365, 65}, {370, 65}}},
        {"the last frame reaches angle and length 0", 2, 1, 3, kForearm, {90, 60}, {0, 0},
         {{60, 40}, {30, 20}, {0, 0}}},
        {"a difference of exactly -180 is not wrapped", 2, 1, 2, kForearm, {0, 65}, {180, 65},
         {{90, 65}, {180, 65}}},
        {"a difference of exactly 180 is not wrapped", 2, 1, 2, kForearm, {180, 65}, {0, 65},
         {{90, 65}, {0, 65}}},
        {"equal angles keep the start length", 2, 1, 3, kForearm, {150, 30}, {150, 60},
         {{150, 30}, {150, 30}, {150, 30}}},
        // Frame 7 covers 118.49999999999999 in double, 118.5 in float32: 1 + 118.5 goes to 120.
        {"steps are held in float32", 2, 1, 14, kForearm, {180, 1}, {194, 238},
         {{181, 18}, {182, 35}, {183, 52}, {184, 69}, {185, 86}, {186, 103}, {187, 120},
          {188, 136}, {189, 153}, {190, 170}, {191, 187}, {192, 204}, {193, 221}, {194, 238}}},
        {"what hangs on the bone follows it", 2, 1, 2, kUpperArm, {190, 70}, {90, 50},
         {{140, 60}, {90, 50}}},
        {"one new frame shows the end pose", 2, 1, 1, kForearm, {200, 40}, {120, 65},
         {{120, 65}}},
        {"the first frame current gives copies of it", 2, 0, 3, kForearm, {130, 60}, {130, 60},
         {{130, 60}, {130, 60}, {130, 60}}},
        {"three frames with the second current", 3, 1, 2, kForearm, {180, 70}, {189, 65},
         {{184, 68}, {189, 65}}},
        {"a later pair in a longer list", 5, 3, 2, kForearm, {180, 70}, {189, 65},
         {{184, 68}, {189, 65}}},
        {"a single frame inserts nothing", 1, 0, 3, kForearm, {0, 0}, {120, 40}, {}},
        {"no frames for a count of 0", 3, 1, 0, kForearm, {180, 70}, {189, 65}, {}},
        {"no frames for a negative count", 3, 1, -3, kForearm, {180, 70}, {189, 65}, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        Document doc;
        buildFrames(doc, c.frames, c.current);
        // The poses change without new images: the series itself has to bring them up to date.
        if (c.current > 0) {
            setBonePose(doc.frames.at(c.current - 1).bones, c.bone, c.start.angle, c.start.length);
        }
        setBonePose(doc.frames.at(c.current).bones, c.bone, c.end.angle, c.end.length);
        // With the first frame current there is none before it, so frame 0 is both start and end
        // and the new frames are copies placed after it. The case's `start` is then not used.
        const int startPosition = c.current > 0 ? c.current - 1 : 0;
        const Figure startBones = doc.frames.at(startPosition).bones;
        const int inserted = static_cast<int>(c.expected.size());
        // Kept from before the call, to tell later whether the start frame's picture was redrawn.
        const Figure startPictured = doc.frames.at(startPosition).pictured;

        // Created is also the outcome when nothing is inserted, for a count of 0 or below or for a
        // single frame.
        EXPECT_EQ(createInBetweenSeries(doc, doc.selected, c.count), SeriesOutcome::Created)
            << c.name;

        ASSERT_EQ(doc.frames.size(), c.frames + inserted) << c.name;
        for (int k = 0; k < inserted; ++k) {
            // The expected pose starts from the start frame and goes through setBonePose, so bones
            // hanging on the changed one are expected to move with it, as in the upper arm case.
            Figure expected = startBones;
            setBonePose(expected, c.bone, c.expected[k].angle, c.expected[k].length);
            EXPECT_EQ(doc.frames.at(startPosition + 1 + k).bones, expected)
                << c.name << ", new frame " << k;
        }
        // Originals keep their order around the new frames, which carry the start frame's tag.
        for (int i = 0; i < doc.frames.size(); ++i) {
            int tag = kTagBase + i;
            // With five frames, the fourth current and two new ones, startPosition is 2: positions
            // 0 to 2 keep tags 1000 to 1002, positions 3 and 4 carry 1002, and position 5 has 1000
            // + 5 - 2 = 1003, the frame that was current.
            if (i > startPosition)
                tag = i <= startPosition + inserted ? kTagBase + startPosition
                                                    : kTagBase + i - inserted;
            EXPECT_EQ(doc.frames.at(i).bones[kNeck].maxLength, tag) << c.name << ", frame " << i;
        }
        for (int i = 0; i < doc.frames.size(); ++i) {
            const Frame& frame = doc.frames.at(i);
            // Without new frames only the current frame is brought up to date.
            if (inserted == 0 && i == startPosition && i != c.current) {
                EXPECT_EQ(frame.pictured, startPictured) << c.name;
                continue;
            }
            EXPECT_EQ(frame.pictured, frame.bones) << c.name << ", frame " << i;
        }
        expectStripFollowsFrames(doc, c.name);
        // The last new frame ends up selected, not the frame that was current, which now sits
        // right after it. With nothing inserted the selection stays put.
        const int selected = inserted > 0 ? startPosition + c.count : c.current;
        EXPECT_EQ(doc.selected, selected) << c.name;
        EXPECT_EQ(doc.strip->selectedIndex, selected) << c.name;
        // The project counts as unsaved even when no frame was inserted.
        EXPECT_FALSE(doc.projectSaved) << c.name;
    }
}

TEST_F(SeriesTest, ASeriesTooLargeForMemoryIsRefusedAndChangesNothing) {
    Document doc;
    buildFrames(doc, 2, 1);
    // A stale picture would be replaced by any refresh, so it shows that none happened.
    setBonePose(doc.frames.at(doc.selected).bones, kForearm, 120, 40);
    // Whole frames are copied out before the call, so the comparison does not look at the
    // document's own, possibly altered, frames.
    std::vector<Frame> before;
    doc.frames.forEach([&](const Frame& frame) { before.push_back(frame); });

    RecordedProgress progress;
    EXPECT_EQ(createInBetweenSeries(doc, doc.selected, 2'000'000'000, progress.sink()),
              SeriesOutcome::TooLarge);

    ASSERT_EQ(doc.frames.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(doc.frames.at(i).bones, before[static_cast<std::size_t>(i)].bones) << i;
        EXPECT_EQ(doc.frames.at(i).pictured, before[static_cast<std::size_t>(i)].pictured) << i;
    }
    expectStripFollowsFrames(doc, "refused");
    EXPECT_EQ(doc.selected, 1);
    EXPECT_EQ(doc.strip->selectedIndex, 1);
    EXPECT_TRUE(doc.projectSaved);
    // The refusal comes before the sink is told of a length, so there is no beginning and hence no
    // end to report.
    EXPECT_EQ(progress.begun, 0);
    EXPECT_EQ(progress.ended, 0);
}

// The size is refused only where frames would really be inserted; with no frame before the single
// one, two billion asks for no memory.
TEST_F(SeriesTest, AHugeCountWithASingleFrameHasNothingToRefuse) {
    Document doc;
    buildFrames(doc, 1, 0);
    EXPECT_EQ(createInBetweenSeries(doc, doc.selected, 2'000'000'000), SeriesOutcome::Created);
    EXPECT_EQ(doc.frames.size(), 1);
    EXPECT_TRUE(scripted::desktop().errors.empty());
    EXPECT_FALSE(doc.projectSaved);
}

TEST_F(SeriesTest, ReportsItsLengthAndEveryFrame) {
    for (const int count : {1, 7, 100}) {
        scripted::reset();
        Document doc;
        buildFrames(doc, 2, 1);
        RecordedProgress progress;
        EXPECT_EQ(createInBetweenSeries(doc, doc.selected, count, progress.sink()),
                  SeriesOutcome::Created)
            << count;
        EXPECT_EQ(doc.frames.size(), 2 + count) << count;
        expectStripFollowsFrames(doc, std::to_string(count));
        EXPECT_EQ(progress.begun, 1) << count;
        EXPECT_EQ(progress.units, count) << count;
        // The last report equals the full count, so a progress display reaches its end even for a
        // series of one frame.
        EXPECT_EQ(progress.lastDone, count) << count;
        EXPECT_EQ(progress.ended, 1) << count;
    }
}

// The box is the command's: it shows for long series only, and a refused one is explained.
TEST_F(AppTest, TheSeriesCommandShowsProgressForLongSeriesAndExplainsARefusal) {
    struct Case {
        const char* name;
        // The count is text, as it would be typed into the input box.
        const char* count;
        int progressShown;
        int errors;
    } cases[] = {
        {"99 frames finish without a box", "99", 0, 0},
        {"100 frames show progress", "100", 1, 0},
        {"a series too large for memory", "2000000000", 0, 1},
    };
    for (const Case& c : cases) {
        doc().projectSaved = true;  // no question: the previous case's frames simply go
        newProjectCommand(state);
        // A new project plus one added frame gives the pair a series needs; without it even the
        // huge count would insert nothing and raise no error.
        addFrames(1);
        auto& d = scripted::desktop();
        // One application state serves all the cases, so what the desktop recorded in the previous
        // one is cleared by hand. The maximum has to go back to 0 because a run without a box
        // leaves it untouched.
        d.progressBegun = d.progressEnded = 0;
        d.progressMaximum = 0;
        d.errors.clear();
        d.inputAnswers.push_back(c.count);
        scripted::pushCommand(kCmdCreateSeries);
        ASSERT_TRUE(runQueued());
        EXPECT_EQ(d.progressBegun, c.progressShown) << c.name;
        EXPECT_EQ(d.progressEnded, c.progressShown) << c.name;
        EXPECT_EQ(d.progressMaximum, c.progressShown > 0 ? 100 : 0) << c.name;
        ASSERT_EQ(d.errors.size(), static_cast<std::size_t>(c.errors)) << c.name;
        if (c.errors > 0) {
            EXPECT_EQ(d.errors[0].caption, "Bilderserie erstellen");
            // The message has to quote the number the user entered.
            EXPECT_NE(d.errors[0].text.find("2000000000"), std::string::npos) << d.errors[0].text;
            EXPECT_EQ(doc().frames.size(), 2) << c.name;
        }
    }
}

// Everything of a project the user can see or save: poses, what its pictures show, the strip,
// the selection.
struct ProjectSnapshot {
    std::vector<Figure> bones;
    std::vector<Figure> pictured;
    int selected = 0;
    int stripSelected = 0;
    int stripScroll = 0;
    int stripItems = 0;
    bool projectSaved = false;
};

// The poses are copied, so a snapshot stays as it was while the document changes. Without a strip
// its selection and item count are recorded as 0.
ProjectSnapshot snapshot(const Document& doc) {
    ProjectSnapshot shot;
    doc.frames.forEach([&](const Frame& frame) {
        shot.bones.push_back(frame.bones);
        shot.pictured.push_back(frame.pictured);
    });
    shot.selected = doc.selected;
    shot.stripSelected = doc.strip ? doc.strip->selectedIndex : 0;
    shot.stripScroll = stripScrollPosition(doc.strip.get());
    shot.stripItems = doc.strip ? doc.strip->items.size() : 0;
    shot.projectSaved = doc.projectSaved;
    return shot;
}

void expectSameProject(const ProjectSnapshot& before, const ProjectSnapshot& after,
                       const std::string& name) {
    // Fatal on purpose: the loop indexes both lists by the size of `before`. `pictured` needs no
    // check of its own, since snapshot fills it together with `bones`.
    ASSERT_EQ(after.bones.size(), before.bones.size()) << name;
    for (std::size_t i = 0; i < before.bones.size(); ++i) {
        EXPECT_EQ(after.bones[i], before.bones[i]) << name << ", frame " << i;
        EXPECT_EQ(after.pictured[i], before.pictured[i]) << name << ", frame " << i;
    }
    EXPECT_EQ(after.selected, before.selected) << name;
    EXPECT_EQ(after.stripSelected, before.stripSelected) << name;
    EXPECT_EQ(after.stripScroll, before.stripScroll) << name;
    EXPECT_EQ(after.stripItems, before.stripItems) << name;
    EXPECT_EQ(after.projectSaved, before.projectSaved) << name;
}

TEST_F(SeriesTest, CancellingLeavesTheProjectAsItWasBefore) {
    struct Case {
        const char* name;
        int frames;
        int current;
        // Step 120 is the last of the 120 asked for, so even a finished series must still be
        // undone when its final report is answered with "cancel".
        int cancelAt;  // the step whose progress report is answered with "cancel"
        bool saved;
    };
    const Case cases[] = {
        {"at the first step", 3, 2, 1, true},
        {"at a middle step", 3, 2, 60, true},
        {"at the last step", 3, 2, 120, true},
        {"of unsaved work", 3, 2, 60, false},
        {"between the first two of many frames", 12, 1, 60, true},
    };
    for (const Case& c : cases) {
        scripted::reset();
        Document doc;
        buildFrames(doc, c.frames, c.current);
        setBonePose(doc.frames.at(c.current).bones, kForearm, 120, 40);
        refreshFrameImages(doc, doc.selected);
        // Both values are tried, because cancelling has to restore the flag as it was: unsaved
        // work must not come out marked as saved.
        doc.projectSaved = c.saved;
        const int scrollBar = doc.strip->scrollBar;
        // A copy, not a reference, since the series may change the desktop's record of this bar
        // before the two are compared.
        const scripted::ScrollBar barBefore = scripted::desktop().scrollBars[scrollBar];
        const ProjectSnapshot before = snapshot(doc);
        RecordedProgress progress;
        progress.stopAt = c.cancelAt;

        EXPECT_EQ(createInBetweenSeries(doc, doc.selected, 120, progress.sink()),
                  SeriesOutcome::Cancelled)
            << c.name;

        expectSameProject(before, snapshot(doc), c.name);
        expectStripFollowsFrames(doc, c.name);
        const scripted::ScrollBar barAfter = scripted::desktop().scrollBars[scrollBar];
        EXPECT_EQ(barAfter.maximum, barBefore.maximum) << c.name;
        EXPECT_EQ(barAfter.position, barBefore.position) << c.name;
        // A cancelled run still reports its end exactly once, so whoever showed the progress can
        // take it down.
        EXPECT_EQ(progress.ended, 1) << c.name;
        expectStripLockFree(*doc.strip, c.name);
    }
}

// The strip is optional everywhere: a document without one (its record could not be made) must
// still take a series, a long one and a cancelled one, and hold the right frames after it.
TEST_F(SeriesTest, RunsWithoutAStrip) {
    struct Case {
        const char* name;
        int count;
        int cancelAt;
        SeriesOutcome outcome;
        int inserted;
    };
    const Case cases[] = {
        {"a short series", 3, -1, SeriesOutcome::Created, 3},
        {"a series with progress", 100, -1, SeriesOutcome::Created, 100},
        {"a cancelled series", 100, 50, SeriesOutcome::Cancelled, 0},
    };
    for (const Case& c : cases) {
        scripted::reset();
        Document doc;
        newProject(doc);
        doc.frames.append().bones = doc.frames.at(0).bones;
        selectFrame(doc, 1);
        // The picture is matched to the bones first and the pose changed after, so the series
        // starts from a stale current frame here too.
        doc.frames.at(1).pictured = doc.frames.at(1).bones;
        setBonePose(doc.frames.at(1).bones, kForearm, 120, 40);
        doc.projectSaved = true;
        RecordedProgress progress;
        progress.stopAt = c.cancelAt;

        EXPECT_EQ(createInBetweenSeries(doc, doc.selected, c.count, progress.sink()), c.outcome)
            << c.name;

        ASSERT_EQ(doc.frames.size(), 2 + c.inserted) << c.name;
        if (c.inserted > 0) {
            // The start is frame 0, so the last new frame sits at index `inserted`, and it holds
            // the end pose's forearm angle of 120.
            EXPECT_EQ(doc.selected, c.inserted) << c.name;
            EXPECT_EQ(doc.frames.at(c.inserted).bones[kForearm].angle, 120) << c.name;
            EXPECT_FALSE(doc.projectSaved) << c.name;
        } else {
            EXPECT_EQ(doc.selected, 1) << c.name;
            EXPECT_TRUE(doc.projectSaved) << c.name;
        }
    }
}

TEST_F(AppTest, CancelledSeriesFromTheCommandLeavesNothingBehind) {
    addFrames(2);
    selectFrame(1);
    doc().projectSaved = true;
    const ProjectSnapshot before = snapshot(doc());
    scripted::desktop().inputAnswers.push_back("500");
    // The cancel falls halfway through the 500 frames, and both it and the answer must be in place
    // before the queue runs, since the command asks for them while running.
    scripted::desktop().cancelProgressAt = 250;
    scripted::pushCommand(kCmdCreateSeries);
    ASSERT_TRUE(runQueued());
    expectSameProject(before, snapshot(doc()), "cancelled from the command");
    expectStripLockFree(strip(), "cancelled from the command");
}

TEST_F(AppTest, LongSeriesFromTheCommandRunsBesideTheStripThread) {
    scripted::pushCommand(kCmdNewFrame);
    ASSERT_TRUE(runQueued());
    scripted::desktop().inputAnswers.push_back("150");
    scripted::pushCommand(kCmdCreateSeries);
    ASSERT_TRUE(runQueued());
    // Two frames and 150 new ones make 152. The start is frame 0, so the last new frame is number
    // 150 and the frame that was current has moved to 151.
    EXPECT_EQ(doc().frames.size(), 152);
    EXPECT_EQ(strip().items.size(), 152);
    EXPECT_EQ(strip().selectedIndex, 150);
    EXPECT_EQ(current(), 150);
    const auto& d = scripted::desktop();
    EXPECT_EQ(d.progressBegun, 1);
    EXPECT_EQ(d.progressEnded, 1);
    EXPECT_EQ(d.progressMaximum, 150);
    EXPECT_TRUE(d.errors.empty());
    EXPECT_FALSE(doc().projectSaved);
    expectStripLockFree(strip(), "a long series");
}

// Setting the gadget's range for every inserted row made a long series spend its time
// repainting the scroll bar; the strip's own record follows every row meanwhile.
TEST_F(SeriesTest, SetsTheScrollBarOnceForTheWholeSeries) {
    Document doc;
    buildFrames(doc, 2, 1);
    const int scrollBar = doc.strip->scrollBar;
    // Taken after the frames are built, because adding those sets the bar as well; only settings
    // made by the series are to count.
    const int settingsBefore = scripted::desktop().scrollBars[scrollBar].settings;

    EXPECT_EQ(createInBetweenSeries(doc, doc.selected, 500), SeriesOutcome::Created);

    const scripted::ScrollBar& bar = scripted::desktop().scrollBars[scrollBar];
    EXPECT_EQ(bar.settings, settingsBefore + 1);
    // The single setting must already cover all 502 rows: 2 original frames and 500 new ones, plus
    // 10 beyond the last row. The furthest position is that maximum less the page of 400.
    EXPECT_EQ(bar.maximum, 502 * kStripRowPitch + 10);
    EXPECT_EQ(bar.pageLength, 400);
    EXPECT_EQ(bar.position, stripScrollPosition(doc.strip.get()));
    EXPECT_EQ(bar.position, 502 * kStripRowPitch + 10 - 400) << "scrolled to the end";
}

TEST_F(AppTest, SeriesTooLargeFromTheCommandShowsOneMessage) {
    scripted::pushCommand(kCmdNewFrame);
    ASSERT_TRUE(runQueued());
    // Adding the frame was an edit, so the flag is set by hand here; finding it still true at the
    // end shows that the refused command did not touch the project.
    doc().projectSaved = true;
    scripted::desktop().inputAnswers.push_back("2000000000");
    scripted::pushCommand(kCmdCreateSeries);
    ASSERT_TRUE(runQueued());
    EXPECT_EQ(doc().frames.size(), 2);
    EXPECT_EQ(strip().items.size(), 2);
    EXPECT_EQ(scripted::desktop().errors.size(), 1u);
    EXPECT_TRUE(doc().projectSaved);
}

}  // namespace
}  // namespace kelvaro
