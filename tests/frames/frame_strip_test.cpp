/*
 * Tests the strip of frame thumbnails: its layout and scrolling, its drawing, and the background
 * thread that repaints it. The strip keeps its own rows, selection and scroll position, while
 * pixels live in an ImageTable and a scripted desktop records what was presented. Tests without
 * the thread call stripRepaint themselves with a StripPainting, which carries the drawn canvas
 * from pass to pass. Thread tests change the strip, wait for the count of presented images to
 * rise, and must stop the thread before they finish.
 */
#include "frames/frame_strip.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "platform/ids.h"
#include "raster/draw.h"
#include "support/scripted_platform.h"

namespace kelvaro {
namespace {

class FrameStripTest : public ::testing::Test {
protected:
    // The desktop is reset first because creating the strip registers its canvas and scroll bar
    // there; it also starts each test with a present count of zero.
    void SetUp() override {
        scripted::reset();
        strip = createFrameStrip(kStripCanvas, 405, 40, 110, 400);
        ASSERT_TRUE(strip);
    }
    // Frames appended as the document appends them: each new one selected.
    void addItems(int count) {
        // One frame is appended per row, so index i means the same item in both lists.
        for (int i = 0; i < count; ++i) {
            frames.append();
            stripInsertItem(strip.get(), strip->items.size(), kNoImage);
            stripSelect(strip.get(), strip->items.size() - 1);
        }
    }
    // Position held by the scroll bar control itself, which has to agree with the strip's own
    // scrollPosition.
    int barPosition() const { return scripted::desktop().scrollBars.at(strip->scrollBar).position; }

