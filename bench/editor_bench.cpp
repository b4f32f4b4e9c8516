// The editor's hot paths: the redraw every pass of the loop makes (a pass waits at most 2 ms,
// so a redraw must stay well under that), the strip thread's repaint every 5 ms, and the
// operations a user waits for (in-between series, project load and save).
#include <benchmark/benchmark.h>

#include "app/ui_layout.h"
#include "bench/animation.h"
#include "bench/ratio_report.h"
#include "edit/frame_operations.h"
#include "edit/inbetween_series.h"
#include "edit/onion_skin.h"
#include "figure/pose.h"
#include "platform/ids.h"
#include "project/group_key_file.h"
#include "project/project_io.h"
#include "render/draw_frame.h"
#include "support/scripted_platform.h"

namespace kelvaro {
namespace {

using bench::animation;

void editorRedraw(benchmark::State& state, bool cached) {
    auto owned = animation(static_cast<int>(state.range(0)));
    Document& doc = *owned;
    Image canvas(400, 400);
    DrawCache cache;
    PictureCache pictures = pictureCache();
    const int selected = doc.frames.size() - 1;
    for (auto _ : state) {
        drawEditorFrame(canvas, doc.frames, pictures, selected, Handles::Show, 11,
                        cached ? &cache : nullptr);
        benchmark::DoNotOptimize(canvas.data());
    }
}

// What every idle pass costs: nothing changed, so nothing is drawn again.
void editorRedrawWithDrawCache(benchmark::State& state) {
    editorRedraw(state, true);
}
// The first pass after a change: ten layers blended.
void editorRedrawComposingOnion(benchmark::State& state) {
    editorRedraw(state, false);
}
BENCHMARK(editorRedrawWithDrawCache)->Arg(1)->Arg(11);

// A pass during a drag: the figure changes, the onion layers stay.
void editorRedrawWhileDragging(benchmark::State& state) {
    auto owned = animation(11);
    Document& doc = *owned;
    Image canvas(400, 400);
    DrawCache cache;
    PictureCache pictures = pictureCache();
    Figure& bones = doc.frames.at(doc.frames.size() - 1).bones;
    int angle = 90;
    for (auto _ : state) {
        angle = angle == 90 ? 100 : 90;
        setBonePose(bones, 0, angle, 70);
        drawEditorFrame(canvas, doc.frames, pictures, doc.frames.size() - 1, Handles::Show, 11,
                        &cache);
        benchmark::DoNotOptimize(canvas.data());
    }
}
BENCHMARK(editorRedrawWhileDragging);
// The canvas with ten onion layers, drawn from scratch.
BENCHMARK(editorRedrawComposingOnion)->Arg(11);

// The same when the selection jumps to frames none of whose pictures are kept: ten pictures
// drawn from their poses, then blended.
void editorRedrawDrawingOnionPictures(benchmark::State& state) {
    auto owned = animation(11);
    Document& doc = *owned;
    Image canvas(400, 400);
    for (auto _ : state) {
        PictureCache pictures = pictureCache();
        drawEditorFrame(canvas, doc.frames, pictures, doc.frames.size() - 1, Handles::Show, 11);
        benchmark::DoNotOptimize(canvas.data());
    }
}
BENCHMARK(editorRedrawDrawingOnionPictures);

void renderFramePicture(benchmark::State& state) {
    auto owned = animation(1);
    Document& doc = *owned;
    Image picture;
    for (auto _ : state) {
        renderPicture(picture, doc.frames.at(doc.selected).bones);
        benchmark::DoNotOptimize(picture.data());
    }
}
BENCHMARK(renderFramePicture);

// Every bone of length 0: each one's fill floods the whole canvas.
void renderZeroLengthBonesPicture(benchmark::State& state) {
    auto owned = animation(1);
    Document& doc = *owned;
    Figure& bones = doc.frames.at(doc.selected).bones;
    for (int i = 0; i < kBoneCount; ++i)
        setBonePose(bones, i, bones[i].angle, 0);
    Image picture;
    for (auto _ : state) {
        renderPicture(picture, bones);
        benchmark::DoNotOptimize(picture.data());
    }
}
BENCHMARK(renderZeroLengthBonesPicture);

// A frame's picture and thumbnail as the onion skin and the strip draw them when the frame
// comes into view, each into the memory of an image it no longer keeps.
void makeFrameImagesOfOneFrame(benchmark::State& state) {
    auto owned = animation(1);
    Document& doc = *owned;
    Figure pose = doc.frames.at(doc.selected).pictured;
    PictureCache pictures = pictureCache(1);
    PictureCache thumbnails(1, drawFrameThumbnail);
    for (auto _ : state) {
        pose[0].maxLength ^= 1;  // a pose neither cache holds
        benchmark::DoNotOptimize(pictures.image(pose));
        benchmark::DoNotOptimize(thumbnails.image(pose));
    }
}
BENCHMARK(makeFrameImagesOfOneFrame);

// A right click on the canvas; the new frame is removed again, untimed, so the document stays
// at two frames.
void newFrameAfterTheCurrent(benchmark::State& state) {
    auto owned = animation(2);
    Document& doc = *owned;
    for (auto _ : state) {
        newFrame(doc, doc.selected);
        state.PauseTiming();
        removeFrame(doc);
        state.ResumeTiming();
    }
}
BENCHMARK(newFrameAfterTheCurrent);

void stripRepaintPass(benchmark::State& state) {
    auto owned = animation(static_cast<int>(state.range(0)));
    Document& doc = *owned;
    StripPainting painting(drawFrameThumbnail);
    for (auto _ : state) {
        painting.shown.reset();  // force a full pass every time
        stripRepaint(*doc.strip, painting);
    }
}
BENCHMARK(stripRepaintPass)->Arg(8)->Arg(1000);

// A pass after scrolling to rows none of whose thumbnails are kept: each row's drawn first.
void stripRepaintPassDrawingThumbnails(benchmark::State& state) {
    auto owned = animation(static_cast<int>(state.range(0)));
    Document& doc = *owned;
    for (auto _ : state) {
        StripPainting painting(drawFrameThumbnail);
        stripRepaint(*doc.strip, painting);
    }
}
BENCHMARK(stripRepaintPassDrawingThumbnails)->Arg(1000);

// Reported per Frame of the series.
void inBetweenSeries(benchmark::State& state) {
    std::unique_ptr<Document> owned;
    for (auto _ : state) {
        state.PauseTiming();
        owned = animation(2);  // the previous document is freed untimed too
        Document& doc = *owned;
        state.ResumeTiming();
        if (createInBetweenSeries(doc, doc.selected, static_cast<std::int32_t>(state.range(0))) !=
            SeriesOutcome::Created) {
            state.SkipWithError("the series was refused");
            break;
        }
        benchmark::DoNotOptimize(doc.frames.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters[bench::kPerCounter] = static_cast<double>(state.range(0));
}
BENCHMARK(inBetweenSeries)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

void projectText(benchmark::State& state) {
    auto owned = animation(static_cast<int>(state.range(0)));
    Document& doc = *owned;
    for (auto _ : state) {
        const GroupKeyFile file = projectDocument(doc.frames);
        benchmark::DoNotOptimize(file.assemble());
    }
}
BENCHMARK(projectText)->Arg(100);

void projectParse(benchmark::State& state) {
    auto owned = animation(static_cast<int>(state.range(0)));
    Document& doc = *owned;
    const std::vector<std::uint8_t> bytes = projectDocument(doc.frames).assemble();
    for (auto _ : state) {
        GroupKeyFile file = GroupKeyFile::parse(bytes);
        FrameList frames;
        readProjectFrames(file, frames);
        benchmark::DoNotOptimize(frames.size());
    }
}
BENCHMARK(projectParse)->Arg(100);

}  // namespace
}  // namespace kelvaro

int main(int argc, char** argv) {
    return kelvaro::bench::runWithRatios(argc, argv,
                                         {{"editorRedrawComposingOnion", 40},
                                          {"makeFrameImagesOfOneFrame", 12},
                                          {"newFrameAfterTheCurrent", 15},
                                          {"inBetweenSeries", 40}});
}
