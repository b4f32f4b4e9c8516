#include <gtest/gtest.h>

#include <string>

#include "frames/frame_strip.h"
#include "platform/ids.h"
#include "project/allocation_meter.h"
#include "support/app_fixture.h"

namespace kelvaro {
namespace {

// A program that is saved from every few minutes for a working day must not hold a little more
// after each save: whatever a save or an export keeps (a cache, a table of names, a buffer) has
// to stay the same size however often it runs into the same folder.
TEST_F(AppTest, RepeatedSavesAndExportsHoldNoMoreMemory) {
    if (!testing::allocationMeterWorks())
        GTEST_SKIP() << "the allocation meter is off in sanitizer builds";
    struct Case {
        const char* name;
        int command;
        const char* fileName;
        int frames;
    } cases[] = {
        // Long enough for the export's progress box.
        {"export with progress", kCmdExportImages, "bild", 12},
        {"export", kCmdExportImages, "bild", 3},
        {"save", kCmdSaveProject, "walk", 3},
    };
    // The strip thread paints thumbnails whenever it is woken, and what it holds while painting
    // would be counted at random moments: it is stopped once the frames are there.
    addFrames(12 - doc().frames.size());
    stopStripRefreshThread(&strip());
    for (const Case& c : cases) {
        TempDir dir;
        while (doc().frames.size() > c.frames) {
            scripted::pushCommand(kCmdRemoveFrame);
            ASSERT_TRUE(runQueued());
        }
        auto runOnce = [&] {
            scripted::desktop().saveAnswers.push_back(dir.path(c.fileName));
            scripted::pushCommand(c.command);
            ASSERT_TRUE(runQueued());
            // The scripted desktop's own records of each dialog are no part of the program, nor
            // are its queues, which keep the blocks they once took (4 KB each in libc++) as
            // events and answers move through them: they are handed back whole.
            scripted::desktop().dialogTitles.clear();
            scripted::desktop().dialogFilters.clear();
            scripted::desktop().sleeps.clear();
            decltype(scripted::Desktop::events)().swap(scripted::desktop().events);
            decltype(scripted::Desktop::saveAnswers)().swap(scripted::desktop().saveAnswers);
        };
        // The first runs may set up what is kept for good (the folder's one look for leftovers).
        for (int i = 0; i < 3; ++i)
            runOnce();
        const testing::AllocationMeter meter;
        constexpr int kRuns = 40;
        for (int i = 0; i < kRuns; ++i)
            runOnce();
        // Any record kept per run (a path, a list entry) would hold far more over the runs.
        EXPECT_LT(meter.heldAboveStart(), 512u) << c.name;
        EXPECT_TRUE(scripted::desktop().errors.empty()) << c.name;
    }
}

}  // namespace
}  // namespace kelvaro
