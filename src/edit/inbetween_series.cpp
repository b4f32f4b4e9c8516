#include "edit/inbetween_series.h"

#include <mutex>

#include "base/numbers.h"
#include "edit/frame_operations.h"
#include "figure/pose.h"

namespace kelvaro {

namespace {

std::int64_t wrappedAngleDifference(std::int64_t difference) {
    if (difference > 180)
        return difference - 360;
    if (difference < -180)
        return difference + 360;
    return difference;
}

// The step covered by frame k of n, held in float32 as the stored poses have always been.
std::int32_t stepped(std::int32_t start, std::int64_t difference, std::int32_t count,
                     std::int32_t k) {
    const float covered = static_cast<float>((static_cast<double>(difference) / count) *
                                             (static_cast<double>(k) + 1));
    return roundToInt32(static_cast<double>(start) - static_cast<double>(covered));
}

void interpolate(Figure& bones, const Figure& startPose, const Figure& endPose, std::int32_t count,
                 std::int32_t k) {
    for (int i = 0; i < kBoneCount; ++i) {
        const Bone& start = startPose[i];
        const std::int64_t dA =
            wrappedAngleDifference(std::int64_t{start.angle} - endPose[i].angle);
        // Bones that did not turn are left as copied, even when their length changed.
        if (dA == 0)
            continue;
        const std::int64_t dL = std::int64_t{start.length} - endPose[i].length;
        setBonePose(bones, i, stepped(start.angle, dA, count, k),
                    stepped(start.length, dL, count, k));
    }
}

// Frame k of the series, at `position`, selected; the strip shows it as soon as it is in.
void insertSeriesFrame(Document& doc, int position, const Figure& startPose, const Figure& endPose,
                       std::int32_t count, std::int32_t k) {
    std::unique_lock guard = lockStrip(doc.strip.get());
    Frame& frame = doc.frames.insertAt(position);
    frame.bones = startPose;
    interpolate(frame.bones, startPose, endPose, count, k);
    frame.pictured = frame.bones;
    stripInsertItem(doc.strip.get(), position, frame.pictured, ScrollBarUpdate::Later);
    selectFrame(doc, position);
}

// Takes a cancelled series back: its frames go, and the list, the strip and the saved state
// stand where they stood before it. The two frames the series refreshed show their poses as
// before, as they did.
void takeBack(Document& doc, int firstInserted, int inserted, int selected, int scrollPosition,
              bool projectSaved) {
    // One hold for the whole undo: the strip thread never sees rows without their frames.
    std::unique_lock guard = lockStrip(doc.strip.get());
    stripEraseItems(doc.strip.get(), firstInserted, inserted, scrollPosition);
    doc.frames.erase(firstInserted, inserted);
    selectFrame(doc, selected);
    doc.projectSaved = projectSaved;
}

}  // namespace

SeriesOutcome createInBetweenSeries(Document& doc, int current, std::int32_t count,
                                    const ProgressSink& progress) {
    const bool inserts = doc.frames.size() >= 2 && doc.frames.contains(current) && count >= 1;
    if (inserts && static_cast<std::uint64_t>(count) > framesThatFitInMemory())
        return SeriesOutcome::TooLarge;
    const bool wasSaved = doc.projectSaved;
    const int selectedBefore = doc.selected;
    const int scrollBefore = stripScrollPosition(doc.strip.get());
    refreshFrameImages(doc, current);
    if (!inserts) {
        doc.projectSaved = false;
        return SeriesOutcome::Created;
    }
    const Figure endPose = doc.frames.at(current).bones;
    // From the frame before; on the first frame, from the first frame itself.
    const int startPosition = current > 0 ? current - 1 : current;
    const Figure startPose = doc.frames.at(startPosition).bones;
    refreshFrameImages(doc, startPosition);
    const ProgressRun run(progress, count);
    for (std::int32_t k = 0; k < count; ++k) {
        insertSeriesFrame(doc, startPosition + 1 + k, startPose, endPose, count, k);
        if (!run.step(std::int64_t{k} + 1)) {
            // A part of a series is a jump in the motion the user would have to find and
            // delete by hand: a cancelled series leaves nothing behind.
            takeBack(doc, startPosition + 1, k + 1, selectedBefore, scrollBefore, wasSaved);
            return SeriesOutcome::Cancelled;
        }
    }
    stripShowScrollBar(doc.strip.get());
    doc.projectSaved = false;
    return SeriesOutcome::Created;
}

}  // namespace kelvaro
