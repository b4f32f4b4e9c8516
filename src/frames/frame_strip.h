#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/colour.h"
#include "base/geometry.h"
#include "frames/frame.h"
#include "frames/ordered_list.h"
#include "frames/picture_cache.h"
#include "raster/image.h"

namespace kelvaro {

constexpr int kStripRowPitch = 60;
constexpr int kStripScrollBarWidth = 20;
constexpr int kStripWheelStep = 40;
// While changes keep coming the strip is repainted at most this often.
constexpr int kStripRepaintPauseMs = 5;
// Thumbnails the strip thread keeps: several screens of rows, so that scrolling back and forth
// draws nothing again, in about a megabyte.
constexpr std::size_t kStripThumbnailsKept = 128;

// The row of the frame at the same position: the pose its thumbnail shows, which the strip
// thread draws when the row comes into view.
struct StripItem {
    Figure pose{};
};

// When a change of the strip's rows reaches the platform's scroll bar.
enum class ScrollBarUpdate {
    Now,
    // Kept in the record until stripShowScrollBar: work that inserts thousands of rows sets the
    // gadget's range once, not once a row.
    Later,
};

// The thumbnail column. The main thread changes it; the strip thread paints it, both under
// `lock`. Its items stand at the positions of their frames; `selectedIndex` is the strip thread's
// copy of the document's selection, written by stripSelect alone. The scroll position lives here
// and is mirrored to the platform's scroll bar. Every change sets `repaintDue` and signals
// `changed`; between changes the strip thread sleeps.
struct FrameStrip {
    int gadget = 0;
    int x = 0;
    int y = 0;
    int width = 0;  // including the scroll bar
    int height = 0;
    int selectedIndex = 0;
    int scrollBar = 0;  // the platform's handle
    OrderedList<StripItem> items;

    int scrollMaximum = 100;  // content height; positions run 0 .. maximum - pageLength
    int pageLength = 0;
    int scrollPosition = 0;
    bool scrollBarBehind = false;  // the gadget has not been given the last range or position
    Colour highlight = 0;

    std::recursive_mutex lock;  // the strip lock
    std::condition_variable_any changed;
    bool repaintDue = true;          // under `lock`
    std::int64_t repaintPasses = 0;  // under `lock`: how often the strip thread has woken to paint
    std::atomic<bool> stop{false};
    std::thread thread;
};

// The strip's canvas and its scroll bar share the strip's rectangle, the bar along its right
// edge.
constexpr Rect stripCanvasRect(Rect strip) {
    return {strip.x, strip.y, strip.width - kStripScrollBarWidth, strip.height};
}
constexpr Rect stripScrollBarRect(Rect strip) {
    return {strip.x + strip.width - kStripScrollBarWidth, strip.y, kStripScrollBarWidth,
            strip.height};
}

// Creates the canvas and the scroll bar that scrolls it inside `rect`; nullptr when the record
// cannot be made. Every operation below does nothing for a null strip.
[[nodiscard]] std::unique_ptr<FrameStrip> createFrameStrip(int gadget, Rect rect);

// Holds the strip lock for a caller's whole operation, which changes the strip: the strip thread
// repaints once the hold ends. Without a strip it holds a lock nobody else takes, so unlocking
// and locking again are as sound as with one.
[[nodiscard]] std::unique_lock<std::recursive_mutex> lockStrip(FrameStrip* strip);

// Highlights the row at `position`; the document's selection calls it, nothing else.
void stripSelect(FrameStrip* strip, int position);
// A new item at `position` (0 to the number of items) showing `pose`, and the view scrolled to
// the end.
void stripInsertItem(FrameStrip* strip, int position, const Figure& pose,
                     ScrollBarUpdate update = ScrollBarUpdate::Now);
// Every row replaced by `rows` at once, and the view scrolled to the end: the strip after a
// load. Cannot fail, so rows built beforehand leave nothing half done.
void stripReplaceItems(FrameStrip* strip, OrderedList<StripItem>&& rows);
// Gives the scroll bar the range and position that inserts with ScrollBarUpdate::Later left in
// the record; nothing when it has them.
void stripShowScrollBar(FrameStrip* strip);
void stripSetThumbnail(FrameStrip* strip, int position, const Figure& pose);
// Takes the item at `position` out; the view scrolls to the row before it.
void stripRemoveItem(FrameStrip* strip, int position);
void stripClear(FrameStrip* strip);

[[nodiscard]] int stripScrollPosition(const FrameStrip* strip);
// Takes `count` items from `first` on out of the strip and scrolls back to `scrollPosition`, as
// work that is taken back must.
void stripEraseItems(FrameStrip* strip, int first, int count, int scrollPosition);
// The row a click at clickY (in the canvas) hits, or -1 below the last one.
[[nodiscard]] int stripRowAt(const FrameStrip* strip, int clickY);
void stripScrollByWheel(FrameStrip* strip, int notches);
// Takes over a position the user set on the scroll bar itself.
void stripFollowScrollBar(FrameStrip* strip);

// Everything a repaint pass shows. A thumbnail is a function of its pose, so an equal view means
// equal pixels.
struct StripView {
    int width = 0;
    int height = 0;
    int scroll = 0;
    int selected = 0;
    int firstRow = 0;
    std::vector<Figure> poses;  // of the rows in view
    friend bool operator==(const StripView&, const StripView&) = default;
};

// The strip thread's own drawing: its off-screen image, what that image shows, and the
// thumbnails of the rows it showed last, drawn by `drawThumbnail`.
struct StripPainting {
    explicit StripPainting(DrawPose drawThumbnail,
                           std::size_t thumbnailsKept = kStripThumbnailsKept)
        : thumbnails(thumbnailsKept, drawThumbnail) {}

    Image canvas;
    std::optional<StripView> shown;
    StripView next;  // built on every pass; kept so that its row list is not allocated anew
    PictureCache thumbnails;
};

// Reads what the strip shows now into painting.next, under the strip lock. True when it differs
// from what was shown last.
[[nodiscard]] bool stripTakeView(FrameStrip& strip, StripPainting& painting);
// Draws painting.next into painting.canvas, the thumbnails from its poses; needs no lock. False
// when the canvas could not be made.
[[nodiscard]] bool stripPaint(StripPainting& painting, Colour highlight);

// One repaint pass: draws and shows the strip when its view changed since the last pass.
void stripRepaint(FrameStrip& strip, StripPainting& painting);

// Where the strip is repainted. A page served from a plain web server gets no threads (they
// need a cross-origin isolated page), so there the loop repaints the strip on its own thread
// before it waits, when the strip changed; everywhere else the strip thread does, so that the
// main thread never waits for thumbnails.
enum class StripRepaint { OnThread, OnLoop };
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr StripRepaint kStripRepaint = StripRepaint::OnLoop;
#else
inline constexpr StripRepaint kStripRepaint = StripRepaint::OnThread;
#endif

// Repaints whenever the strip changed, at most once per kStripRepaintPauseMs, and sleeps while
// nothing changes, until `stop` is set. Thumbnails are drawn by `drawThumbnail`, which the
// layer that draws figures supplies.
void stripRefreshThread(FrameStrip& strip, DrawPose drawThumbnail);
void startStripRefreshThread(FrameStrip* strip, DrawPose drawThumbnail);
// Wakes the thread, whatever it waits for, and waits for it to end.
void stopStripRefreshThread(FrameStrip* strip);

}  // namespace kelvaro
