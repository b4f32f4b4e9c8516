#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/application.h"
#include "platform/ids.h"
#include "project/group_key_file.h"
#include "project/project_io.h"
#include "raster/bmp.h"
#include "support/scripted_platform.h"
#include "time_limit.h"

// A file's bytes through the program as a user would take them: loaded with its poses,
// pictures and thumbnails, shown with onion skin, a bone dragged, a short series made, saved
// and the canvas encoded as a BMP, all on the scripted desktop. Besides the sanitizers'
// findings it checks that a saved project reads back to the same text.
namespace {

namespace fs = std::filesystem;

// Keeps every input within the time a fuzzer expects. A frame whose bones all have length 0
// floods the whole canvas eleven times and costs about 10 ms under the sanitizers, so sixteen
// such frames came close to the 200 ms limit; eight leave room on a busy machine. Files of any
// size go through the reader's own target.
constexpr std::size_t kMostGroups = 8;

// One folder per fuzzing process, named by its id. libFuzzer often ends a process without
// running exit handlers, so each start removes the folders of processes that are gone.
const fs::path& workFolder() {
    static const fs::path folder = [] {
        const fs::path base =
            fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        const std::string prefix = "kelvaro-fuzz-";
        std::error_code ignored;
        for (const fs::directory_entry& entry : fs::directory_iterator(base, ignored)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) != 0)
                continue;
            const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
            if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
                fs::remove_all(entry.path(), ignored);
        }
        const fs::path mine = base / (prefix + std::to_string(::getpid()));
        fs::create_directories(mine);
        return mine;
    }();
    return folder;
}

std::vector<std::uint8_t> contentsOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool runQueued(kelvaro::AppState& state, int extra = 1) {
    while (!kelvaro::scripted::desktop().events.empty()) {
        if (!kelvaro::runPass(state, 0))
            return false;
    }
    for (int i = 0; i < extra; ++i) {
        if (!kelvaro::runPass(state, 0))
            return false;
    }
    return true;
}

// Where a bone's tip is, as a pointer could reach it: values of a hostile file lie far off.
int pointerCoordinate(std::int32_t anchor, float offset) {
    constexpr float kFar = 100000;
    const float clamped = std::clamp(offset, -kFar, kFar);  // NaN stays NaN
    const float tip = static_cast<float>(std::clamp(anchor, -100000, 100000)) +
                      (clamped == clamped ? clamped : 0.0f);
    return static_cast<int>(tip);
}

void check(bool condition) {
    if (!condition)
        std::abort();
}

// Loads the file; true when it was taken as the project.
bool load(kelvaro::AppState& state, const fs::path& path) {
    using namespace kelvaro;
    scripted::desktop().errors.clear();
    scripted::desktop().openAnswers.push_back(path.string());
    scripted::pushCommand(kCmdLoadProject);
    check(runQueued(state, 2));
    return scripted::desktop().errors.empty();
}

// Saves under the name; the file's bytes, empty when the save failed.
std::vector<std::uint8_t> save(kelvaro::AppState& state, const fs::path& path) {
    using namespace kelvaro;
    scripted::desktop().errors.clear();
    scripted::desktop().saveAnswers.push_back(path.string());
    scripted::pushCommand(kCmdSaveProject);
    check(runQueued(state, 1));
    if (!scripted::desktop().errors.empty())
        return {};
    return contentsOf(path);
}

void runPipeline(const std::uint8_t* data, std::size_t size) {
    using namespace kelvaro;
    // The rest of the run is steered by a few numbers taken from the input.
    std::uint32_t steer = 2166136261u;
    for (std::size_t i = 0; i < size; ++i)
        steer = (steer ^ data[i]) * 16777619u;

    const fs::path input = workFolder() / "input.kvr";
    std::ofstream(input, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    scripted::reset();
    AppState state;
    check(startApplication(state));
    check(runQueued(state));
    if (load(state, input)) {
        // Onion skin over up to five earlier frames, then a drag of one bone's tip.
        scripted::desktop().gadgetTexts[kOnionCombo] = std::to_string(steer % 6);
        check(runQueued(state));
        const Figure& bones = state.doc.frames.at(state.doc.selected).bones;
        const Bone& grabbed = bones[(steer >> 3) % kBoneCount];
        scripted::pointAtCanvas(pointerCoordinate(grabbed.anchorX, grabbed.offsetX),
                                pointerCoordinate(grabbed.anchorY, grabbed.offsetY));
        scripted::pushLeftPress(kEditorCanvas);
        check(runQueued(state, 0));
        scripted::pointAtCanvas(static_cast<int>((steer >> 8) % 420) - 10,
                                static_cast<int>((steer >> 16) % 420) - 10);
        check(runQueued(state, 2));
        scripted::pushGadget(kEditorCanvas, GadgetEventKind::LeftButtonUp);
        check(runQueued(state));

        scripted::desktop().inputAnswers.push_back(std::to_string(1 + (steer >> 24) % 3));
        scripted::pushCommand(kCmdCreateSeries);
        check(runQueued(state, 2));

        // What is saved reads back as the same project: its text, read as a load reads it and
        // written again, gives the same bytes. (Read without drawing: the load over a project
        // already ran above, and drawing every frame again doubled the cost of an input.)
        const std::vector<std::uint8_t> first = save(state, workFolder() / "first.kvr");
        check(!first.empty());
        GroupKeyFile reread = GroupKeyFile::parse(first);
        FrameList poses;
        readProjectFrames(reread, poses);
        check(poses.size() == state.doc.frames.size());
        check(projectDocument(poses).assemble() == first);
    }

    const std::vector<std::uint8_t> bmp = encodeBmp(scripted::presentedImage(kEditorCanvas));
    check(bmp.size() == 54 + 400 * 400 * 3);
    shutdownApplication(state);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (kelvaro::GroupKeyFile::parse(std::span(data, size)).groupCount() > kMostGroups)
        return 0;
    kelvaro::fuzz::withinTimeLimit([&] { runPipeline(data, size); });
    return 0;
}
