#include "edit/frame_operations.h"

#include <mutex>

#include "base/layout.h"
#include "figure/pose.h"
#include "platform/files.h"

namespace kelvaro {

namespace {

// What the program needs beside its frames: the toolkit, the pictures kept for showing, the
// text of a file being read or written.
constexpr std::uint64_t kMemoryHeadroom = 256ull << 20;

}  // namespace

std::uint64_t bytesPerFrame() {
    // Each record is a block of its own behind a pointer in its list's array, which may have
    // grown to twice the records it holds.
    constexpr std::uint64_t slot = 2 * sizeof(void*);
    constexpr std::uint64_t bookkeeping = 64;  // allocator overhead of the two blocks
    return sizeof(Frame) + sizeof(StripItem) + 2 * slot + bookkeeping;
}

std::uint64_t framesThatFitInMemory() {
    const std::uint64_t available = files::availableMemoryBytes();
    const std::uint64_t usable = available > kMemoryHeadroom ? available - kMemoryHeadroom : 0;
    return usable / bytesPerFrame();
}

void newProject(Document& doc) {
    auto guard = lockStrip(doc.strip.get());
    stripClear(doc.strip.get());
    doc.frames.clear();
    Frame& frame = doc.frames.append();
    applyDefaultPose(frame.bones);
    recomputeOffsets(frame.bones);
    frame.pictured = frame.bones;
    stripInsertItem(doc.strip.get(), 0, frame.pictured);
    selectFrame(doc, 0);
    doc.projectSaved = true;
}

void refreshFrameImages(Document& doc, int position) {
    if (!doc.frames.contains(position))
        return;
    auto guard = lockStrip(doc.strip.get());
    Frame& frame = doc.frames.at(position);
    frame.pictured = frame.bones;
    stripSetThumbnail(doc.strip.get(), position, frame.pictured);
    doc.projectSaved = false;
}

void newFrame(Document& doc, int current) {
    auto guard = lockStrip(doc.strip.get());
    const bool hasCurrent = doc.frames.contains(current);
    refreshFrameImages(doc, current);
    // The copy is taken before inserting so a failed allocation leaves the list as it was.
    const Figure copied = hasCurrent ? doc.frames.at(current).bones : Figure{};
    // After the current frame; at the front when there is none.
    const int position = hasCurrent ? current + 1 : 0;
    Frame& frame = doc.frames.insertAt(position);
    frame.bones = copied;
    frame.pictured = copied;
    stripInsertItem(doc.strip.get(), position, frame.pictured);
    selectFrame(doc, position);
    doc.projectSaved = false;
}

void removeFrame(Document& doc) {
    auto guard = lockStrip(doc.strip.get());
    const int removed = doc.selected;
    if (!doc.strip || doc.strip->items.size() <= 1 || !doc.frames.contains(removed) ||
        !doc.strip->items.contains(removed))
        return;
    stripRemoveItem(doc.strip.get(), removed);
    doc.frames.eraseAt(removed);
    selectFrame(doc, removed > 0 ? removed - 1 : 0);
    // A removal is a change like any other: left unmarked, quitting would not offer to save it
    // and the frames would be back at the next load.
    doc.projectSaved = false;
}

}  // namespace kelvaro
