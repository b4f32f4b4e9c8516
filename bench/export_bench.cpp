// Exporting a long animation: the window's "Bilder exportieren" and the command line's BMPs and
// GIF, each next to the floor for the same bytes measured right before it in the same run: one
// write and one fsync per file, nothing else. The files go to fresh folders under the system's
// temporary folder, so the figures are those of the disk it lies on; x_raw_write is the ratio.
// The PNG and GIF coders alone stand beside zlib's plain packing and giflib (x_plain_zlib,
// x_giflib).
//
//   build/bench/export_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/gif_writer.h"
#include "cli/png_writer.h"
#include "cli/render_command.h"
#include "figure/pose.h"
#include "frames/document.h"
#include "project/project_io.h"
#include "raster/bmp.h"
#include "raster/image.h"
#include "render/draw_frame.h"
#include "render/export_images.h"
#include "support/giflib_gif.h"
#include "support/plain_png.h"
#include "support/scripted_platform.h"

namespace kelvaro {
namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 1000;

// Made once and never destroyed, so the removal at exit still finds it.
const fs::path& benchFolder() {
    static const fs::path* root = [] {
        std::string pattern = (fs::temp_directory_path() / "kelvaro-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        return new fs::path(pattern);
    }();
    static const bool removedAtExit = [] {
        std::atexit([] { fs::remove_all(*root); });
        return true;
    }();
    (void)removedAtExit;
    return *root;
}

// A fresh, empty output folder, so no benchmark pays for removing another's files.
std::string emptyFolder(const std::string& name) {
    const fs::path folder = benchFolder() / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder.string();
}

// An animation of kFrames frames, each a slightly different pose: bones only, no pictures.
Document& animation() {
    static Document doc;
    if (doc.frames.empty()) {
        for (int i = 0; i < kFrames; ++i) {
            Figure& bones = doc.frames.append().bones;
            applyDefaultPose(bones);
            setBonePose(bones, 0, 190 - i % 90, 70);
            setBonePose(bones, 5, 170 + i % 45, 70);
            recomputeOffsets(bones);
        }
    }
    return doc;
}

const std::string& projectFile() {
    static const std::string path = [] {
        const std::string file = (benchFolder() / "walk.kvr").string();
        if (projectDocument(animation().frames).save(file))
            std::abort();
        return file;
    }();
    return path;
}

struct Cpu {
    double user = 0;    // seconds in our own code
    double system = 0;  // seconds in the kernel on our behalf: copying, file system, fsync
    Cpu operator-(const Cpu& other) const { return {user - other.user, system - other.system}; }
    double total() const { return user + system; }
};

Cpu cpuNow() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

struct Measured {
    double wallSeconds = 0;
    Cpu cpu;
};

template <typename Work>
Measured measure(Work&& work) {
    const Cpu cpuStart = cpuNow();
    const auto start = std::chrono::steady_clock::now();
    work();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            cpuNow() - cpuStart};
}

// The floor: the same 2,000 BMP files' bytes, one write and one fsync each, into a fresh
// folder. Measured right before each export it is compared with, so both see the same disk.
Measured rawWriteAndFsyncPerFile(benchmark::State& state) {
    static const std::vector<std::uint8_t> bytes = encodeBmp(Image(400, 400));
    const std::string folder = emptyFolder("raw");
    return measure([&] {
        for (int i = 0; i < 2 * kFrames; ++i) {
            const std::string path = folder + "/" + std::to_string(i) + ".bmp";
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            if (fd < 0 ||
                ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
                ::fsync(fd) != 0) {
                state.SkipWithError("raw write failed");
            }
            ::close(fd);
        }
    });
}

void report(benchmark::State& state, const Measured& raw, const Measured& work) {
    state.SetIterationTime(work.wallSeconds);
    state.counters["raw_ms"] = raw.wallSeconds * 1000.0;
    state.counters["x_raw_write"] = work.wallSeconds / raw.wallSeconds;
    state.counters["user_ms_per_frame"] = work.cpu.user * 1000.0 / kFrames;
    state.counters["sys_ms_per_frame"] = work.cpu.system * 1000.0 / kFrames;
    // Writing the bytes costs the kernel CPU in the floor too: the part beyond it is ours.
    state.counters["raw_cpu_ms_per_frame"] = raw.cpu.total() * 1000.0 / kFrames;
}

// "Bilder exportieren" after the dialog: every frame drawn, mirrored, encoded and written safely.
void windowExport(benchmark::State& state) {
    scripted::reset();
    Document& doc = animation();
    for (auto _ : state) {
        const Measured raw = rawWriteAndFsyncPerFile(state);
        const std::string folder = emptyFolder("window");
        ExportReport result;
        const Measured work = measure([&] { result = exportImagesTo(doc, folder + "/w"); });
        if (result.written != 2 * kFrames)
            state.SkipWithError("export failed");
        report(state, raw, work);
    }
}

// The command line from the project file to the files: load, draw, write.
void commandLine(benchmark::State& state, const std::string& form) {
    scripted::reset();
    const std::string& project = projectFile();
    std::FILE* quiet = std::fopen("/dev/null", "w");
    for (auto _ : state) {
        const Measured raw = rawWriteAndFsyncPerFile(state);
        const std::string folder = emptyFolder("command");
        const std::string target = form == "--gif" ? folder + "/w.gif" : folder + "/w";
        const cli::CommandLine line = cli::parseCommandLine(
            std::vector<std::string>{form, target, project}, DesktopOptions{});
        int status = -1;
        const Measured work = measure([&] { status = cli::runRenderCommand(line, quiet, false); });
        if (status != 0)
            state.SkipWithError("command failed");
        report(state, raw, work);
    }
    std::fclose(quiet);
}
void commandLineBmps(benchmark::State& state) {
    commandLine(state, "--export");
}
void commandLineGif(benchmark::State& state) {
    commandLine(state, "--gif");
}

// The PNG of every frame, beside the plain way of packing the same pictures measured in the same
// iteration: unfiltered rows through zlib's default compression, as the PNG files were written
// before. x_plain_zlib is the time against it, size_to_plain the bytes.
void pngEncoding(benchmark::State& state) {
    std::vector<Image> pictures;
    animation().frames.forEach([&](const Frame& frame) {
        pictures.emplace_back();
        renderPicture(pictures.back(), frame.bones);
    });
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> rows;
    for (auto _ : state) {
        std::size_t plainBytes = 0;
        const Measured plain = measure([&] {
            for (const Image& picture : pictures)
                plainBytes += testing::plainDeflatedRows(picture, rows).size();
        });
        std::size_t bytes = 0;
        const Measured work = measure([&] {
            for (const Image& picture : pictures) {
                cli::encodePng(picture, out);
                bytes += out.size();
            }
        });
        state.SetIterationTime(work.wallSeconds);
        state.counters["plain_ms"] = plain.wallSeconds * 1000.0;
        state.counters["x_plain_zlib"] = work.wallSeconds / plain.wallSeconds;
        state.counters["size_to_plain"] =
            static_cast<double>(bytes) / static_cast<double>(plainBytes);
    }
}

// The GIF of 200 drawn frames, already drawn, beside giflib coding the same pictures the way the
// writer drove it before, in the same iteration: a pass for the colours, then EGifPutLine row by
// row. x_giflib is the time against it; the bytes must be the same.
void gifEncoding(benchmark::State& state) {
    constexpr int kGifFrames = 200;
    std::vector<Image> pictures;
    animation().frames.forEach([&](const Frame& frame) {
        if (pictures.size() < kGifFrames) {
            pictures.emplace_back();
            renderPicture(pictures.back(), frame.bones);
        }
    });
    const cli::PictureAt picture = [&](int k) -> const Image& {
        return pictures[static_cast<std::size_t>(k)];
    };
    for (auto _ : state) {
        std::vector<std::uint8_t> yardstick;
        const Measured giflib =
            measure([&] { yardstick = testing::giflibGif(kGifFrames, picture, 50); });
        cli::GifResult gif;
        const Measured work = measure([&] { gif = cli::encodeGif(kGifFrames, picture, 50); });
        if (gif.bytes != yardstick)
            state.SkipWithError("the GIF differs from giflib's");
        state.SetIterationTime(work.wallSeconds);
        state.counters["giflib_ms"] = giflib.wallSeconds * 1000.0;
        state.counters["x_giflib"] = work.wallSeconds / giflib.wallSeconds;
    }
}

// One export of 1,000 frames takes seconds and 1 GB of disk; three paired runs give a median.
#define KELVARO_EXPORT_BENCHMARK(name) \
    BENCHMARK(name)                    \
        ->Iterations(1)                \
        ->Repetitions(3)               \
        ->ReportAggregatesOnly(true)   \
        ->UseManualTime()              \
        ->Unit(benchmark::kMillisecond)
KELVARO_EXPORT_BENCHMARK(windowExport);
KELVARO_EXPORT_BENCHMARK(commandLineBmps);
KELVARO_EXPORT_BENCHMARK(commandLineGif);
KELVARO_EXPORT_BENCHMARK(pngEncoding);
KELVARO_EXPORT_BENCHMARK(gifEncoding);

}  // namespace
}  // namespace kelvaro