    // Members are destroyed in reverse order, images before strip. The refresh thread draws from
    // images, so it has to be stopped before the fixture goes away.
    std::unique_ptr<FrameStrip> strip;
    FrameList frames;
    ImageTable images;
};

TEST_F(FrameStripTest, CreatesACanvasAndAScrollBarBesideIt) {
    // Of the 110 pixels of width, 90 go to the canvas and the remaining 20 to the scroll bar.
    EXPECT_EQ(scripted::desktop().canvases.at(kStripCanvas), (Rect{405, 40, 90, 400}));
    EXPECT_EQ(strip->selectedIndex, 0);
    EXPECT_EQ(strip->scrollPosition, 0);
}

TEST_F(FrameStripTest, ScrollFollowsAddedItemsToTheEnd) {
    // Content height is 60 per row plus 10, so six rows fit in the view and there is nothing to
    // scroll.
    addItems(6);  // content 370 in a 400 view
    EXPECT_EQ(strip->scrollPosition, 0);
    stripScrollByWheel(strip.get(), -3);
    EXPECT_EQ(strip->scrollPosition, 0);
    addItems(2);  // content 490: the end is 90
    EXPECT_EQ(strip->scrollPosition, 90);
    EXPECT_EQ(barPosition(), 90);
    EXPECT_EQ(strip->selectedIndex, 7);
}

TEST_F(FrameStripTest, WheelScrollsFortyPixelsPerNotchWithinRange) {
    addItems(8);
    stripScrollByWheel(strip.get(), 1);
    EXPECT_EQ(strip->scrollPosition, 50);
    stripScrollByWheel(strip.get(), 0);
    EXPECT_EQ(strip->scrollPosition, 50);
    // From 50, five notches up would give 50 - 200 = -150, which is held at 0.
    stripScrollByWheel(strip.get(), 5);
    EXPECT_EQ(strip->scrollPosition, 0);
    // At 40 pixels per notch this is 4000000000 pixels, more than a 32-bit int holds, so the
    // distance must be computed wider before it is limited to the end at 90.
    stripScrollByWheel(strip.get(), -100000000);
    EXPECT_EQ(strip->scrollPosition, 90);
}

TEST_F(FrameStripTest, ClickFindsTheRowUnderThePointer) {
    addItems(8);
    // y is measured from the top of the canvas, and the scroll position is added before dividing
    // by the row height: (130 + 90) / 60 gives row 3. At 395 + 90 = 485 the result would be row 8,
    // one past the last.
    struct Case {
        const char* name;
        int scroll;
        int y;
        int expected;
    } cases[] = {
        {"top, row 2", 0, 130, 2},
        {"scrolled, row 3", 90, 130, 3},
        {"below the last item: none", 90, 395, -1},
        {"above the canvas: none", 0, -200, -1},
    };
    for (const Case& c : cases) {
        strip->scrollPosition = c.scroll;
        EXPECT_EQ(stripRowAt(strip.get(), c.y), c.expected) << c.name;
    }
}

TEST_F(FrameStripTest, RemovingFreesTheThumbnailAndScrollsTheRowBeforeToTheTop) {
    addItems(12);
    for (int i = 0; i < 12; ++i) {
        frames.at(i).thumbnail = images.create(50, 50);
        stripSetThumbnail(strip.get(), i, frames.at(i).thumbnail);
    }
    const ImageHandle removed = frames.at(5).thumbnail;
    stripRemoveItem(strip.get(), 5, images);
    EXPECT_EQ(strip->items.size(), 11);
    // Row 4, the one before the removed row, starts at 4 * 60 = 240. That is within range, as
    // eleven rows are 670 pixels high and allow scrolling to 270.
    EXPECT_EQ(strip->scrollPosition, 240);
    EXPECT_FALSE(images.isLive(removed));
    EXPECT_TRUE(images.isLive(frames.at(4).thumbnail));
    // Only the strip loses a row. The frame list still has all twelve frames, so strip row 5 now
    // matches frame 6.
    EXPECT_EQ(strip->items.at(5).thumbnail, frames.at(6).thumbnail);

    stripRemoveItem(strip.get(), 0, images);
    // There is no row before the first, so the strip goes to the top.
    EXPECT_EQ(strip->scrollPosition, 0);
    stripRemoveItem(strip.get(), 99, images);  // no such row: nothing happens
    EXPECT_EQ(strip->items.size(), 10);
}

TEST_F(FrameStripTest, ClearKeepsSelectionAndScroll) {
    addItems(9);
    stripClear(strip.get());
    EXPECT_EQ(strip->items.size(), 0);
    // The index outlives the rows it referred to, so code using it after a clear has to compare it
    // with the number of items.
    EXPECT_EQ(strip->selectedIndex, 8);
}

TEST_F(FrameStripTest, RepaintLabelsItemsAndHighlightsTheSelection) {
    addItems(10);
    // Adding ten rows has scrolled the strip to 210; go back to the top so that the pixel
    // positions below are those of rows 0 and 1.
    strip->scrollPosition = 0;
    frames.at(0).thumbnail = images.create(50, 50);
    fillBox(*images.get(frames.at(0).thumbnail), 0, 0, 50, 50, rgb(1, 2, 3));
    stripSetThumbnail(strip.get(), 0, frames.at(0).thumbnail);
    strip->selectedIndex = 1;
    StripPainting painting;
    stripRepaint(*strip, images, painting);
    const Image& canvas = painting.canvas;
    ASSERT_EQ(canvas.width(), 90);
    ASSERT_EQ(canvas.height(), 400);
    EXPECT_EQ(canvas.pixel(2, 2), rgb(204, 204, 204));
    // A row's thumbnail covers x 30 to 79 and starts 10 pixels below the top of its row, so row 0
    // fills y 10 to 59.
    EXPECT_EQ(canvas.pixel(30, 10), rgb(1, 2, 3));  // thumbnail of item 0
    EXPECT_EQ(canvas.pixel(79, 59), rgb(1, 2, 3));
    EXPECT_EQ(canvas.pixel(6, 66), strip->highlight);  // selection box of item 1
    EXPECT_EQ(canvas.pixel(84, 124), strip->highlight);
    // Labels: "1" centred on x 15, y 35 in dark text; "2" in light text on the selection.
    EXPECT_EQ(canvas.pixel(13, 32), rgb(16, 16, 16));
    EXPECT_EQ(canvas.pixel(13, 92), rgb(238, 238, 238));
    EXPECT_EQ(scripted::presentedImage(kStripCanvas), canvas);

    // "10", scrolled into view at the end, is two glyphs wide and still centred on x 15.
    stripScrollByWheel(strip.get(), -10);
    ASSERT_EQ(strip->scrollPosition, 210);
    stripRepaint(*strip, images, painting);
    // Row 9 starts at 540, its label is centred 35 below that, and the scroll of 210 brings it to
    // y 365. The text is dark because row 1 holds the selection.
    const int labelY = 9 * 60 + 35 - 210;
    EXPECT_EQ(painting.canvas.pixel(4, labelY), rgb(204, 204, 204));
    EXPECT_EQ(painting.canvas.pixel(10, labelY), rgb(16, 16, 16));
    EXPECT_EQ(painting.canvas.pixel(19, labelY), rgb(16, 16, 16));
}

TEST_F(FrameStripTest, RepaintShowsTheStripAgainOnlyWhenItsViewChanged) {
    addItems(10);
    StripPainting painting;
    // The steps build on one another. Ten rows start scrolled to 210, so row 2 is out of view when
    // selected, but row 9 visibly loses its highlight. One notch up gives 170, which shows y 170
    // to 569: row 8 at 480 is in view, row 0 is not.
    struct Step {
        const char* name;
        std::function<void()> change;
        bool presents;
    } steps[] = {
        {"first pass", [] {}, true},
        {"nothing changed", [] {}, false},
        {"selection moved", [&] { strip->selectedIndex = 2; }, true},
        {"scrolled", [&] { stripScrollByWheel(strip.get(), 1); }, true},
        {"new thumbnail", [&] { stripSetThumbnail(strip.get(), 8, images.create(50, 50)); }, true},
        {"thumbnail of a row out of view",
         [&] { stripSetThumbnail(strip.get(), 0, images.create(50, 50)); }, false},
        {"item added", [&] { stripInsertItem(strip.get(), 10, kNoImage); }, true},
        {"still nothing", [] {}, false},
    };
    for (const Step& step : steps) {
        step.change();
        const int before = scripted::presentCount(kStripCanvas);
        stripRepaint(*strip, images, painting);
        EXPECT_EQ(scripted::presentCount(kStripCanvas) - before, step.presents ? 1 : 0)
            << step.name;
    }
    // What is shown is what a fresh pass draws.
    StripPainting fresh;
    stripRepaint(*strip, images, fresh);
    EXPECT_EQ(painting.canvas, fresh.canvas);
}

TEST_F(FrameStripTest, RefreshThreadFollowsChangesAndStops) {
    addItems(3);
    startStripRefreshThread(strip.get(), images);
    for (int round = 0; round < 20; ++round) {
        {
            // The lock makes creating the image, adding the row and selecting it one step for the
            // refresh thread. The strip functions are called here with the lock already held and
            // elsewhere without it, so both ways have to work.
            std::lock_guard guard(strip->lock);
            const ImageHandle thumbnail = images.create(50, 50);
            frames.append().thumbnail = thumbnail;
            stripInsertItem(strip.get(), strip->items.size(), thumbnail);
            stripSelect(strip.get(), strip->items.size() - 1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        {
            std::lock_guard guard(strip->lock);
            stripRemoveItem(strip.get(), strip->items.size() - 1, images);
        }
        stripScrollByWheel(strip.get(), round % 2 ? 1 : -1);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The loop above may finish before the thread has had a turn, so wait for a first present but
    // give up after five seconds instead of hanging.
    while (scripted::presentCount(kStripCanvas) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GT(scripted::presentCount(kStripCanvas), 0);
    stopStripRefreshThread(strip.get());
    EXPECT_FALSE(strip->thread.joinable());
}

// Waits, within a generous bound, until the strip thread has shown something new.
bool presentedAfter(int count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The caller reads the count before making its change, so a present that happens before this
    // function is entered still counts.
    while (scripted::presentCount(kStripCanvas) <= count) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::int64_t repaintPasses(FrameStrip& strip) {
    // The refresh thread updates this counter, so it is read under the strip's lock.
    std::lock_guard guard(strip.lock);
    return strip.repaintPasses;
}

// Nothing else makes the thread look: were a kind of change not signalled, the strip would never
// show it, and the wait below would run out.
TEST_F(FrameStripTest, RefreshThreadShowsEveryKindOfChangeAndSleepsBetweenThem) {
    // The rows are in place before the thread starts, so its first pass already shows them and the
    // first wait below has something to see.
    for (int i = 0; i < 12; ++i) {
        frames.append().thumbnail = images.create(50, 50);
        stripInsertItem(strip.get(), i, frames.at(i).thumbnail);
        stripSelect(strip.get(), i);
    }
    startStripRefreshThread(strip.get(), images);
    ASSERT_TRUE(presentedAfter(0));

    struct Change {
        const char* name;
        std::function<void()> apply;
    };
    // The changes run in order on the same strip. Each must alter what is visible, or the wait for
    // a new present would time out.
    const std::vector<Change> changes = {
        {"another row is selected", [&] { stripSelect(strip.get(), stripRowAt(strip.get(), 10)); }},
        {"the wheel scrolls", [&] { stripScrollByWheel(strip.get(), 2); }},
        {"the user moves the scroll bar",
         [&] {
             // Stands in for the user's drag: the control's position is set directly, and
             // stripFollowScrollBar then has to carry it over to the strip.
             scripted::desktop().scrollBars[strip->scrollBar].position = 30;
             stripFollowScrollBar(strip.get());
         }},
        {"a thumbnail is replaced",
         [&] {
             const ImageHandle fresh = images.create(50, 50);
             fillBox(*images.get(fresh), 0, 0, 50, 50, rgb(200, 0, 0));
             stripSetThumbnail(strip.get(), strip->selectedIndex, fresh);
         }},
        {"an item is added",
         [&] {
             frames.append();
             stripInsertItem(strip.get(), 3, kNoImage);
         }},
        {"an item is removed", [&] { stripRemoveItem(strip.get(), strip->selectedIndex, images); }},
        {"a thumbnail is freed under a caller's hold",
         [&] {
             // Apart from lockStrip, no strip function is called for this change, so taking and
             // releasing this hold has to be enough to make the thread look again.
             auto hold = lockStrip(strip.get());
             images.free(strip->items.at(strip->selectedIndex).thumbnail);
         }},
        {"items are taken out", [&] { stripEraseItems(strip.get(), 0, 2, strip->scrollPosition); }},
        {"the strip is cleared", [&] { stripClear(strip.get()); }},
    };
    for (const Change& change : changes) {
        // Let the pause after the last repaint run out, then look: an idle thread stays asleep.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // Passes are counted apart from presents because a needless wake that finds the view
        // unchanged presents nothing and would go unnoticed.
        const std::int64_t passes = repaintPasses(*strip);
        // Read anew in each round, since the fresh repaint at the end of the previous round
        // presents too.
        const int shown = scripted::presentCount(kStripCanvas);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(repaintPasses(*strip), passes)
            << "woke with nothing changed before: " << change.name;

        change.apply();
        EXPECT_TRUE(presentedAfter(shown)) << change.name;
        // Keeps the strip from changing while the fresh pass reads it.
        std::lock_guard guard(strip->lock);
        StripPainting fresh;
        stripRepaint(*strip, images, fresh);
        EXPECT_EQ(scripted::presentedImage(kStripCanvas), fresh.canvas) << change.name;
    }
    stopStripRefreshThread(strip.get());
}

// At rest the thread waits without any time limit: only being told to stop can end that wait.
TEST_F(FrameStripTest, StoppingWakesAThreadThatSleepsUntilTheNextChange) {
    addItems(2);
    startStripRefreshThread(strip.get(), images);
    ASSERT_TRUE(presentedAfter(0));
    // Gives the thread time to finish its first pass and go to sleep, so that the stop meets a
    // waiting thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stopStripRefreshThread(strip.get());
    EXPECT_FALSE(strip->thread.joinable());
    // The single pass is the one made at the start; being woken to stop must not cause another
    // repaint.
    EXPECT_EQ(repaintPasses(*strip), 1);
}

TEST(FrameStripAbsent, OperationsDoNothing) {
    FrameList frames;
    ImageTable images;
    EXPECT_EQ(stripRowAt(nullptr, 10), -1);
    stripInsertItem(nullptr, 0, kNoImage);
    stripSelect(nullptr, 3);
    stripScrollByWheel(nullptr, 1);
    stripRemoveItem(nullptr, 0, images);
    stopStripRefreshThread(nullptr);
    // Apart from the row lookup these calls return nothing to compare, so reaching this point is
    // the check.
    SUCCEED();
}

}  // namespace
}  // namespace kelvaro
