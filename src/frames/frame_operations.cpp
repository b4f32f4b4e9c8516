/*
 * Keeps the document's frames, their two rendered images and the thumbnail strip in step when a
 * project is started or a frame is added, redrawn or removed. The operations that change the strip
 * hold its lock throughout; the mutex is recursive, so newProject and newFrame can call
 * refreshFrameImages while holding it. A frame's old images are freed before new ones are
 * rendered, and the strip is then handed the new thumbnail handle.
 */
#include "frames/frame_operations.h"

#include <mutex>

#include "figure/pose.h"
#include "raster/draw.h"
#include "render/draw_frame.h"

namespace kelvaro {

namespace {

std::unique_lock<std::recursive_mutex> lockStrip(Document& doc) {
    return doc.strip ? std::unique_lock(doc.strip->lock) : std::unique_lock<std::recursive_mutex>();
}

}  // namespace

void freeFrameImages(ImageTable& images, Frame& frame) {
    if (images.isLive(frame.thumbnail))
        images.free(frame.thumbnail);
    if (images.isLive(frame.picture))
        images.free(frame.picture);
    frame.thumbnail = kNoImage;
    frame.picture = kNoImage;
}

// Overwrites both handles without freeing them, so existing images must be released first.
void makeFrameImages(ImageTable& images, FrameList& frames, Frame& frame) {
    frame.thumbnail = renderPicture(images, frames);
    if (Image* thumbnail = images.get(frame.thumbnail)) {
        try {
            *thumbnail = scaleAreaAverage(*thumbnail, kThumbnailSize, kThumbnailSize);
        } catch (const std::bad_alloc&) {
            // When scaling runs out of memory the full-size render is dropped, leaving the frame
            // without a thumbnail; the picture is still rendered below.
            images.free(frame.thumbnail);
            frame.thumbnail = kNoImage;
        }
    }
    frame.picture = renderPicture(images, frames);
}

void makeFrameImages(Document& doc, Frame& frame) {
    makeFrameImages(doc.images, doc.frames, frame);
}

void newProject(Document& doc) {
    auto guard = lockStrip(doc);
    stripClear(doc.strip.get());
    doc.frames.forEach([&](Frame& frame) { freeFrameImages(doc.images, frame); });
    doc.frames.clear();
    Frame& frame = doc.frames.insert();
    applyDefaultPose(frame.bones);
    recomputeOffsets(frame.bones);
    // The item has to exist before refreshFrameImages, which returns early on an empty strip.
    stripAddItem(doc.strip.get(), frame.thumbnail);
    refreshFrameImages(doc);
    // Set last, because refreshFrameImages marks the project as unsaved.
    doc.projectSaved = true;
}

void refreshFrameImages(Document& doc) {
    auto guard = lockStrip(doc);
    if (!doc.strip || !doc.frames.hasCurrent() || doc.strip->items.empty())
        return;
    Frame& frame = doc.frames.current();
    freeFrameImages(doc.images, frame);
    makeFrameImages(doc, frame);
    stripSetThumbnail(doc.strip.get(), doc.frames.index(), frame.thumbnail);
    doc.projectSaved = false;
}

void newFrame(Document& doc) {
    auto guard = lockStrip(doc);
    refreshFrameImages(doc);
    const bool hadFrames = !doc.frames.empty();
    // The copy is taken before inserting so a failed allocation leaves the list as it was.
    const Figure copied =
        hadFrames && doc.frames.hasCurrent() ? doc.frames.current().bones : Figure{};
    Frame& frame = doc.frames.insert();
    if (hadFrames)
        frame.bones = copied;
    makeFrameImages(doc, frame);
    stripAddItem(doc.strip.get(), frame.thumbnail);
    doc.projectSaved = false;
}

void removeFrame(Document& doc) {
    auto guard = lockStrip(doc);
    if (!doc.strip || doc.strip->items.size() <= 1)
        return;
    // Read before the strip drops its item, so that the frame at the same position can be erased.
    const int removed = stripSelectedIndex(doc.strip.get());
    stripRemoveSelected(doc.strip.get(), doc.images);
    doc.frames.select(removed);
    if (doc.frames.hasCurrent()) {
        Frame& frame = doc.frames.current();
        // The strip freed the thumbnail already.
        frame.thumbnail = kNoImage;
        freeFrameImages(doc.images, frame);
        doc.frames.erase();
    }
    // Removing position 3 selects 2; removing position 0 selects the frame that moved up into 0.
    doc.frames.select(removed > 0 ? removed - 1 : 0);
}

}  // namespace kelvaro
