#include <benchmark/benchmark.h>

#include "base/colour.h"
#include "raster/draw.h"
#include "raster/image.h"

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

void scaleCanvasToThumbnail(benchmark::State& state) {
    const Image picture = patterned(kCanvas, kCanvas);
    for (auto _ : state) {
        Image thumbnail = scaleAreaAverage(picture, 50, 50);
        benchmark::DoNotOptimize(thumbnail.data());
    }
}
BENCHMARK(scaleCanvasToThumbnail);

}  // namespace
}  // namespace kelvaro
