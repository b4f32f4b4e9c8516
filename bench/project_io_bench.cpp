// Project files and the memory a load takes, each figure beside a baseline measured in the
// same run and printed as a ratio:
//   - reading the text of 10,000 frames against QSettings (IniFormat) reading the same file,
//   - saving it against QSettings writing it,
//   - a load of 1,000 frames into a fresh process against the same load again in that
//     process, whose pictures then go into memory it has already mapped,
//   - the peak memory of loading 1,000 frames over 1,000 against loading them fresh.
// Times are the CPU time of the thread doing the work; the load figures also give the whole
// process's CPU and the wall time, since a fresh load's page faults are charged to it.
// Loads run in forked children, so each starts from a process that has mapped nothing yet.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QSettings>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/ui_layout.h"
#include "base/colour.h"
#include "edit/frame_operations.h"
#include "figure/pose.h"
#include "platform/ids.h"
#include "project/bone_fields.h"
#include "project/group_key_file.h"
#include "project/project_io.h"
#include "raster/image.h"
#include "support/scripted_platform.h"

namespace kelvaro {
namespace {

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
double wallSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::filesystem::path benchFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kvr-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        return std::filesystem::path(pattern);
    }();
    return folder;
}

// `count` frames, each a differently turned copy of the default pose: no images.
FrameList poses(int count) {
    FrameList frames;
    for (int i = 0; i < count; ++i) {
        Figure& bones = frames.append().bones;
        applyDefaultPose(bones);
        recomputeOffsets(bones);
        setBonePose(bones, i % kBoneCount, 100 + (i * 37) % 200, 40 + i % 50);
    }
    return frames;
}

// The project file of `count` frames, written once per size.
std::string projectFile(int count) {
    const std::string path =
        (benchFolder() / ("project" + std::to_string(count) + ".kvr")).string();
    if (!std::filesystem::exists(path)) {
        FrameList frames = poses(count);
        if (projectDocument(frames).save(path))
            std::abort();
    }
    return path;
}

QString qtKey(std::string_view stem, int bone) {
    return QString::fromLatin1(stem.data(), static_cast<qsizetype>(stem.size())) +
           QString::number(bone);
}

// --- Reading ---------------------------------------------------------------------------------

double readWithGroupKeyFile(const std::string& path, std::int64_t& checksum) {
    const double start = threadSeconds();
    GroupKeyFile file;
    if (file.open(path))
        std::abort();
    FrameList frames;
    readProjectFrames(file, frames);
    const double seconds = threadSeconds() - start;
    frames.forEach([&](const Frame& frame) { checksum += frame.bones[3].angle; });
    return seconds;
}

double readWithQSettings(const std::string& path, std::int64_t& checksum, std::int64_t& found) {
    // A copy under a new name, so QSettings cannot answer from a cache of an earlier pass.
    static int copies = 0;
    const std::string copy = (benchFolder() / ("read-copy" + std::to_string(copies++))).string();
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);

    const double start = threadSeconds();
    {
        QSettings settings(QString::fromStdString(copy), QSettings::IniFormat);
        const QStringList groups = settings.childGroups();
        for (const QString& group : groups) {
            settings.beginGroup(group);
            for (int i = 0; i < kBoneCount; ++i) {
                for (const BoneField& field : kBoneFields) {
                    const QVariant value = settings.value(qtKey(field.keyStem, i));
                    found += value.isValid();
                    if (field.keyStem == "Winkel" && i == 3)
                        checksum += value.toInt();
                }
            }
            settings.endGroup();
        }
    }
    const double seconds = threadSeconds() - start;
    std::filesystem::remove(copy);
    // QSettings leaves the heap full of small free blocks; merging them is its cost, not that
    // of the next read.
    ::malloc_trim(0);
    return seconds;
}

