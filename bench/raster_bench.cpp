#include <benchmark/benchmark.h>

#include <string>

#include "base/colour.h"
#include "bench/ratio_report.h"
#include "raster/blend.h"
#include "raster/blit.h"
#include "raster/flood_fill.h"
#include "raster/image.h"
#include "raster/line.h"
#include "raster/mirror.h"
#include "raster/resample.h"
#include "raster/shapes.h"

namespace kelvaro {
namespace {

constexpr int kCanvas = 400;

Image patterned(int width, int height) {
    Image image(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = image.row(y);
        for (int i = 0; i < width * Image::kBytesPerPixel; ++i) {
            row[i] = static_cast<std::uint8_t>(i * 7 + y * 13);
        }
    }
    return image;
}

// One onion-skin layer: the editor blends up to ten of these per redraw.
void blitAlphaCanvas(benchmark::State& state) {
    Image target = patterned(kCanvas, kCanvas);
    const Image picture = patterned(kCanvas, kCanvas);
    for (auto _ : state) {
        blitAlpha(target, picture, 0, 0, 95);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kCanvas * kCanvas * Image::kBytesPerPixel);
}
BENCHMARK(blitAlphaCanvas);

// The same blend on each vector path this CPU runs.
void blendPictureOn(benchmark::State& state, BlendPath path) {
    Image target = patterned(kCanvas, kCanvas);
    const Image picture = patterned(kCanvas, kCanvas);
    for (auto _ : state) {
        blendBytesOn(path, target.data(), picture.data(), target.byteCount(), 95);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}

// Ten onion layers in one pass over the target.
void blitAlphaTenLayers(benchmark::State& state) {
    Image target = patterned(kCanvas, kCanvas);
    const Image picture = patterned(kCanvas, kCanvas);
    std::vector<AlphaLayer> layers;
    for (int i = 0; i < 10; ++i) {
        layers.push_back({&picture, 81 + i});
    }
    for (auto _ : state) {
        blitAlphaLayers(target, layers);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(blitAlphaTenLayers);

// The clear at the start of every redraw, with the oversized box the drawing uses.
void fillBoxClear(benchmark::State& state) {
    Image target(kCanvas, kCanvas);
    for (auto _ : state) {
        fillBox(target, 0, 0, 600, 500, kWhite);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(fillBoxClear);

// Must cost about as much as a line across the canvas, not 4e9 steps.
void farAwayClippedLine(benchmark::State& state) {
    Image target(kCanvas, kCanvas);
    for (auto _ : state) {
        drawLine(target, -2000000000, 5, 2000000000, 300, kBlack);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(farAwayClippedLine);

// One limb: a slanted band 6 pixels wide and about 100 long, outlined and filled.
void floodFillLimbBand(benchmark::State& state) {
    const Colour limb = 0x303030;
    Image target(kCanvas, kCanvas);
    for (auto _ : state) {
        state.PauseTiming();
        fillBox(target, 0, 0, kCanvas, kCanvas, kWhite);
        drawLine(target, 198, 102, 202, 98, limb);
        drawLine(target, 202, 98, 272, 168, limb);
        drawLine(target, 272, 168, 268, 172, limb);
        drawLine(target, 268, 172, 198, 102, limb);
        state.ResumeTiming();
        floodFill(target, 266, 166, limb, limb);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(floodFillLimbBand);

// A fill whose region is the whole canvas: one span per row, as a zero-length bone makes.
void floodFillWholeCanvasUsing(benchmark::State& state, RowSearch search) {
    const Colour limb = 0x303030;
    Image target(kCanvas, kCanvas);
    for (auto _ : state) {
        state.PauseTiming();
        fillBox(target, 0, 0, kCanvas, kCanvas, kWhite);
        state.ResumeTiming();
        floodFillUsing(search, target, 200, 200, limb, limb);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}

// 400 -> 50 by 8 x 8 block sums, the road every thumbnail takes.
void scaleCanvasToThumbnail(benchmark::State& state) {
    const Image picture = patterned(kCanvas, kCanvas);
    for (auto _ : state) {
        Image thumbnail = scaleAreaAverage(picture, 50, 50);
        benchmark::DoNotOptimize(thumbnail.data());
    }
}
BENCHMARK(scaleCanvasToThumbnail);

// The same bytes by per-pixel weights, as thumbnails were made before.
void scaleCanvasToThumbnailByWeights(benchmark::State& state) {
    const Image picture = patterned(kCanvas, kCanvas);
    for (auto _ : state) {
        Image thumbnail = scaleAreaAverageWeighted(picture, 50, 50);
        benchmark::DoNotOptimize(thumbnail.data());
    }
}
BENCHMARK(scaleCanvasToThumbnailByWeights);

// Every exported frame is written twice, once with its columns reversed.
void mirrorPicture(benchmark::State& state) {
    const Image picture = patterned(kCanvas, kCanvas);
    Image mirrored(kCanvas, kCanvas);
    for (auto _ : state) {
        mirrorLeftRight(picture, mirrored);
        benchmark::DoNotOptimize(mirrored.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(mirrorPicture);

}  // namespace
}  // namespace kelvaro

int main(int argc, char** argv) {
    using namespace kelvaro;
    std::vector<bench::Goal> goals = {
        {"scaleCanvasToThumbnail", 4}, {"blendPicture/AVX-512", 3}, {"blendPicture/AVX2", 4}};
    for (const BlendPath path : kBlendPaths) {
        if (blendPathSupported(path)) {
            benchmark::RegisterBenchmark(
                (std::string("blendPicture/") + blendPathName(path)).c_str(),
                [path](benchmark::State& state) { blendPictureOn(state, path); });
        }
    }
    for (const RowSearch search : {RowSearch::Narrow, RowSearch::Wide}) {
        if (rowSearchSupported(search)) {
            benchmark::RegisterBenchmark(
                search == RowSearch::Wide ? "floodFillWholeCanvas/wide"
                                          : "floodFillWholeCanvas/narrow",
                [search](benchmark::State& state) { floodFillWholeCanvasUsing(state, search); });
        }
    }
    // The blend every onion layer takes, on the path chosen for this machine.
    if (bestBlendPath() == BlendPath::Avx512) {
        goals.push_back({"blitAlphaCanvas", 3});
    } else if (bestBlendPath() == BlendPath::Avx2) {
        goals.push_back({"blitAlphaCanvas", 4});
    }
    return bench::runWithRatios(argc, argv, goals);
}
