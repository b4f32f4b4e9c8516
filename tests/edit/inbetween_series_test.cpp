#include "edit/inbetween_series.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "figure/pose.h"
#include "edit/frame_operations.h"
#include "platform/ids.h"
#include "raster/draw.h"
#include "render/draw_frame.h"
#include "support/app_fixture.h"
#include "support/scripted_platform.h"

namespace kelvaro {
namespace {

constexpr int kForearm = 1;   // no bone hangs on it
constexpr int kUpperArm = 0;  // the forearm's anchor follows its tip
constexpr int kTagBase = 1000;

struct AngleLength {
    int angle;
    int length;
};

// The picture a frame with these bones must show, rendered on its own.
Image renderedAlone(const Figure& bones) {
    ImageTable images;
    const Image* picture = images.get(renderPicture(images, bones));
    return picture ? *picture : Image();
}

// Another thread can take the strip lock, so the strip thread is not shut out after a series.
// The strip thread itself may hold it for a moment, so a few tries are allowed.
bool stripLockIsFree(FrameStrip& strip) {
    return std::async(std::launch::async,
                      [&strip] {
                          const auto deadline =
                              std::chrono::steady_clock::now() + std::chrono::seconds(5);
                          while (std::chrono::steady_clock::now() < deadline) {
                              if (strip.lock.try_lock()) {
                                  strip.lock.unlock();
                                  return true;
                              }
                              std::this_thread::sleep_for(std::chrono::milliseconds(1));
                          }
                          return false;
                      })
        .get();
}

class SeriesTest : public ::testing::Test {
protected:
    void SetUp() override { scripted::reset(); }

    // `frames` frames in the default pose, each tagged through a field the series copies but
    // never interpolates, with `current` selected as the user would have it; nothing unsaved.
    static void buildFrames(Document& doc, int frames, int current) {
        doc.strip = createFrameStrip(kStripCanvas, 405, 40, 110, 400);
        ASSERT_TRUE(doc.strip);
        newProject(doc);
        for (int i = 1; i < frames; ++i)
            newFrame(doc);
        for (int i = 0; i < frames; ++i)
            doc.frames.at(i).bones[kNeck].maxLength = kTagBase + i;
        doc.frames.select(current);
        doc.strip->selectedIndex = current;
        doc.projectSaved = true;
    }

