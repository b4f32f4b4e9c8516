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
    for (Frame& frame : frames)
        freeFrameImages(images, frame);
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
    Frame& frame = doc.frames.append();
    applyDefaultPose(frame.bones);
    recomputeOffsets(frame.bones);
    stripInsertItem(doc.strip.get(), 0, frame.thumbnail);
    selectFrame(doc, 0);
    refreshFrameImages(doc, 0);
    doc.projectSaved = true;
}

void refreshFrameImages(Document& doc, int position) {
    auto guard = lockStrip(doc.strip.get());
    if (!doc.strip || !doc.frames.contains(position) || doc.strip->items.empty())
        return;
    Frame& frame = doc.frames.at(position);
    freeFrameImages(doc.images, frame);
    makeFrameImages(doc, frame);
    stripSetThumbnail(doc.strip.get(), position, frame.thumbnail);
    doc.projectSaved = false;
}

void newFrame(Document& doc, int current) {
    auto guard = lockStrip(doc.strip.get());
    const bool hasCurrent = doc.frames.contains(current);
    // Drawing the current frame again would give the same pixels.
    if (!hasCurrent || !frameImagesShowPose(doc.images, doc.frames.at(current)))
        refreshFrameImages(doc, current);
    // The copy is taken before inserting so a failed allocation leaves the list as it was.
    const Figure copied = hasCurrent ? doc.frames.at(current).bones : Figure{};
    // After the current frame; at the front when there is none.
    const int position = hasCurrent ? current + 1 : 0;
    Frame& frame = doc.frames.insertAt(position);
    frame.bones = copied;
    makeFrameImages(doc, frame);
    stripInsertItem(doc.strip.get(), position, frame.thumbnail);
    selectFrame(doc, position);
    doc.projectSaved = false;
}

void removeFrame(Document& doc) {
    auto guard = lockStrip(doc.strip.get());
    const int removed = doc.selected;
    if (!doc.strip || doc.strip->items.size() <= 1 || !doc.frames.contains(removed) ||
        !doc.strip->items.contains(removed))
        return;
    stripRemoveItem(doc.strip.get(), removed, doc.images);
    Frame& frame = doc.frames.at(removed);
    // The strip freed the thumbnail already.
    frame.thumbnail = kNoImage;
    freeFrameImages(doc.images, frame);
    doc.frames.eraseAt(removed);
    selectFrame(doc, removed > 0 ? removed - 1 : 0);
    // A removal is a change like any other: left unmarked, quitting would not offer to save it
    // and the frames would be back at the next load.
    doc.projectSaved = false;
}

}  // namespace kelvaro
