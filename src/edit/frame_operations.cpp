#include "edit/frame_operations.h"

#include <mutex>

#include "base/layout.h"
#include "figure/pose.h"
#include "platform/files.h"
#include "raster/draw.h"
#include "raster/image.h"
#include "render/draw_frame.h"

namespace kelvaro {

namespace {

constexpr std::uint64_t kMemoryHeadroom = 256ull << 20;

}  // namespace

std::uint64_t bytesPerFrame() {
    constexpr std::uint64_t picture = std::uint64_t{kCanvasSize} * kCanvasSize * 3;
    constexpr std::uint64_t thumbnail = std::uint64_t{kThumbnailSize} * kThumbnailSize * 3;
    constexpr std::uint64_t bookkeeping = 512;  // records, handles, allocator overhead
    return picture + thumbnail + sizeof(Frame) + bookkeeping;
}

std::uint64_t framesThatFitInMemory() {
    const std::uint64_t available = files::availableMemoryBytes();
    const std::uint64_t usable = available > kMemoryHeadroom ? available - kMemoryHeadroom : 0;
    return usable / bytesPerFrame();
}

void freeFrameImages(ImageTable& images, Frame& frame) {
    if (images.isLive(frame.thumbnail))
        images.free(frame.thumbnail);
    if (images.isLive(frame.picture))
        images.free(frame.picture);
    frame.thumbnail = kNoImage;
    frame.picture = kNoImage;
}

void freeFrames(ImageTable& images, FrameList& frames) {
    frames.forEach([&](Frame& frame) { freeFrameImages(images, frame); });
    frames.clear();
}

void makeFrameImages(ImageTable& images, Frame& frame) {
    // The thumbnail is the picture scaled down, so the frame is drawn once; its handle still
    // comes first.
    frame.thumbnail = images.create(kThumbnailSize, kThumbnailSize);
    frame.picture = renderPicture(images, frame.bones);
    if (Image* thumbnail = images.get(frame.thumbnail)) {
        try {
            if (const Image* picture = images.get(frame.picture)) {
                *thumbnail = scaleAreaAverage(*picture, kThumbnailSize, kThumbnailSize);
            } else {
                Image drawn;
                renderPicture(drawn, frame.bones);
                *thumbnail = scaleAreaAverage(drawn, kThumbnailSize, kThumbnailSize);
            }
        } catch (const std::bad_alloc&) {
            images.free(frame.thumbnail);
            frame.thumbnail = kNoImage;
        }
    }
    frame.drawn = {frame.thumbnail, frame.picture, frame.bones};
}

bool frameImagesShowPose(const ImageTable& images, const Frame& frame) {
    return images.isLive(frame.picture) && images.isLive(frame.thumbnail) &&
           frame.drawn.picture == frame.picture && frame.drawn.thumbnail == frame.thumbnail &&
           frame.drawn.bones == frame.bones;
}

void makeFrameImages(Document& doc, Frame& frame) {
    makeFrameImages(doc.images, frame);
}

void newProject(Document& doc) {
    // Every picture goes at once: kept meanwhile and handed back to the system in one go at the
    // end, after the strip's lock is given back, rather than trimmed piecemeal as they go.
    const KeepImageMemory keep;
    auto guard = lockStrip(doc.strip.get());
    stripClear(doc.strip.get());
    freeFrames(doc.images, doc.frames);
    Frame& frame = doc.frames.insert();
    applyDefaultPose(frame.bones);
    recomputeOffsets(frame.bones);
    stripAddItem(doc.strip.get(), frame.thumbnail);
    refreshFrameImages(doc);
    doc.projectSaved = true;
}

void refreshFrameImages(Document& doc) {
    auto guard = lockStrip(doc.strip.get());
    if (!doc.strip || !doc.frames.hasCurrent() || doc.strip->items.empty())
        return;
    Frame& frame = doc.frames.current();
    freeFrameImages(doc.images, frame);
    makeFrameImages(doc, frame);
    stripSetThumbnail(doc.strip.get(), doc.frames.index(), frame.thumbnail);
    doc.projectSaved = false;
}

void newFrame(Document& doc) {
    auto guard = lockStrip(doc.strip.get());
    if (doc.frames.hasCurrent() && frameImagesShowPose(doc.images, doc.frames.current())) {
        // Drawing it again would give the same pixels; the strip's item cursor still has to
        // come to the frame, as a refresh brings it there.
        stripSetThumbnail(doc.strip.get(), doc.frames.index(), doc.frames.current().thumbnail);
    } else {
        refreshFrameImages(doc);
    }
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
    auto guard = lockStrip(doc.strip.get());
    if (!doc.strip || doc.strip->items.size() <= 1)
        return;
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
    doc.frames.select(removed > 0 ? removed - 1 : 0);
}

}  // namespace kelvaro