void projectReadAgainstQSettings(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string path = projectFile(count);
    double ours = 0;
    double qt = 0;
    std::int64_t ourSum = 0;
    std::int64_t qtSum = 0;
    std::int64_t found = 0;
    for (auto _ : state) {
        const double seconds = readWithGroupKeyFile(path, ourSum);
        qt += readWithQSettings(path, qtSum, found);
        ours += seconds;
        state.SetIterationTime(seconds);
    }
    if (ourSum != qtSum)
        state.SkipWithError("QSettings read other values");
    const auto n = static_cast<double>(state.iterations());
    state.counters["qsettings_ms"] = qt / n * 1e3;
    state.counters["ratio"] = qt / ours;  // how many times faster than QSettings
    state.counters["qsettings_keys_found"] = static_cast<double>(found) / n;
}
BENCHMARK(projectReadAgainstQSettings)
    ->Arg(10000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// --- Saving ----------------------------------------------------------------------------------

void projectSaveAgainstQSettings(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    FrameList frames = poses(count);
    const std::string ourPath = (benchFolder() / "saved.kvr").string();
    double ours = 0;
    double qt = 0;
    int pass = 0;
    for (auto _ : state) {
        double start = threadSeconds();
        if (projectDocument(frames).save(ourPath))
            std::abort();
        const double seconds = threadSeconds() - start;

        const std::string qtPath = (benchFolder() / ("qsaved" + std::to_string(pass++))).string();
        start = threadSeconds();
        {
            QSettings settings(QString::fromStdString(qtPath), QSettings::IniFormat);
            int position = 0;
            frames.forEach([&](const Frame& frame) {
                settings.beginGroup(QStringLiteral("Image") + QString::number(position++));
                for (int i = 0; i < kBoneCount; ++i) {
                    const Bone& bone = frame.bones[i];
                    for (const BoneField& field : kBoneFields)
                        settings.setValue(qtKey(field.keyStem, i), field.stored(bone));
                }
                settings.endGroup();
            });
            settings.sync();
        }
        qt += threadSeconds() - start;
        std::filesystem::remove(qtPath);
        ::malloc_trim(0);
        ours += seconds;
        state.SetIterationTime(seconds);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["qsettings_ms"] = qt / n * 1e3;
    state.counters["ratio"] = qt / ours;
}
BENCHMARK(projectSaveAgainstQSettings)
    ->Arg(10000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// --- Loading ---------------------------------------------------------------------------------

struct LoadFigures {
    double thread = 0;
    double process = 0;
    double wall = 0;
    long peakKb = 0;  // the child's peak resident set after the load, above its start
    int frames = 0;
};

long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

LoadFigures timedLoad(Document& doc, const std::string& path, long startKb) {
    LoadFigures figures;
    const double thread = threadSeconds();
    const double process = processSeconds();
    const double wall = wallSeconds();
    if (loadProjectFrom(doc, path).outcome != LoadOutcome::Loaded)
        std::abort();
    figures.thread = threadSeconds() - thread;
    figures.process = processSeconds() - process;
    figures.wall = wallSeconds() - wall;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    figures.peakKb = usage.ru_maxrss - startKb;
    figures.frames = doc.frames.size();
    return figures;
}

// Runs `work` in a forked child, a process that has mapped nothing yet, and returns the `count`
// records it hands to `send`.
template <typename Record, typename Work>
std::vector<Record> recordsFromChild(int count, Work work) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        std::abort();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        work([&](const Record& record) {
            if (::write(pipeEnds[1], &record, sizeof record) != sizeof record)
                ::_exit(1);
        });
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::vector<Record> all(static_cast<std::size_t>(count));
    for (Record& record : all) {
        if (::read(pipeEnds[0], &record, sizeof record) != sizeof record)
            std::abort();
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return all;
}

// Runs `loads` loads of the file one after another in a fresh child process and returns what
// each cost.
std::vector<LoadFigures> loadsInChild(const std::string& path, int loads) {
    return recordsFromChild<LoadFigures>(loads, [&](const auto& send) {
        scripted::reset();
        const long startKb = residentKb();
        Document doc;
        doc.strip = createFrameStrip(kStripCanvas, mainWindowGadgets().strip);
        newProject(doc);
        for (int i = 0; i < loads; ++i)
            send(timedLoad(doc, path, startKb));
    });
}

// What fresh memory alone costs, with nothing drawn: the process CPU of making `count` white
// pictures in a fresh child, less that of making them again in memory the first ones left.
double freshPictureMemorySeconds(int count) {
    return recordsFromChild<double>(1, [&](const auto& send) {
        const KeepImageMemory keep;
        double rounds[2] = {};
        for (double& round : rounds) {
            const double start = processSeconds();
            std::vector<Image> pictures;
            pictures.reserve(static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i)
                pictures.emplace_back(400, 400, kWhite);
            round = processSeconds() - start;
        }
        send(rounds[0] - rounds[1]);
    })[0];
}

// The first load in a fresh process pays for every page it maps; the second renders the same
// pictures into the memory the first one mapped (the old pictures make way for the new).
void freshLoadAgainstRendersIntoMappedMemory(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string path = projectFile(count);
    LoadFigures fresh;
    LoadFigures mapped;
    double memoryFloor = 0;
    for (auto _ : state) {
        memoryFloor += freshPictureMemorySeconds(count);
        const std::vector<LoadFigures> loads = loadsInChild(path, 2);
        if (loads[0].frames != count || loads[1].frames != count)
            state.SkipWithError("the load did not take every frame");
        fresh.thread += loads[0].thread;
        fresh.process += loads[0].process;
        fresh.wall += loads[0].wall;
        mapped.thread += loads[1].thread;
        mapped.process += loads[1].process;
        mapped.wall += loads[1].wall;
        state.SetIterationTime(loads[0].thread);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["mapped_ms"] = mapped.thread / n * 1e3;
    state.counters["ratio"] = fresh.thread / mapped.thread;
    state.counters["process_ms"] = fresh.process / n * 1e3;
    state.counters["process_ratio"] = fresh.process / mapped.process;
    state.counters["wall_ratio"] = fresh.wall / mapped.wall;
    // The fresh load's extra process CPU over the mapped one, beside what the kernel takes to
    // hand out that much fresh memory at all.
    state.counters["extra_ms"] = (fresh.process - mapped.process) / n * 1e3;
    state.counters["memory_floor_ms"] = memoryFloor / n * 1e3;
}
BENCHMARK(freshLoadAgainstRendersIntoMappedMemory)
    ->Arg(1000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Loading N frames over N against loading them into a fresh program: the peak resident set of
// each child above what it held before its first load.
void peakMemoryLoadOverProject(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string path = projectFile(count);
    double fresh = 0;
    double over = 0;
    for (auto _ : state) {
        fresh += static_cast<double>(loadsInChild(path, 1)[0].peakKb);
        over += static_cast<double>(loadsInChild(path, 2)[1].peakKb);
        state.SetIterationTime(1);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["fresh_MB"] = fresh / n / 1024;
    state.counters["over_MB"] = over / n / 1024;
    state.counters["ratio"] = over / fresh;
}
BENCHMARK(peakMemoryLoadOverProject)->Arg(1000)->UseManualTime()->Iterations(2);

}  // namespace
}  // namespace kelvaro
