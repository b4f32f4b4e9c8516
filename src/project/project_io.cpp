#include "project/project_io.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <new>
#include <string_view>

#include "base/numbers.h"
#include "edit/frame_operations.h"
#include "edit/inbetween_series.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "project/bone_fields.h"

namespace kelvaro {

namespace {

constexpr std::string_view kExtension = ".kvr";
const FileFilter kProjectFilter{"Kelvaro Projekt", "*.kvr"};
constexpr std::size_t kLoadProgressFrom = 100;
// A project group takes about a kilobyte; a file far larger than the frames that memory can
// hold is refused before it is parsed, so a hostile file cannot exhaust memory in the parser.
constexpr std::uint64_t kBytesPerGroupAllowed = 4096;
constexpr std::uint64_t kMinimumSizeAllowed = 64ull << 20;

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string loadErrorText(const std::string& path, const std::string& reason) {
    return "Das Projekt „" + path + "“ konnte nicht geladen werden:\n" + reason;
}

LoadResult refuseLoad(const std::string& path, const std::string& reason) {
    LoadResult result{LoadOutcome::Refused, loadErrorText(path, reason)};
    platform::showError("Projekt laden", result.message);
    return result;
}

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

GroupKeyFile projectDocument(FrameList& frames, int selected) {
    GroupKeyFile file;
    file.create();
    frames.reset();
    int position = 0;
    while (frames.next()) {
        const Figure& bones = frames.current().bones;
        file.beginGroup("Image" + std::to_string(position));
        for (int i = 0; i < kBoneCount; ++i) {
            for (const BoneField& field : kBoneFields)
                file.writeInt(boneKey(field, i), field.stored(bones[i]));
        }
        ++position;
    }
    frames.select(selected);
    return file;
}

SaveOutcome saveProject(Document& doc) {
    const std::string chosen = platform::saveFileDialog("Projekt speichern", kProjectFilter);
    if (chosen.empty())
        return SaveOutcome::Cancelled;
    const std::string path = withProjectExtension(chosen);
    std::optional<files::Error> error;
    try {
        const GroupKeyFile file = projectDocument(doc.frames, stripSelectedIndex(doc.strip.get()));
        error = file.save(path);
    } catch (const std::bad_alloc&) {
        error = files::Error{ENOMEM, "Nicht genug Arbeitsspeicher"};
    }
    if (error) {
        platform::showError("Projekt speichern", "Das Projekt konnte nicht in „" + path +
                                                     "“ gespeichert werden:\n" + error->reason);
        return SaveOutcome::Failed;
    }
    doc.projectSaved = true;
    return SaveOutcome::Saved;
}

void readProjectFrames(GroupKeyFile& file, FrameList& frames) {
    while (file.nextGroup()) {
        frames.last();
        Figure& bones = frames.insert().bones;
        for (int i = 0; i < kBoneCount; ++i) {
            for (const BoneField& field : kBoneFields)
                field.restore(bones[i], file.readInt(boneKey(field, i), 0));
        }
    }
}

void loadProject(Document& doc) {
    const std::string path = platform::openFileDialog("Projekt laden", kProjectFilter);
    if (path.empty())
        return;
    loadProjectFrom(doc, path);
}

LoadResult loadProjectFrom(Document& doc, const std::string& path) {
    const std::uint64_t framesThatFit = framesThatFitInMemory();
    std::error_code sizeError;
    const std::uintmax_t size = std::filesystem::file_size(path, sizeError);
    if (!sizeError && size > std::max(kMinimumSizeAllowed, framesThatFit * kBytesPerGroupAllowed)) {
        return refuseLoad(path, "Die Datei ist zu groß für den verfügbaren Arbeitsspeicher.");
    }

    GroupKeyFile file;
    if (std::optional<files::Error> error = file.open(path)) {
        // The open dialog lets through a name that names nothing; there is nothing to load then.
        // Anything else that exists but cannot be read, a folder included, deserves a reason.
        if (error->code == ENOENT)
            return {LoadOutcome::Missing, loadErrorText(path, error->reason)};
        return refuseLoad(path, error->reason);
    }
    if (file.groupCount() == 0) {
        return refuseLoad(path,
                          "Die Datei enthält keine Bilder; sie ist keine Kelvaro-Projektdatei.");
    }
    if (file.groupCount() > framesThatFit) {
        return refuseLoad(path, "Die Datei enthält " + std::to_string(file.groupCount()) +
                                    " Bilder; dafür reicht der Arbeitsspeicher nicht.");
    }
    // Read every pose and render every image before touching the project, so that running
    // out of memory or cancelling a long load leaves the project as it was.
    FrameList loaded;
    const bool showProgress = file.groupCount() >= kLoadProgressFrom;
    bool complete = true;
    LoadResult result;
    try {
        loaded.reserve(file.groupCount());
        readProjectFrames(file, loaded);
        if (showProgress) {
            platform::beginProgress("Projekt laden", "Bilder werden erstellt …",
                                    static_cast<std::int64_t>(file.groupCount()));
        }
        for (int position = 0; position < loaded.size() && complete; ++position) {
            loaded.select(position);
            makeFrameImages(doc.images, loaded.current());
            complete = !showProgress || platform::progressStep(position + 1);
        }
    } catch (const std::bad_alloc&) {
        complete = false;
        result = refuseLoad(path, "Nicht genug Arbeitsspeicher.");
    }
    if (showProgress)
        platform::endProgress();
    if (!complete) {
        loaded.forEach([&](Frame& frame) { freeFrameImages(doc.images, frame); });
        if (result.outcome == LoadOutcome::Loaded)
            result.outcome = LoadOutcome::Cancelled;
        return result;
    }

    std::unique_lock guard = lockStrip(doc.strip.get());
    stripClear(doc.strip.get());
    doc.frames.forEach([&](Frame& frame) { freeFrameImages(doc.images, frame); });
    doc.frames = std::move(loaded);
    doc.frames.forEach([&](Frame& frame) { stripAddItem(doc.strip.get(), frame.thumbnail); });
    doc.frames.select(stripSelectedIndex(doc.strip.get()));
    // A document without a strip (the command line's) has no lock to give back.
    if (guard.owns_lock())
        guard.unlock();
    doc.projectSaved = true;
    return result;
}

}  // namespace kelvaro
