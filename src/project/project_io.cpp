#include "project/project_io.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "base/numbers.h"
#include "edit/frame_operations.h"
#include "messages/file_errors.h"
#include "platform/files.h"
#include "project/bone_fields.h"

namespace kelvaro {

namespace {

constexpr std::string_view kExtension = ".kvr";
// A project group takes about a kilobyte of text and its frame about as much memory, so a load
// needs about twice its file: a larger file is refused before it is read, and a hostile one
// cannot exhaust memory in the parser. Below this size files are always tried.
constexpr std::uint64_t kMinimumSizeAllowed = 64ull << 20;

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string loadErrorText(const std::string& path, const std::string& reason) {
    return "Das Projekt „" + path + "“ konnte nicht geladen werden:\n" + reason;
}

LoadResult refuseLoad(const std::string& path, const std::string& reason) {
    return {LoadOutcome::Refused, loadErrorText(path, reason)};
}

constexpr std::size_t kKeysPerBone = kBoneFields.size();

// Every key of a group in the order of its lines, spelled once for all groups.
const std::vector<std::string>& boneKeyNames() {
    static const auto names = [] {
        std::vector<std::string> spelled;
        spelled.reserve(kBoneCount * kKeysPerBone);
        for (int i = 0; i < kBoneCount; ++i) {
            for (const BoneField& field : kBoneFields)
                spelled.push_back(boneKey(field, i));
        }
        return spelled;
    }();
    return names;
}

const std::vector<GroupKeyFile::LookupKey>& boneKeys() {
    static const auto keys = [] {
        std::vector<GroupKeyFile::LookupKey> spelled;
        spelled.reserve(kBoneCount * kKeysPerBone);
        for (const std::string& name : boneKeyNames())
            spelled.emplace_back(name);
        return spelled;
    }();
    return keys;
}

// A little more than a group of the default pose takes (1,019 bytes), so the text of a
// project grows once.
constexpr std::size_t kTextBytesPerGroup = 1100;

}  // namespace

std::string withProjectExtension(std::string path) {
    const std::size_t tail = path.size() < kExtension.size() ? path.size() : kExtension.size();
    std::string ending = path.substr(path.size() - tail);
    for (char& c : ending)
        c = lowerAscii(c);
    if (ending != kExtension)
        path += kExtension;
    return path;
}

GroupKeyFile projectDocument(const FrameList& frames) {
    GroupKeyFile file;
    file.create();
    file.reserve(static_cast<std::size_t>(frames.size()) * kTextBytesPerGroup);
    const auto& keys = boneKeyNames();
    int position = 0;
    for (const Frame& frame : frames) {
        const Figure& bones = frame.bones;
        file.beginGroup("Image" + std::to_string(position));
        for (int i = 0; i < kBoneCount; ++i) {
            const std::string* k = &keys[static_cast<std::size_t>(i) * kKeysPerBone];
            for (std::size_t f = 0; f < kKeysPerBone; ++f)
                file.writeInt(k[f], kBoneFields[f].stored(bones[i]));
        }
        ++position;
    }
    return file;
}

SaveResult saveProjectTo(Document& doc, const std::string& chosen) {
    const std::string path = withProjectExtension(chosen);
    std::optional<files::Error> error;
    try {
        const GroupKeyFile file = projectDocument(doc.frames);
        error = file.save(path);
    } catch (const std::bad_alloc&) {
        error = files::Error{files::ErrorKind::OutOfMemory, path, {}};
    }
    if (error) {
        return {SaveOutcome::Failed, "Das Projekt konnte nicht in „" + path +
                                         "“ gespeichert werden:\n" + files::describe(*error)};
    }
    doc.projectSaved = true;
    return {SaveOutcome::Saved, {}};
}

bool readProjectFrames(GroupKeyFile& file, FrameList& frames, const ProgressRun& progress) {
    const auto& keys = boneKeys();
    while (file.nextGroup()) {
        Figure& bones = frames.append().bones;
        for (int i = 0; i < kBoneCount; ++i) {
            const GroupKeyFile::LookupKey* k = &keys[static_cast<std::size_t>(i) * kKeysPerBone];
            for (std::size_t f = 0; f < kKeysPerBone; ++f)
                kBoneFields[f].restore(bones[i], file.readInt(k[f], 0));
        }
        if (!progress.step(frames.size()))
            return false;
    }
    return true;
}

void readProjectFrames(GroupKeyFile& file, FrameList& frames) {
    const ProgressSink nobody;
    const ProgressRun unreported(nobody, 0);
    // Nobody is asked whether to go on, so the walk always reads every group.
    static_cast<void>(readProjectFrames(file, frames, unreported));
}

LoadResult readProjectPoses(const std::string& path, FrameList& poses,
                            const ProgressSink& progress) {
    const std::uint64_t roomForFrames = framesThatFitInMemory() * bytesPerFrame();
    std::error_code sizeError;
    const std::uintmax_t size = std::filesystem::file_size(path, sizeError);
    if (!sizeError && size > std::max(kMinimumSizeAllowed, roomForFrames / 2)) {
        return refuseLoad(path, "Die Datei ist zu groß für den verfügbaren Arbeitsspeicher.");
    }

    GroupKeyFile file;
    if (std::optional<files::Error> error = file.open(path)) {
        // The open dialog lets through a name that names nothing; there is nothing to load then.
        // Anything else that exists but cannot be read, a folder included, deserves a reason.
        if (error->kind == files::ErrorKind::NotFound)
            return {LoadOutcome::Missing, loadErrorText(path, files::describe(*error))};
        return refuseLoad(path, files::describe(*error));
    }
    if (file.groupCount() == 0) {
        return refuseLoad(path,
                          "Die Datei enthält keine Bilder; sie ist keine Kelvaro-Projektdatei.");
    }
    // Counted again now that the text is held: the frames must fit beside it.
    if (file.groupCount() > framesThatFitInMemory()) {
        return refuseLoad(path, "Die Datei enthält " + std::to_string(file.groupCount()) +
                                    " Bilder; dafür reicht der Arbeitsspeicher nicht.");
    }
    try {
        FrameList read;
        read.reserve(file.groupCount());
        const ProgressRun run(progress, static_cast<std::int64_t>(file.groupCount()));
        if (!readProjectFrames(file, read, run))
            return {LoadOutcome::Cancelled, {}};
        poses = std::move(read);
    } catch (const std::bad_alloc&) {
        return refuseLoad(path, "Nicht genug Arbeitsspeicher.");
    }
    return {LoadOutcome::Loaded, {}};
}

LoadResult loadProjectFrom(Document& doc, const std::string& path, const ProgressSink& progress) {
    // Every pose is read, and the strip's rows made, before the project is touched: a refusal,
    // a failure or a cancel leaves it as it was.
    FrameList loaded;
    if (LoadResult read = readProjectPoses(path, loaded, progress);
        read.outcome != LoadOutcome::Loaded)
        return read;
    OrderedList<StripItem> rows;
    try {
        rows.reserve(static_cast<std::size_t>(loaded.size()));
        for (Frame& frame : loaded) {
            frame.pictured = frame.bones;
            rows.append().pose = frame.pictured;
        }
    } catch (const std::bad_alloc&) {
        return refuseLoad(path, "Nicht genug Arbeitsspeicher.");
    }

    const std::unique_lock guard = lockStrip(doc.strip.get());
    doc.frames = std::move(loaded);
    stripReplaceItems(doc.strip.get(), std::move(rows));
    // As after adding each frame in turn: the last one is selected.
    selectFrame(doc, doc.frames.size() - 1);
    doc.projectSaved = true;
    return {LoadOutcome::Loaded, {}};
}

}  // namespace kelvaro
