// What an idle program pays per wake, apart from the wake itself: one pass of the main loop
// that finds no event, and one pass of the strip thread that finds nothing changed, each with
// projects of 1, 1,000 and 20,000 frames. Neither may grow with the project. The yardstick is
// memcpy of one 400 x 400 picture (480,000 bytes) in the same run; bench/idle_cpu.sh measures
// the real program with its wakes against a bare Qt loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "app/application.h"
#include "frames/frame_strip.h"
#include "support/scripted_platform.h"

namespace kelvaro {
namespace {

// The program as started, grown to `count` frames, copies of the first.
struct IdleProgram {
    explicit IdleProgram(int count) {
        scripted::reset();
        if (!startApplication(state))
            std::abort();  // no main window: there would be nothing to measure
        stopStripRefreshThread(state.doc.strip.get());  // the benchmark runs its passes itself
        Document& doc = state.doc;
        const Frame first = doc.frames.at(0);
        for (int i = 1; i < count; ++i) {
            Frame& frame = doc.frames.append();
            frame = first;
            stripInsertItem(doc.strip.get(), i, frame.pictured);
            selectFrame(doc, i);
        }
        if (!runPass(state, 0))  // draws once; later passes find nothing changed
            std::abort();
    }
    ~IdleProgram() { shutdownApplication(state); }
    IdleProgram(const IdleProgram&) = delete;
    IdleProgram& operator=(const IdleProgram&) = delete;

    AppState state;
};

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// CPU seconds of one memcpy of a picture, the fastest of several tries in this run.
double memcpySeconds() {
    static const double seconds = [] {
        std::vector<unsigned char> from(480'000, 1), to(480'000);
        double best = 1.0;
        for (int run = 0; run < 50; ++run) {
            const double start = threadSeconds();
            for (int i = 0; i < 20; ++i) {
                std::memcpy(to.data(), from.data(), from.size());
                benchmark::DoNotOptimize(to.data());
                benchmark::ClobberMemory();
            }
            best = std::min(best, (threadSeconds() - start) / 20);
        }
        return best;
    }();
    return seconds;
}

// Runs the pass and reports its CPU time as a fraction of one memcpy of a picture.
template <typename Pass>
void measurePass(benchmark::State& state, Pass pass) {
    const double yardstick = memcpySeconds();
    const double start = threadSeconds();
    for (auto _ : state) {
        pass();
    }
    const double perPass = (threadSeconds() - start) / static_cast<double>(state.iterations());
    state.counters["x_memcpy"] = perPass / yardstick;
    state.counters["memcpy_ns"] = yardstick * 1e9;
}

void idleMainLoopPass(benchmark::State& state) {
    IdleProgram program(static_cast<int>(state.range(0)));
    measurePass(state, [&] { benchmark::DoNotOptimize(runPass(program.state, 0)); });
}
BENCHMARK(idleMainLoopPass)->Arg(1)->Arg(1000)->Arg(20000);

void idleStripPass(benchmark::State& state) {
    IdleProgram program(static_cast<int>(state.range(0)));
    StripPainting painting(drawFrameThumbnail);
    stripRepaint(*program.state.doc.strip, painting);
    measurePass(state, [&] { stripRepaint(*program.state.doc.strip, painting); });
}
BENCHMARK(idleStripPass)->Arg(1)->Arg(1000)->Arg(20000);

}  // namespace
}  // namespace kelvaro
