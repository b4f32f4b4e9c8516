// The editor's redraw with ten onion layers, drawn from scratch: the pass after every change.
// A plain timing program rather than a Google Benchmark one, so that the page's build (which
// has no benchmark library) runs the very same code as the native build; bench/web/redraw.sh
// runs both in turn and prints the ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/animation.h"
#include "edit/onion_skin.h"
#include "render/draw_frame.h"

int main(int argc, char** argv) {
    using namespace kelvaro;
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    constexpr int kRedrawsPerRound = 200;
    auto owned = bench::animation(11);
    Document& doc = *owned;
    Image canvas(400, 400);
    PictureCache pictures = pictureCache();
    const int selected = doc.frames.size() - 1;
    std::vector<double> micros;
    unsigned checksum = 0;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRedrawsPerRound; ++i) {
            drawEditorFrame(canvas, doc.frames, pictures, selected, Handles::Show, 11, nullptr);
            checksum += canvas.data()[(i * 1201) % (400 * 400 * 3)];
        }
        const std::chrono::duration<double, std::micro> spent =
            std::chrono::steady_clock::now() - start;
        micros.push_back(spent.count() / kRedrawsPerRound);
    }
    std::sort(micros.begin(), micros.end());
    std::printf("onion redraw, 10 layers: %.1f us (median of %d rounds; check %u)\n",
                micros[micros.size() / 2], rounds, checksum);
    return 0;
}
