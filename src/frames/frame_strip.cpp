/*
 * Keeps the rows of the frame strip and paints them from a thread of its own. Calls that alter the
 * rows, selection or scroll position do so under the strip's lock and flag a repaint; the thread
 * copies the visible part into a StripView, compares it with what was last painted, and draws and
 * presents it with the lock released. The lock is recursive, so a caller can hold it through
 * lockStrip across several calls and have them appear as one change. Row edits set the content
 * height before the scroll position, which is clamped against it. The strip must outlive its
 * thread, which stopStripRefreshThread joins.
 */
#include "frames/frame_strip.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <string>

#include "base/layout.h"
#include "platform/platform.h"
#include "raster/blit.h"
#include "raster/shapes.h"

namespace kelvaro {

namespace {

constexpr Colour kStripBackground = rgb(204, 204, 204);
constexpr Colour kLabelColour = rgb(16, 16, 16);
constexpr Colour kSelectedLabelColour = rgb(238, 238, 238);
// The x values count from the canvas edge, the y values from the top of the row.
constexpr int kSelectionX = 5;
constexpr int kSelectionWidth = 80;
constexpr int kLabelCentreX = 15;
constexpr int kLabelCentreY = 35;
constexpr int kThumbnailX = 30;
constexpr int kThumbnailY = 10;
constexpr int kContentMargin = 10;

// Called with the lock held: the strip thread, once woken, waits for the hold to end and then
// sees the whole change.
void markChanged(FrameStrip& strip) {
    strip.repaintDue = true;
    strip.changed.notify_one();
}

int maximumPosition(const FrameStrip& strip) {
    // Content shorter than the page gives 0, so it cannot be scrolled. A maximum of 510 with a
    // page of 300 gives 210.
    return std::max(0, strip.scrollMaximum - strip.pageLength);
}

void showScrollBar(FrameStrip& strip) {
    platform::setScrollBar(strip.scrollBar, strip.scrollMaximum, strip.pageLength,
                           strip.scrollPosition);
    // The gadget now agrees with the record, so stripShowScrollBar has nothing left to do until
    // another deferred update.
    strip.scrollBarBehind = false;
}

// Mirrors the scroll bar's clamping so that the record and the gadget agree.
void setScroll(FrameStrip& strip, std::int64_t position,
               ScrollBarUpdate update = ScrollBarUpdate::Now) {
    // The position arrives in 64 bits and is clamped before narrowing, so callers may pass a value
    // far past the end to mean the bottom.
    strip.scrollPosition =
        static_cast<int>(std::clamp<std::int64_t>(position, 0, maximumPosition(strip)));
    if (update == ScrollBarUpdate::Now)
        showScrollBar(strip);
    else
        strip.scrollBarBehind = true;
}

void setContentHeight(FrameStrip& strip) {
    // Multiplied in 64 bits and capped below, so a very long list cannot overflow the scroll
    // range.
    const std::int64_t content = std::int64_t{strip.items.size()} * kStripRowPitch + kContentMargin;
    strip.scrollMaximum = static_cast<int>(std::min<std::int64_t>(content, INT32_MAX));
    strip.pageLength = strip.height;
}

}  // namespace

std::unique_ptr<FrameStrip> createFrameStrip(int gadget, Rect rect) {
    // A failed allocation yields nullptr rather than an exception; the functions here that take a
    // strip pointer accept that and do nothing or return a neutral value.
    std::unique_ptr<FrameStrip> strip(new (std::nothrow) FrameStrip);
    if (!strip)
        return nullptr;
    strip->gadget = gadget;
    strip->x = rect.x;
    strip->y = rect.y;
    strip->width = rect.width;
    strip->height = rect.height;
    strip->pageLength = rect.height;
    platform::createCanvas(gadget, kMainWindow, stripCanvasRect(rect),
                           platform::CanvasFocus::Takes);
    strip->scrollBar = platform::createScrollBar(kMainWindow, gadget, stripScrollBarRect(rect), 0,
                                                 strip->scrollMaximum, rect.height);
    strip->highlight = platform::hotlightColour();
    return strip;
}

std::unique_lock<std::recursive_mutex> lockStrip(FrameStrip* strip) {
    // Without a strip the hold is on a lock of its own, so that a caller may let go of it and
    // take it again as with a strip (unlocking an empty hold would throw).
    static std::recursive_mutex noStrip;
    // Flagging the change at the start of the hold is enough: the thread cannot look at the strip
    // until the hold ends, and by then the caller's changes are in.
    std::unique_lock hold(strip ? strip->lock : noStrip);
    if (strip)
        markChanged(*strip);
    return hold;
}

void stripSelect(FrameStrip* strip, int position) {
    if (!strip)
        return;
    std::lock_guard guard(strip->lock);
    markChanged(*strip);
    // Stored without a range check; a position that matches no row, such as -1, simply highlights
    // nothing.
    strip->selectedIndex = position;
}

void stripInsertItem(FrameStrip* strip, int position, const Figure& pose, ScrollBarUpdate update) {
    if (!strip)
        return;
    std::lock_guard guard(strip->lock);
    markChanged(*strip);
    // Only the pose is stored. The thumbnail is drawn when the row is painted, so inserting stays
    // cheap.
    strip->items.insertAt(std::clamp(position, 0, strip->items.size())).pose = pose;
    setContentHeight(*strip);
    // Aims past the last row and lets the clamp settle at the bottom, wherever the row went in.
    // With ScrollBarUpdate::Later the gadget lags until stripShowScrollBar or the next immediate
    // update, which spares a long series one gadget call per frame.
    setScroll(*strip, std::int64_t{strip->items.size()} * kStripRowPitch, update);
}

void stripReplaceItems(FrameStrip* strip, OrderedList<StripItem>&& rows) {
    if (!strip)
        return;
    std::lock_guard guard(strip->lock);
    markChanged(*strip);
    // The whole list is swapped in under one hold, so the thread sees either the old rows or the
    // new ones.
    strip->items = std::move(rows);
    setContentHeight(*strip);
    setScroll(*strip, std::int64_t{strip->items.size()} * kStripRowPitch);
}

void stripShowScrollBar(FrameStrip* strip) {
    if (!strip)
        return;
    std::lock_guard guard(strip->lock);
    // Does nothing when no deferred update is pending.
    if (strip->scrollBarBehind)
        showScrollBar(*strip);
}

void stripSetThumbnail(FrameStrip* strip, int position, const Figure& pose) {
    if (!strip)
        return;
    std::lock_guard guard(strip->lock);
    markChanged(*strip);
    if (strip->items.contains(position))
        strip->items.at(position).pose = pose;
}

void stripRemoveItem(FrameStrip* strip, int position) {
    if (!strip)
        return;
    std::lock_guard guard(strip->lock);
    markChanged(*strip);
    // The repaint is already flagged, but with nothing removed the view compares equal and no
    // painting follows.
    if (!strip->items.contains(position))
        return;
    strip->items.eraseAt(position);
    setContentHeight(*strip);
    // Scrolls to the row before the removed one: removing position 5 brings row 4 to the top, as
    // far as the clamp allows.
    setScroll(*strip, std::int64_t{position > 0 ? position - 1 : 0} * kStripRowPitch);
}

void stripClear(FrameStrip* strip) {
    if (!strip)
        return;
    std::lock_guard guard(strip->lock);
    markChanged(*strip);
    // Only the rows go; the selection and the scroll range stay until a later call sets them.
    strip->items.clear();
}

// createInBetweenSeries records this before its first insertion and hands it to stripEraseItems if
// the series is cancelled.
int stripScrollPosition(const FrameStrip* strip) {
    return strip ? strip->scrollPosition : 0;
}

void stripEraseItems(FrameStrip* strip, int first, int count, int scrollPosition) {
    if (!strip)
        return;
    std::lock_guard guard(strip->lock);
    markChanged(*strip);
    const int size = strip->items.size();
    // The range is trimmed to the rows present: with 10 rows, first 8 and count 5 erase two.
    first = std::clamp(first, 0, size);
    count = std::clamp(count, 0, size - first);
    strip->items.erase(first, count);
    setContentHeight(*strip);
    // The height is already that of the remaining rows, so a position recorded before they were
    // added fits again. This also brings a lagging scroll bar up to date.
    setScroll(*strip, scrollPosition);
}

int stripRowAt(const FrameStrip* strip, int clickY) {
    if (!strip)
        return -1;
    // clickY counts from the top of the canvas, so the scrolled-away part is added first. A click
    // below the last row gives -1.
    const std::int64_t row = (std::int64_t{clickY} + strip->scrollPosition) / kStripRowPitch;
    return row >= 0 && row < strip->items.size() ? static_cast<int>(row) : -1;
}

void stripScrollByWheel(FrameStrip* strip, int notches) {
    if (!strip)
        return;
    std::lock_guard guard(strip->lock);
    markChanged(*strip);
    setScroll(*strip,
              std::int64_t{strip->scrollPosition} - std::int64_t{notches} * kStripWheelStep);
}

void stripFollowScrollBar(FrameStrip* strip) {
    if (!strip)
        return;
    const int position = platform::scrollBarPosition(strip->scrollBar);
    // An unmoved bar returns here without taking the lock or waking the thread.
    if (position == strip->scrollPosition)
        return;
    std::lock_guard guard(strip->lock);
    markChanged(*strip);
    // Written directly rather than through setScroll, because the gadget is where the position
    // came from and need not be set again.
    strip->scrollPosition = std::clamp(position, 0, maximumPosition(*strip));
}

// Fills painting.next and tells whether it differs from the view last painted. The poses are
// copied, so painting can go on after the lock is released.
bool stripTakeView(FrameStrip& strip, StripPainting& painting) {
    std::lock_guard guard(strip.lock);
    StripView& view = painting.next;
    view.poses.clear();
    view.width = std::max(0, strip.width - kStripScrollBarWidth);
    view.height = strip.height;
    view.scroll = strip.scrollPosition;
    view.selected = strip.selectedIndex;
    // Rows entirely outside the view would be clipped away pixel for pixel; skip them.
    view.firstRow = std::max(0, (view.scroll - kStripRowPitch) / kStripRowPitch);
    // One spare row is kept at either end. A selection box reaches 5 pixels into the row below, so
    // with the scroll at exactly three pitches row 2 still shows and firstRow is 2. With no rows
    // lastRow is -1 and the loop does not run.
    const int lastRow =
        std::min(strip.items.size() - 1, (view.scroll + strip.height) / kStripRowPitch + 1);
    for (int i = view.firstRow; i <= lastRow; ++i)
        view.poses.push_back(strip.items.at(i).pose);
    return view != painting.shown;
}

// Works from the painting and the colour alone, so it needs no lock. Returns false only when a
// canvas of the new size cannot be allocated.
bool stripPaint(StripPainting& painting, Colour highlight) {
    const StripView& view = painting.next;
    Image& canvas = painting.canvas;
    if (canvas.width() != view.width || canvas.height() != view.height) {
        try {
            canvas = Image(view.width, view.height);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    fillBox(canvas, 0, 0, view.width, view.height, kStripBackground);
    // One height serves all labels, so they line up whatever their digits.
    const int labelHeight = platform::measureText("1").y;
    for (std::size_t row = 0; row < view.poses.size(); ++row) {
        const int i = view.firstRow + static_cast<int>(row);
        const int top = i * kStripRowPitch - view.scroll;
        Colour text = kLabelColour;
        if (i == view.selected) {
            // Starts 5 pixels below the row's top yet is a full pitch tall. The next row is drawn
            // afterwards, so its label and thumbnail lie over the overhang.
            fillBox(canvas, kSelectionX, top + 5, kSelectionWidth, kStripRowPitch, highlight);
            text = kSelectedLabelColour;
        }
        const std::string label = std::to_string(i + 1);
        const int labelWidth = platform::measureText(label).x;
        platform::drawText(canvas, kLabelCentreX - labelWidth / 2,
                           top + kLabelCentreY - labelHeight / 2, label, text);
        // A thumbnail that cannot be drawn leaves its row with the label alone.
        if (const Image* thumbnail = painting.thumbnails.image(view.poses[row]))
            blit(canvas, *thumbnail, kThumbnailX, top + kThumbnailY);
    }
    // Recorded only after a complete paint; after a failed one the old view stays here, so the
    // next comparison still finds a difference.
    painting.shown = view;
    return true;
}

// A single pass on the calling thread; an unchanged view is neither painted nor presented.
void stripRepaint(FrameStrip& strip, StripPainting& painting) {
    if (stripTakeView(strip, painting) && stripPaint(painting, strip.highlight))
        platform::presentCanvas(strip.gadget, painting.canvas);
}

void stripRefreshThread(FrameStrip& strip, DrawPose drawThumbnail) {
    StripPainting painting(drawThumbnail);
    // Held except while waiting or painting. Waiting gives up one level of the recursive lock, so
    // the thread must hold it just once at each wait; the extra level stripTakeView takes is gone
    // when it returns.
    std::unique_lock hold(strip.lock);
    const auto stopping = [&] { return strip.stop.load(); };
    while (!stopping()) {
        if (!strip.repaintDue) {
            strip.changed.wait(hold, [&] { return strip.repaintDue || stopping(); });
            // The wake may have been for stopping, so the loop condition is tested again before
            // any work.
            continue;
        }
        // Cleared before the view is taken: a change made while painting sets it again and gets
        // its own pass.
        strip.repaintDue = false;
        ++strip.repaintPasses;
        if (stripTakeView(strip, painting)) {
            // Drawn and shown without the lock, so that the main thread's changes need not
            // wait for thumbnails, text and pixels: the view is the thread's own copy.
            hold.unlock();
            const bool painted = stripPaint(painting, strip.highlight);
            if (painted)
                platform::presentCanvas(strip.gadget, painting.canvas);
            hold.lock();
            if (!painted)
                strip.repaintDue = true;  // out of memory for the canvas: once more after the pause
        }
        // Changes that come meanwhile are gathered into the next repaint; only stopping cuts
        // the pause short.
        strip.changed.wait_for(hold, std::chrono::milliseconds(kStripRepaintPauseMs), stopping);
    }
}

void startStripRefreshThread(FrameStrip* strip, DrawPose drawThumbnail) {
    // A running thread makes a second start a no-op. After a stop the thread has been joined, so
    // it can be started again.
    if (!strip || strip->thread.joinable())
        return;
    // Clears the flag an earlier stop left set; otherwise the new thread would end at once.
    strip->stop.store(false);
    {
        std::lock_guard guard(strip->lock);
        strip->repaintDue = true;  // a new thread has shown nothing yet
    }
    strip->thread =
        std::thread([strip, drawThumbnail] { stripRefreshThread(*strip, drawThumbnail); });
}

void stopStripRefreshThread(FrameStrip* strip) {
    if (!strip)
        return;
    {
        // Set under the lock, so that the thread cannot miss the signal between testing the
        // flag and starting to wait.
        std::lock_guard guard(strip->lock);
        strip->stop.store(true);
    }
    strip->changed.notify_all();
    // Joined after the lock is released, because the thread needs it to leave its wait or finish
    // its pass.
    if (strip->thread.joinable())
        strip->thread.join();
}

}  // namespace kelvaro