    static void expectStripFollowsFrames(Document& doc, const std::string& name) {
        ASSERT_EQ(doc.strip->items.size(), doc.frames.size()) << name;
        for (int i = 0; i < doc.frames.size(); ++i) {
            EXPECT_EQ(doc.strip->items.at(i).thumbnail, doc.frames.at(i).thumbnail)
                << name << ", frame " << i;
        }
        EXPECT_EQ(doc.images.liveCount(), 2u * static_cast<std::size_t>(doc.frames.size())) << name;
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
        const int startPosition = c.current > 0 ? c.current - 1 : 0;
        const Figure startBones = doc.frames.at(startPosition).bones;
        const int inserted = static_cast<int>(c.expected.size());
        const ImageHandle startPicture = doc.frames.at(startPosition).picture;

        EXPECT_EQ(createInBetweenSeries(doc, c.count), SeriesOutcome::Created) << c.name;

        ASSERT_EQ(doc.frames.size(), c.frames + inserted) << c.name;
        for (int k = 0; k < inserted; ++k) {
            Figure expected = startBones;
            setBonePose(expected, c.bone, c.expected[k].angle, c.expected[k].length);
            EXPECT_EQ(doc.frames.at(startPosition + 1 + k).bones, expected)
                << c.name << ", new frame " << k;
        }
        // Originals keep their order around the new frames, which carry the start frame's tag.
        for (int i = 0; i < doc.frames.size(); ++i) {
            int tag = kTagBase + i;
            if (i > startPosition)
                tag = i <= startPosition + inserted ? kTagBase + startPosition
                                                    : kTagBase + i - inserted;
            EXPECT_EQ(doc.frames.at(i).bones[kNeck].maxLength, tag) << c.name << ", frame " << i;
        }
        for (int i = 0; i < doc.frames.size(); ++i) {
            const Frame& frame = doc.frames.at(i);
            // Without new frames only the current frame is brought up to date.
            if (inserted == 0 && i == startPosition && i != c.current) {
                EXPECT_EQ(frame.picture, startPicture) << c.name;
                continue;
            }
            const Image* picture = doc.images.get(frame.picture);
            const Image* thumbnail = doc.images.get(frame.thumbnail);
            ASSERT_TRUE(picture && thumbnail) << c.name << ", frame " << i;
            EXPECT_EQ(*picture, renderedAlone(frame.bones)) << c.name << ", frame " << i;
            EXPECT_EQ(*thumbnail, scaleAreaAverage(*picture, kThumbnailSize, kThumbnailSize))
                << c.name << ", frame " << i;
        }
        expectStripFollowsFrames(doc, c.name);
        const int selected = inserted > 0 ? startPosition + c.count : c.current;
        EXPECT_EQ(doc.frames.index(), selected) << c.name;
        EXPECT_EQ(doc.strip->selectedIndex, selected) << c.name;
        EXPECT_FALSE(doc.projectSaved) << c.name;
    }
}

TEST_F(SeriesTest, ASeriesTooLargeForMemoryIsRefusedAndChangesNothing) {
    Document doc;
    buildFrames(doc, 2, 1);
    // A stale picture would be replaced by any refresh, so it shows that none happened.
    setBonePose(doc.frames.current().bones, kForearm, 120, 40);
    std::vector<Frame> before;
    doc.frames.forEach([&](const Frame& frame) { before.push_back(frame); });
    const std::size_t liveBefore = doc.images.liveCount();

    EXPECT_EQ(createInBetweenSeries(doc, 2'000'000'000), SeriesOutcome::TooLarge);

    ASSERT_EQ(doc.frames.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(doc.frames.at(i).bones, before[static_cast<std::size_t>(i)].bones) << i;
        EXPECT_EQ(doc.frames.at(i).picture, before[static_cast<std::size_t>(i)].picture) << i;
        EXPECT_EQ(doc.frames.at(i).thumbnail, before[static_cast<std::size_t>(i)].thumbnail) << i;
    }
    EXPECT_EQ(doc.images.liveCount(), liveBefore);
    expectStripFollowsFrames(doc, "refused");
    EXPECT_EQ(doc.frames.index(), 1);
    EXPECT_EQ(doc.strip->selectedIndex, 1);
    EXPECT_TRUE(doc.projectSaved);
    const auto& d = scripted::desktop();
    ASSERT_EQ(d.errors.size(), 1u);
    EXPECT_EQ(d.errors[0].caption, "Bilderserie erstellen");
    EXPECT_NE(d.errors[0].text.find("2000000000"), std::string::npos) << d.errors[0].text;
    EXPECT_EQ(d.progressBegun, 0);
}

TEST_F(SeriesTest, AHugeCountWithASingleFrameHasNothingToRefuse) {
    Document doc;
    buildFrames(doc, 1, 0);
    EXPECT_EQ(createInBetweenSeries(doc, 2'000'000'000), SeriesOutcome::Created);
    EXPECT_EQ(doc.frames.size(), 1);
    EXPECT_TRUE(scripted::desktop().errors.empty());
    EXPECT_FALSE(doc.projectSaved);
}

TEST_F(SeriesTest, LongSeriesShowProgress) {
    struct Case {
        const char* name;
        int count;
        int progressShown;
    } cases[] = {
        {"99 frames finish without a box", 99, 0},
        {"100 frames show progress", 100, 1},
    };
    for (const Case& c : cases) {
        scripted::reset();
        Document doc;
        buildFrames(doc, 2, 1);
        EXPECT_EQ(createInBetweenSeries(doc, c.count), SeriesOutcome::Created) << c.name;
        EXPECT_EQ(doc.frames.size(), 2 + c.count) << c.name;
        expectStripFollowsFrames(doc, c.name);
        const auto& d = scripted::desktop();
        EXPECT_EQ(d.progressBegun, c.progressShown) << c.name;
        EXPECT_EQ(d.progressEnded, c.progressShown) << c.name;
        EXPECT_EQ(d.progressMaximum, c.progressShown > 0 ? c.count : 0) << c.name;
        EXPECT_TRUE(d.errors.empty()) << c.name;
    }
}

TEST_F(SeriesTest, CancellingKeepsTheFramesMadeSoFar) {
    Document doc;
    buildFrames(doc, 3, 2);
    scripted::desktop().cancelProgressAt = 40;

    EXPECT_EQ(createInBetweenSeries(doc, 120), SeriesOutcome::Cancelled);

    EXPECT_EQ(doc.frames.size(), 3 + 40);
    expectStripFollowsFrames(doc, "cancelled");
    EXPECT_EQ(doc.frames.index(), 1 + 40);
    EXPECT_EQ(doc.strip->selectedIndex, 1 + 40);
    EXPECT_EQ(doc.frames.at(42).bones[kNeck].maxLength, kTagBase + 2);
    EXPECT_EQ(scripted::desktop().progressEnded, 1);
    EXPECT_FALSE(doc.projectSaved);
    EXPECT_TRUE(stripLockIsFree(*doc.strip));
}

TEST_F(AppTest, LongSeriesFromTheCommandRunsBesideTheStripThread) {
    scripted::pushCommand(kCmdNewFrame);
    ASSERT_TRUE(runQueued());
    scripted::desktop().inputAnswers.push_back("150");
    scripted::pushCommand(kCmdCreateSeries);
    ASSERT_TRUE(runQueued());
    EXPECT_EQ(doc().frames.size(), 152);
    EXPECT_EQ(strip().items.size(), 152);
    EXPECT_EQ(strip().selectedIndex, 150);
    EXPECT_EQ(doc().frames.index(), 150);
    const auto& d = scripted::desktop();
    EXPECT_EQ(d.progressBegun, 1);
    EXPECT_EQ(d.progressEnded, 1);
    EXPECT_EQ(d.progressMaximum, 150);
    EXPECT_TRUE(d.errors.empty());
    EXPECT_FALSE(doc().projectSaved);
    EXPECT_TRUE(stripLockIsFree(strip()));
}

TEST_F(AppTest, SeriesTooLargeFromTheCommandShowsOneMessage) {
    scripted::pushCommand(kCmdNewFrame);
    ASSERT_TRUE(runQueued());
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
