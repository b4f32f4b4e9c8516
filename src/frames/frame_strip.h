#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/colour.h"
#include "frames/frame.h"
#include "frames/ordered_list.h"
#include "raster/image.h"
#include "raster/image_table.h"

namespace kelvaro {

constexpr int kStripRowPitch = 60;
constexpr int kStripScrollBarWidth = 20;
constexpr int kStripWheelStep = 40;
// While changes keep coming the strip is repainted at most this often.
constexpr int kStripRepaintPauseMs = 5;

// Refers to the thumbnail of the frame at the same position; the frame owns the image.
struct StripItem {
    ImageHandle thumbnail = kNoImage;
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
    Colour highlight = 0;

    std::recursive_mutex lock;  // the strip lock
    std::condition_variable_any changed;
    bool repaintDue = true;          // under `lock`
    std::int64_t repaintPasses = 0;  // under `lock`: how often the strip thread has woken to paint
    std::atomic<bool> stop{false};
    std::thread thread;
};

// Creates the canvas and scroll bar gadgets; nullptr when the record cannot be made. Every
// operation below does nothing for a null strip.
[[nodiscard]] std::unique_ptr<FrameStrip> createFrameStrip(int gadget, int x, int y, int width,
                                                           int height);

// Holds the strip lock for a caller's whole operation, which changes the strip: the strip thread
// repaints once the hold ends. Without a strip it holds a lock nobody else takes, so unlocking
// and locking again are as sound as with one.
[[nodiscard]] std::unique_lock<std::recursive_mutex> lockStrip(FrameStrip* strip);

// Highlights the row at `position`; the document's selection calls it, nothing else.
void stripSelect(FrameStrip* strip, int position);
// A new item at `position` (0 to the number of items), and the view scrolled to the end.
void stripInsertItem(FrameStrip* strip, int position, ImageHandle thumbnail);
void stripSetThumbnail(FrameStrip* strip, int position, ImageHandle thumbnail);
// Takes the item at `position` out and frees its thumbnail, which the strip alone does; the view
// scrolls to the row before it.
void stripRemoveItem(FrameStrip* strip, int position, ImageTable& images);
void stripClear(FrameStrip* strip);

[[nodiscard]] int stripScrollPosition(const FrameStrip* strip);
// Takes `count` items from `first` on out of the strip without freeing their thumbnails (their
// frames own them) and scrolls back to `scrollPosition`, as work that is taken back must.
void stripEraseItems(FrameStrip* strip, int first, int count, int scrollPosition);
// The row a click at clickY (in the canvas) hits, or -1 below the last one.
[[nodiscard]] int stripRowAt(const FrameStrip* strip, int clickY);
void stripScrollByWheel(FrameStrip* strip, int notches);
// Takes over a position the user set on the scroll bar itself.
void stripFollowScrollBar(FrameStrip* strip);

// Everything a repaint pass shows. Thumbnails never change under a handle once the strip has
// it, so an equal view means equal pixels.
struct StripView {
    int width = 0;
    int height = 0;
    int scroll = 0;
    int selected = 0;
    int firstRow = 0;
    std::vector<ImageHandle> thumbnails;  // of the rows in view; kNoImage where none is live
    friend bool operator==(const StripView&, const StripView&) = default;
};

// The strip thread's own drawing: its off-screen image and what that image shows.
struct StripPainting {
    Image canvas;
    std::optional<StripView> shown;
    StripView next;  // built on every pass; kept so that its row list is not allocated anew
    std::vector<Image> rows;  // copies of next's thumbnails, empty where a row has none
};

// Reads what the strip shows now into painting.next, under the strip lock. True when it differs
// from what was shown last; then painting.rows holds copies of the thumbnails in view.
[[nodiscard]] bool stripTakeView(FrameStrip& strip, const ImageTable& images,
                                 StripPainting& painting);
// Draws painting.next into painting.canvas; needs no lock. False when the canvas could not be
// made.
[[nodiscard]] bool stripPaint(StripPainting& painting, Colour highlight);

// One repaint pass: draws and shows the strip when its view changed since the last pass.
void stripRepaint(FrameStrip& strip, const ImageTable& images, StripPainting& painting);

// Repaints whenever the strip changed, at most once per kStripRepaintPauseMs, and sleeps while
// nothing changes, until `stop` is set.
void stripRefreshThread(FrameStrip& strip, const ImageTable& images);
void startStripRefreshThread(FrameStrip* strip, const ImageTable& images);
// Wakes the thread, whatever it waits for, and waits for it to end.
void stopStripRefreshThread(FrameStrip* strip);

}  // namespace kelvaro
