#include "frames/frame_strip.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "app/ui_layout.h"
#include "base/colour.h"
#include "platform/ids.h"
#include "raster/image.h"
#include "support/scripted_platform.h"
#include "support/system_features.h"

namespace kelvaro {
namespace {

// A pose whose test thumbnail is one colour, told by its first bone's angle.
Figure tinted(Colour colour) {
    Figure pose{};
    pose[0].angle = static_cast<std::int32_t>(colour);
    return pose;
}

// The strip thread is handed the drawer by the layer that draws figures; these tests draw each
// thumbnail as a solid square of its pose's tint, and count the drawings.
std::atomic<int> thumbnailsDrawn{0};
void drawTint(const Figure& pose, Image& out, Image&) {
    ++thumbnailsDrawn;
    out = Image(50, 50, static_cast<Colour>(pose[0].angle));
}

class FrameStripTest : public ::testing::Test {
protected:
    void SetUp() override {
        scripted::reset();
        thumbnailsDrawn = 0;
        strip = createFrameStrip(kStripCanvas, mainWindowGadgets().strip);
        ASSERT_TRUE(strip);
    }
    // Frames appended as the document appends them: each new one selected.
    void addItems(int count) {
        for (int i = 0; i < count; ++i) {
            frames.append();
            stripInsertItem(strip.get(), strip->items.size(), Figure{});
            stripSelect(strip.get(), strip->items.size() - 1);
        }
    }
    int barPosition() const { return scripted::desktop().scrollBars.at(strip->scrollBar).position; }

    std::unique_ptr<FrameStrip> strip;
    FrameList frames;
};

TEST_F(FrameStripTest, CreatesACanvasAndAScrollBarBesideItThatScrollsIt) {
    EXPECT_EQ(scripted::desktop().canvases.at(kStripCanvas), mainWindowGadgets().stripCanvas);
    const scripted::ScrollBar& bar = scripted::desktop().scrollBars.at(strip->scrollBar);
    EXPECT_EQ(bar.rect, mainWindowGadgets().stripScrollBar);
    EXPECT_EQ(bar.canvas, kStripCanvas);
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

TEST_F(FrameStripTest, RemovingTakesTheRowOutAndScrollsTheRowBeforeToTheTop) {
    addItems(12);
    for (int i = 0; i < 12; ++i)
        stripSetThumbnail(strip.get(), i, tinted(static_cast<Colour>(i)));
    stripRemoveItem(strip.get(), 5);
    EXPECT_EQ(strip->items.size(), 11);
    EXPECT_EQ(strip->scrollPosition, 240);
    EXPECT_EQ(strip->items.at(4).pose, tinted(4));
    EXPECT_EQ(strip->items.at(5).pose, tinted(6));

    stripRemoveItem(strip.get(), 0);
    EXPECT_EQ(strip->scrollPosition, 0);
    stripRemoveItem(strip.get(), 99);  // no such row: nothing happens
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
    strip->scrollPosition = 0;
    stripSetThumbnail(strip.get(), 0, tinted(rgb(1, 2, 3)));
    strip->selectedIndex = 1;
    StripPainting painting(drawTint);
    stripRepaint(*strip, painting);
    const Image& canvas = painting.canvas;
    ASSERT_EQ(canvas.width(), 90);
    ASSERT_EQ(canvas.height(), 400);
    EXPECT_EQ(canvas.pixel(2, 2), rgb(204, 204, 204));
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
    stripRepaint(*strip, painting);
    const int labelY = 9 * 60 + 35 - 210;
    EXPECT_EQ(painting.canvas.pixel(4, labelY), rgb(204, 204, 204));
    EXPECT_EQ(painting.canvas.pixel(10, labelY), rgb(16, 16, 16));
    EXPECT_EQ(painting.canvas.pixel(19, labelY), rgb(16, 16, 16));
}

TEST_F(FrameStripTest, RepaintShowsTheStripAgainOnlyWhenItsViewChanged) {
    addItems(10);
    StripPainting painting(drawTint);
    struct Step {
        const char* name;
        std::function<void()> change;
        bool presents;
    } steps[] = {
        {"first pass", [] {}, true},
        {"nothing changed", [] {}, false},
        {"selection moved", [&] { strip->selectedIndex = 2; }, true},
        {"scrolled", [&] { stripScrollByWheel(strip.get(), 1); }, true},
        {"new thumbnail", [&] { stripSetThumbnail(strip.get(), 8, tinted(0x123456)); }, true},
        {"the same thumbnail again", [&] { stripSetThumbnail(strip.get(), 8, tinted(0x123456)); },
         false},
        {"thumbnail of a row out of view",
         [&] { stripSetThumbnail(strip.get(), 0, tinted(0x654321)); }, false},
        {"item added", [&] { stripInsertItem(strip.get(), 10, Figure{}); }, true},
        {"still nothing", [] {}, false},
    };
    for (const Step& step : steps) {
        step.change();
        const int before = scripted::presentCount(kStripCanvas);
        stripRepaint(*strip, painting);
        EXPECT_EQ(scripted::presentCount(kStripCanvas) - before, step.presents ? 1 : 0)
            << step.name;
    }
    // What is shown is what a fresh pass draws.
    StripPainting fresh(drawTint);
    stripRepaint(*strip, fresh);
    EXPECT_EQ(painting.canvas, fresh.canvas);
}

// A project of any length draws the thumbnails of the rows in view alone, and scrolling back to
// rows shown before draws nothing again.
TEST_F(FrameStripTest, DrawsThumbnailsOfTheRowsInViewOnly) {
    for (int i = 0; i < 5000; ++i) {
        frames.append();
        stripInsertItem(strip.get(), i, tinted(static_cast<Colour>(i + 1)), ScrollBarUpdate::Later);
    }
    stripShowScrollBar(strip.get());
    StripPainting painting(drawTint);
    stripRepaint(*strip, painting);
    const int inView = thumbnailsDrawn;
    EXPECT_GE(inView, 400 / 60);
    EXPECT_LE(inView, 400 / 60 + 3);
    EXPECT_EQ(painting.canvas.pixel(30, 400 - 50), static_cast<Colour>(5000)) << "the last row";

    stripScrollByWheel(strip.get(), 10);  // 400 pixels up: a page of new rows
    stripRepaint(*strip, painting);
    EXPECT_LE(thumbnailsDrawn - inView, 400 / 60 + 3);
    const int afterScroll = thumbnailsDrawn;
    stripScrollByWheel(strip.get(), -10);
    stripRepaint(*strip, painting);
    EXPECT_EQ(thumbnailsDrawn, afterScroll) << "rows shown before are kept";
}

// Inserting thousands of rows sets the gadget's range when the work is done, not per row; the
// record, which the strip thread paints from, follows every row.
TEST_F(FrameStripTest, RowsInsertedForLaterReachTheScrollBarOnce) {
    addItems(3);
    const auto& bar = scripted::desktop().scrollBars.at(strip->scrollBar);
    const int settings = bar.settings;
    for (int i = 0; i < 100; ++i)
        stripInsertItem(strip.get(), strip->items.size(), Figure{}, ScrollBarUpdate::Later);
    EXPECT_EQ(bar.settings, settings);
    EXPECT_EQ(strip->scrollPosition, 103 * 60 + 10 - 400);
    stripShowScrollBar(strip.get());
    stripShowScrollBar(strip.get());
    EXPECT_EQ(bar.settings, settings + 1);
    EXPECT_EQ(bar.maximum, 103 * 60 + 10);
    EXPECT_EQ(bar.position, strip->scrollPosition);

    OrderedList<StripItem> rows;
    for (int i = 0; i < 20; ++i)
        rows.append();
    stripReplaceItems(strip.get(), std::move(rows));
    EXPECT_EQ(strip->items.size(), 20);
    EXPECT_EQ(bar.settings, settings + 2);
    EXPECT_EQ(bar.maximum, 20 * 60 + 10);
    EXPECT_EQ(bar.position, 20 * 60 + 10 - 400);
}

TEST_F(FrameStripTest, RefreshThreadFollowsChangesAndStops) {
    KELVARO_SKIP_UNLESS(test::hasThreads(), "the strip's refresh thread");
    addItems(3);
    startStripRefreshThread(strip.get(), drawTint);
    for (int round = 0; round < 20; ++round) {
        {
            std::lock_guard guard(strip->lock);
            frames.append();
            stripInsertItem(strip.get(), strip->items.size(), tinted(static_cast<Colour>(round)));
            stripSelect(strip.get(), strip->items.size() - 1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        {
            std::lock_guard guard(strip->lock);
            stripRemoveItem(strip.get(), strip->items.size() - 1);
        }
        stripScrollByWheel(strip.get(), round % 2 ? 1 : -1);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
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

struct StripChange {
    const char* name;
    std::function<void()> apply;
};

// Every kind of change the strip's rows, selection and scroll position can undergo, each of which
// changes what the strip shows, on a strip of 12 rows with the last one selected.
std::vector<StripChange> everyKindOfChange(FrameStrip& strip, FrameList& frames) {
    FrameStrip* s = &strip;
    return {
        {"another row is selected", [s] { stripSelect(s, stripRowAt(s, 10)); }},
        {"the wheel scrolls", [s] { stripScrollByWheel(s, 2); }},
        {"the user moves the scroll bar",
         [s] {
             scripted::desktop().scrollBars[s->scrollBar].position = 30;
             stripFollowScrollBar(s);
         }},
        {"a thumbnail is replaced",
         [s] { stripSetThumbnail(s, s->selectedIndex, tinted(rgb(200, 0, 0))); }},
        {"an item is added",
         [s, &frames] {
             frames.append();
             stripInsertItem(s, 3, Figure{});
         }},
        {"an item is removed", [s] { stripRemoveItem(s, s->selectedIndex); }},
        {"the rows are replaced",
         [s] {
             OrderedList<StripItem> rows;
             for (int i = 0; i < 9; ++i)
                 rows.append().pose = tinted(rgb(0, 0, static_cast<std::uint8_t>(10 * i)));
             stripReplaceItems(s, std::move(rows));
         }},
        {"items are taken out", [s] { stripEraseItems(s, 0, 2, s->scrollPosition); }},
        {"the strip is cleared", [s] { stripClear(s); }},
    };
}

// Nothing else makes the thread look: were a kind of change not signalled, the strip would never
// show it, and the wait below would run out.
TEST_F(FrameStripTest, RefreshThreadShowsEveryKindOfChangeAndSleepsBetweenThem) {
    KELVARO_SKIP_UNLESS(test::hasThreads(), "the strip's refresh thread");
    for (int i = 0; i < 12; ++i) {
        frames.append();
        stripInsertItem(strip.get(), i, tinted(static_cast<Colour>(i)));
        stripSelect(strip.get(), i);
    }
    startStripRefreshThread(strip.get(), drawTint);
    ASSERT_TRUE(presentedAfter(0));

    for (const StripChange& change : everyKindOfChange(*strip, frames)) {
        // Let the pause after the last repaint run out, then look: an idle thread stays asleep.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        const std::int64_t passes = repaintPasses(*strip);
        const int shown = scripted::presentCount(kStripCanvas);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(repaintPasses(*strip), passes)
            << "woke with nothing changed before: " << change.name;

        change.apply();
        EXPECT_TRUE(presentedAfter(shown)) << change.name;
        std::lock_guard guard(strip->lock);
        StripPainting fresh(drawTint);
        stripRepaint(*strip, fresh);
        EXPECT_EQ(scripted::presentedImage(kStripCanvas), fresh.canvas) << change.name;
    }
    stopStripRefreshThread(strip.get());
}

// The strip thread sleeps until a change marks a repaint due: a kind of change that did not would
// never be shown. Held here without the thread and its timing, so that every build checks it.
TEST_F(FrameStripTest, EveryKindOfChangeMarksARepaintDue) {
    for (int i = 0; i < 12; ++i) {
        frames.append();
        stripInsertItem(strip.get(), i, tinted(static_cast<Colour>(i)));
        stripSelect(strip.get(), i);
    }
    StripPainting painting(drawTint);
    stripRepaint(*strip, painting);
    for (const StripChange& change : everyKindOfChange(*strip, frames)) {
        {
            std::lock_guard guard(strip->lock);
            strip->repaintDue = false;
        }
        const int shown = scripted::presentCount(kStripCanvas);
        change.apply();
        std::lock_guard guard(strip->lock);
        EXPECT_TRUE(strip->repaintDue) << change.name;
        stripRepaint(*strip, painting);
        EXPECT_EQ(scripted::presentCount(kStripCanvas), shown + 1) << change.name;
        StripPainting fresh(drawTint);
        stripRepaint(*strip, fresh);
        EXPECT_EQ(scripted::presentedImage(kStripCanvas), fresh.canvas) << change.name;
    }
}

// At rest the thread waits without any time limit: only being told to stop can end that wait.
TEST_F(FrameStripTest, StoppingWakesAThreadThatSleepsUntilTheNextChange) {
    KELVARO_SKIP_UNLESS(test::hasThreads(), "the strip's refresh thread");
    addItems(2);
    startStripRefreshThread(strip.get(), drawTint);
    ASSERT_TRUE(presentedAfter(0));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stopStripRefreshThread(strip.get());
    EXPECT_FALSE(strip->thread.joinable());
    EXPECT_EQ(repaintPasses(*strip), 1);
}

TEST(FrameStripAbsent, OperationsDoNothing) {
    EXPECT_EQ(stripRowAt(nullptr, 10), -1);
    stripInsertItem(nullptr, 0, Figure{});
    stripSelect(nullptr, 3);
    stripScrollByWheel(nullptr, 1);
    stripRemoveItem(nullptr, 0);
    stripShowScrollBar(nullptr);
    stripReplaceItems(nullptr, {});
    stopStripRefreshThread(nullptr);
    SUCCEED();
}

}  // namespace
}  // namespace kelvaro
